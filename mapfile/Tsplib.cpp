#include "Tsplib.h"

#include "NumberText.h"
#include "TourSolver.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsScanSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsScanSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

bool EndsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Input text shown back to the user: short, and nothing unprintable.
std::string Shown(std::string_view s)
{
    constexpr std::size_t kMax = 40;
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (s.size() > kMax)
        out += "...";
    return out;
}

std::string FirstWord(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && !IsScanSpace(s[i]))
        ++i;
    return Upper(s.substr(0, i));
}

std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsScanSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsScanSpace(line[i]))
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

bool ParseWholeInt(std::string_view token, long long& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+')
        ++first;
    auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && first < last;
}

bool ParseWholeDouble(std::string_view token, double& value)
{
    const std::string text(token);
    std::size_t pos = 0;
    return ScanDouble(text, pos, value) && pos == text.size();
}

bool StartsNumber(std::string_view line)
{
    const char c = line.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Splits text into lines, without a UTF-8 byte-order mark or line-end CRs.
class LineReader {
public:
    explicit LineReader(const std::string& text) : m_text(text)
    {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_pos = 3;
    }

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string::npos)
            end = m_text.size();
        line = Trim(std::string_view(m_text).substr(m_pos, end - m_pos));
        m_pos = end + 1;
        ++m_line;
        return true;
    }

    std::string Where() const { return "line " + std::to_string(m_line) + ": "; }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_line = 0;
};

// "KEY : value", "KEY: value", or a bare keyword such as a section name.
struct HeaderLine {
    std::string key;
    std::string value;
    bool hasColon = false;
};

HeaderLine SplitHeader(std::string_view line)
{
    HeaderLine h;
    const std::size_t colon = line.find(':');
    h.hasColon = colon != std::string_view::npos;
    h.key = Upper(Trim(line.substr(0, colon)));
    if (h.hasColon)
        h.value = std::string(Trim(line.substr(colon + 1)));
    return h;
}

bool IsKeyword(const std::string& key)
{
    if (key.empty() || key[0] < 'A' || key[0] > 'Z')
        return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool IsSection(const std::string& key) { return EndsWith(key, "_SECTION"); }

enum class HeaderKind { End, Section, Key };

// Sorts a header line the way both readers need; false with the complaint
// when it is neither "KEY : value", a section nor EOF.
bool ClassifyHeader(std::string_view line, HeaderLine& h, HeaderKind& kind, std::string& complaint)
{
    h = SplitHeader(line);
    if (h.key == "EOF") {
        kind = HeaderKind::End;
        return true;
    }
    if (!IsKeyword(h.key)) {
        complaint = "expected 'KEY : value' or a section, found '" + Shown(line) + "'";
        return false;
    }
    if (IsSection(h.key)) {
        kind = HeaderKind::Section;
        return true;
    }
    if (!h.hasColon) {
        complaint = "expected ':' after " + Shown(h.key);
        return false;
    }
    kind = HeaderKind::Key;
    return true;
}

// DIMENSION's value; empty on success, else the complaint.
std::string ReadDimension(const HeaderLine& h, bool& have, std::size_t& dimension)
{
    long long value = 0;
    if (!ParseWholeInt(h.value, value) || value < 1)
        return "DIMENSION must be a positive whole number, not '" + Shown(h.value) + "'";
    if (static_cast<unsigned long long>(value) > kTsplibMaxNodes)
        return "DIMENSION " + std::to_string(value) + " is too large (at most " + std::to_string(kTsplibMaxNodes) +
               " nodes)";
    if (have && dimension != static_cast<std::size_t>(value))
        return "DIMENSION is given twice with different values";
    have = true;
    dimension = static_cast<std::size_t>(value);
    return {};
}

}  // namespace

const char* TsplibMetricName(TsplibMetric metric)
{
    switch (metric) {
    case TsplibMetric::Ceil2D:
        return "CEIL_2D";
    case TsplibMetric::Att:
        return "ATT";
    case TsplibMetric::Euc2D:
        break;
    }
    return "EUC_2D";
}

TsplibKind DetectTsplibKind(const std::string& text)
{
    LineReader reader(text);
    std::string_view line;
    TsplibKind kind = TsplibKind::None;
    while (reader.Next(line)) {
        if (line.empty())
            continue;
        const HeaderLine h = SplitHeader(line);
        if (!IsKeyword(h.key) || !(h.hasColon || IsSection(h.key) || h.key == "EOF"))
            return kind;
        if (h.key == "TOUR_SECTION" || (h.key == "TYPE" && FirstWord(h.value) == "TOUR"))
            return TsplibKind::Tour;
        if (IsSection(h.key) || h.key == "EOF")
            return TsplibKind::Problem;
        kind = TsplibKind::Problem;
    }
    return kind;
}

bool ParseTsplibProblem(const std::string& text, TsplibProblem& out, std::string& error)
{
    LineReader reader(text);
    TsplibProblem p;
    bool haveMetric = false;
    bool haveSection = false;
    bool haveDimension = false;
    std::size_t dimension = 0;
    bool inCoords = false;
    std::vector<long long> ids;
    std::vector<TsplibCoord> listed;
    auto fail = [&](const std::string& message) {
        error = reader.Where() + message;
        return false;
    };

    std::string_view line;
    while (reader.Next(line)) {
        if (line.empty())
            continue;
        if (inCoords && StartsNumber(line)) {
            const auto tokens = Tokens(line);
            long long id = 0;
            TsplibCoord c;
            if (tokens.size() != 3 || !ParseWholeInt(tokens[0], id) || !ParseWholeDouble(tokens[1], c.x) ||
                !ParseWholeDouble(tokens[2], c.y))
                return fail("expected 'id x y', found '" + Shown(line) + "'");
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > kTsplibMaxCoordinate ||
                std::fabs(c.y) > kTsplibMaxCoordinate)
                return fail("coordinate out of range in '" + Shown(line) + "'");
            const std::size_t cap = haveDimension ? dimension : kTsplibMaxNodes;
            if (ids.size() >= cap)
                return fail("more nodes than DIMENSION " + std::to_string(cap));
            ids.push_back(id);
            listed.push_back(c);
            continue;
        }
        inCoords = false;
        HeaderLine h;
        HeaderKind kind;
        std::string complaint;
        if (!ClassifyHeader(line, h, kind, complaint))
            return fail(complaint);
        if (kind == HeaderKind::End)
            break;
        if (kind == HeaderKind::Section) {
            if (h.key == "TOUR_SECTION")
                return fail("this is a tour file, not a problem instance");
            if (h.key != "NODE_COORD_SECTION")
                return fail(h.key + " is not supported: only node coordinates can be imported");
            if (haveSection)
                return fail("NODE_COORD_SECTION appears twice");
            haveSection = inCoords = true;
            continue;
        }
        if (h.key == "NAME") {
            p.name = h.value;
        } else if (h.key == "TYPE") {
            const std::string type = FirstWord(h.value);
            if (type == "TOUR")
                return fail("this is a tour file (TYPE TOUR), not a problem instance");
            if (type != "TSP")
                return fail("TYPE " + Shown(h.value) + " is not supported: only symmetric TSP instances can be imported");
        } else if (h.key == "DIMENSION") {
            complaint = ReadDimension(h, haveDimension, dimension);
            if (!complaint.empty())
                return fail(complaint);
        } else if (h.key == "EDGE_WEIGHT_TYPE") {
            const std::string type = FirstWord(h.value);
            if (type == "EUC_2D")
                p.metric = TsplibMetric::Euc2D;
            else if (type == "CEIL_2D")
                p.metric = TsplibMetric::Ceil2D;
            else if (type == "ATT")
                p.metric = TsplibMetric::Att;
            else
                return fail("EDGE_WEIGHT_TYPE " + Shown(h.value) +
                            " is not supported: only EUC_2D, CEIL_2D and ATT can be imported");
            haveMetric = true;
        } else if (h.key == "NODE_COORD_TYPE") {
            if (FirstWord(h.value) != "TWOD_COORDS")
                return fail("NODE_COORD_TYPE " + Shown(h.value) + " is not supported: only TWOD_COORDS");
        }
        // COMMENT, CAPACITY, DISPLAY_DATA_TYPE and the like change nothing here.
    }

    if (!haveMetric) {
        error = "no EDGE_WEIGHT_TYPE: the distance rule is unknown";
        return false;
    }
    if (!haveSection) {
        error = "no NODE_COORD_SECTION";
        return false;
    }
    if (ids.empty()) {
        error = "NODE_COORD_SECTION lists no nodes";
        return false;
    }
    const std::size_t n = ids.size();
    if (haveDimension && n != dimension) {
        error = "DIMENSION is " + std::to_string(dimension) + " but the file lists " + std::to_string(n) + " nodes";
        return false;
    }
    p.coords.assign(n, TsplibCoord{});
    p.fileOrder.reserve(n);
    std::vector<char> seen(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const long long id = ids[i];
        if (id < 1 || static_cast<unsigned long long>(id) > n) {
            error = "node id " + std::to_string(id) + " is outside 1.." + std::to_string(n);
            return false;
        }
        const std::size_t k = static_cast<std::size_t>(id - 1);
        if (seen[k]) {
            error = "node " + std::to_string(id) + " is listed twice";
            return false;
        }
        seen[k] = 1;
        p.coords[k] = listed[i];
        p.fileOrder.push_back(static_cast<int32_t>(k));
    }
    out = std::move(p);
    return true;
}

bool ParseTsplibTour(const std::string& text, TsplibTour& out, std::string& error)
{
    LineReader reader(text);
    TsplibTour t;
    bool haveDimension = false;
    std::size_t dimension = 0;
    bool inTour = false;
    bool haveSection = false;
    auto fail = [&](const std::string& message) {
        error = reader.Where() + message;
        return false;
    };

    std::string_view line;
    bool done = false;
    while (!done && reader.Next(line)) {
        if (line.empty())
            continue;
        if (inTour) {
            for (std::string_view token : Tokens(line)) {
                long long id = 0;
                if (token == "-1" || Upper(token) == "EOF") {
                    done = true;
                    break;
                }
                if (!ParseWholeInt(token, id))
                    return fail("expected a node number, found '" + Shown(token) + "'");
                if (id < 1 || static_cast<unsigned long long>(id) > kTsplibMaxNodes)
                    return fail("node " + std::to_string(id) + " is out of range");
                const std::size_t cap = haveDimension ? dimension : kTsplibMaxNodes;
                if (t.nodes.size() >= cap)
                    return fail("more nodes than DIMENSION " + std::to_string(cap));
                t.nodes.push_back(static_cast<int32_t>(id - 1));
            }
            continue;
        }
        HeaderLine h;
        HeaderKind kind;
        std::string complaint;
        if (!ClassifyHeader(line, h, kind, complaint))
            return fail(complaint);
        if (kind == HeaderKind::End)
            break;
        if (kind == HeaderKind::Section) {
            if (h.key == "NODE_COORD_SECTION")
                return fail("this is a problem instance, not a tour file");
            if (h.key != "TOUR_SECTION")
                return fail(h.key + " is not supported in a tour file");
            haveSection = inTour = true;
            continue;
        }
        if (h.key == "NAME") {
            t.name = h.value;
        } else if (h.key == "TYPE") {
            if (FirstWord(h.value) != "TOUR")
                return fail("TYPE " + Shown(h.value) + " is not a tour");
        } else if (h.key == "DIMENSION") {
            complaint = ReadDimension(h, haveDimension, dimension);
            if (!complaint.empty())
                return fail(complaint);
        }
    }

    if (!haveSection) {
        error = "no TOUR_SECTION";
        return false;
    }
    if (t.nodes.empty()) {
        error = "TOUR_SECTION lists no nodes";
        return false;
    }
    if (haveDimension && t.nodes.size() != dimension) {
        error = "DIMENSION is " + std::to_string(dimension) + " but the tour lists " + std::to_string(t.nodes.size()) +
                " nodes";
        return false;
    }
    out = std::move(t);
    return true;
}

bool CheckTsplibTour(const std::vector<int32_t>& nodes, std::size_t n, std::string& error)
{
    if (nodes.size() != n) {
        error = "the tour visits " + std::to_string(nodes.size()) + " nodes, the instance has " + std::to_string(n);
        return false;
    }
    std::size_t bad = 0;
    if (IsPermutation(nodes.data(), n, &bad))
        return true;
    const int32_t k = nodes[bad];
    if (k < 0 || static_cast<std::size_t>(k) >= n)
        error = "the tour names node " + std::to_string(static_cast<long long>(k) + 1) + ", outside 1.." +
                std::to_string(n);
    else
        error = "the tour visits node " + std::to_string(k + 1) + " twice";
    return false;
}

int64_t TsplibDistance(TsplibMetric metric, const TsplibCoord& a, const TsplibCoord& b)
{
    switch (metric) {
    case TsplibMetric::Ceil2D:
        return TsplibDistanceAs<TsplibMetric::Ceil2D>(a, b);
    case TsplibMetric::Att:
        return TsplibDistanceAs<TsplibMetric::Att>(a, b);
    case TsplibMetric::Euc2D:
        break;
    }
    return TsplibDistanceAs<TsplibMetric::Euc2D>(a, b);
}

int64_t TsplibTourLength(TsplibMetric metric, const std::vector<TsplibCoord>& coords, const std::vector<int32_t>& tour)
{
    int64_t length = 0;
    for (std::size_t i = 0; i < tour.size(); ++i) {
        const int32_t from = tour[i];
        const int32_t to = tour[(i + 1) % tour.size()];
        length += TsplibDistance(metric, coords[static_cast<std::size_t>(from)], coords[static_cast<std::size_t>(to)]);
    }
    return length;
}

std::string FormatTsplibNumber(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}
