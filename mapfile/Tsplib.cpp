/*
 * Reads TSPLIB problem and tour texts, words complaints about them in English and measures tours
 * in the instance's distances. Both parsers pull steps from one TsplibWalk, which splits lines,
 * tells data from headers and keeps DIMENSION; they add the rules of their own kind of file.
 * Results are gathered in a local object and moved to the caller after the final checks, so a
 * failed parse leaves `out` untouched. A failure is a TsplibError holding a kind and values, which
 * the overloads taking a string turn into text. Nodes count from 1 in the files and from 0 in the
 * results.
 */
#include "Tsplib.h"

#include "NumberText.h"
#include "CityTypes.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

// The result is a view into the caller's characters and lives only as long as they do.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsScanSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsScanSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Changes only ASCII a to z, whatever the locale, so keywords compare the same everywhere and
// other bytes pass through.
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

// Lets a remark follow the word that counts: "TSP (drilling)" is judged by "TSP" alone. The text
// must come trimmed, since a leading space would give an empty word.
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
        // Trailing white space brings the scan to the end with nothing collected; this test keeps
        // the empty token out.
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// The token must be used up: "12" passes, "12x" and "12.0" do not, and a number too large for long
// long fails through result.ec. The plus sign is skipped by hand because from_chars does not
// accept one.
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
    // The position must reach the end, so a number with anything after it is refused.
    return ScanDouble(text, pos, value) && pos == text.size();
}

// Reads front() unchecked, so the line must not be empty; TsplibWalk::Next drops blank lines
// before it asks.
bool StartsNumber(std::string_view line)
{
    const char c = line.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Splits text into lines, without a UTF-8 byte-order mark or line-end CRs.
class LineReader {
public:
    // Keeps a reference, so the text must outlive the reader and the line views it hands out.
    explicit LineReader(const std::string& text) : m_text(text)
    {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_pos = 3;
    }

    // "a\r\nb" gives "a", then "b", then false; Trim is what removes the CR. A last line without a
    // newline ends at the text's size, and m_pos then moves one past it, which is why the test
    // above is >= and not ==.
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

    // Blank lines count too, so this is the number, from 1, of the line returned last; 0 before
    // the first call.
    int Line() const { return m_line; }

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

// Cuts at the first colon, so a value may hold more of them: "Comment : a: b" gives the key
// COMMENT and the value "a: b". Without a colon, substr(0, npos) takes the whole line as the key.
// Only the key is put in upper case.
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

// Expects upper case, as SplitHeader leaves it. "EDGE_WEIGHT_TYPE" passes; "MY KEY" fails for its
// space and "1 37 52" for its leading digit.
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
using Kind = TsplibError::Kind;

// Sets no line. TsplibWalk::Failed adds one where a line is to blame; complaints about the text as
// a whole go without.
TsplibError Complaint(Kind kind, std::vector<std::string> values = {})
{
    TsplibError e;
    e.kind = kind;
    e.values = std::move(values);
    return e;
}

bool ClassifyHeader(std::string_view line, HeaderLine& h, HeaderKind& kind, TsplibError& complaint)
{
    h = SplitHeader(line);
    // Settled first, because EOF is a bare word that the colon test further down would refuse.
    // Sections also leave before that test, so their colon is optional.
    if (h.key == "EOF") {
        kind = HeaderKind::End;
        return true;
    }
    if (!IsKeyword(h.key)) {
        complaint = Complaint(Kind::BadHeaderLine, {Shown(line)});
        return false;
    }
    if (IsSection(h.key)) {
        kind = HeaderKind::Section;
        return true;
    }
    if (!h.hasColon) {
        complaint = Complaint(Kind::MissingColon, {Shown(h.key)});
        return false;
    }
    kind = HeaderKind::Key;
    return true;
}

// DIMENSION's value; Kind::None on success, else the complaint.
TsplibError ReadDimension(const HeaderLine& h, bool& have, std::size_t& dimension)
{
    long long value = 0;
    if (!ParseWholeInt(h.value, value) || value < 1)
        return Complaint(Kind::BadDimension, {Shown(h.value)});
    // Values below 1 are already gone; cast to unsigned, a negative one would turn huge and be
    // blamed for its size.
    if (static_cast<unsigned long long>(value) > kTsplibMaxNodes)
        return Complaint(Kind::DimensionTooLarge, {std::to_string(value), std::to_string(kTsplibMaxNodes)});
    // Repeating the same number is accepted. A different one is refused, since nodes may already
    // have been counted against the first.
    if (have && dimension != static_cast<std::size_t>(value))
        return Complaint(Kind::DimensionTwice);
    have = true;
    dimension = static_cast<std::size_t>(value);
    return {};
}

// The line-by-line walk both readers share: blank lines skipped, header
// lines sorted, DIMENSION read, and each complaint placed at its line.
class TsplibWalk {
public:
    enum class Step { Data, Section, Key, End, Failed };

    // Keeps references to both arguments, which must outlive the walk. `error` is written only on
    // failure.
    TsplibWalk(const std::string& text, TsplibError& error) : m_reader(text), m_error(error) {}

    // The next line that is not blank. While a section is open, a line that
    // `isData` accepts is Data; any other line closes it and must be a
    // header line: a section (which opens), a key, or EOF (End, as is the
    // end of the text). DIMENSION is read here and not returned.
    template <class IsData>
    Step Next(IsData isData)
    {
        while (m_reader.Next(m_line)) {
            if (m_line.empty())
                continue;
            // Asked before the line is tried as a header, so a reader that accepts everything also
            // receives "EOF" as data and has to recognise it itself. With StartsNumber, "EOF"
            // begins with a letter and goes on to the header branch.
            if (m_inSection && isData(m_line))
                return Step::Data;
            // The line that closes a section is not lost: it is classified in this same round, so
            // "EDGE_WEIGHT_TYPE : ATT" after the coordinates still counts.
            m_inSection = false;
            HeaderKind kind;
            TsplibError complaint;
            if (!ClassifyHeader(m_line, m_header, kind, complaint))
                return Failed(std::move(complaint));
            if (kind == HeaderKind::End)
                return Step::End;
            if (kind == HeaderKind::Section) {
                m_inSection = true;
                return Step::Section;
            }
            if (m_header.key != "DIMENSION")
                return Step::Key;
            complaint = ReadDimension(m_header, m_haveDimension, m_dimension);
            if (complaint.kind != Kind::None)
                return Failed(std::move(complaint));
        }
        return Step::End;
    }

    // Refuses the text with `complaint` at the current line.
    bool Fail(TsplibError complaint)
    {
        Failed(std::move(complaint));
        return false;
    }

    std::string_view Line() const { return m_line; }
    // Overwritten by the next header line the walk meets, so read it right after a Section or Key
    // step; Data steps leave it unchanged.
    const HeaderLine& Header() const { return m_header; }
    // The DIMENSION given, if any.
    std::optional<std::size_t> Dimension() const
    {
        return m_haveDimension ? std::optional<std::size_t>(m_dimension) : std::nullopt;
    }
    // How many nodes the file may list: its DIMENSION, else the limit.
    std::size_t NodeCap() const { return m_haveDimension ? m_dimension : kTsplibMaxNodes; }

private:
    // The single place where a line number is attached, both for faults the walk finds and for
    // those a reader reports through Fail. It uses the reader's current line, so a fault must be
    // reported before Next is called again.
    Step Failed(TsplibError complaint)
    {
        m_error = std::move(complaint);
        m_error.line = m_reader.Line();
        return Step::Failed;
    }

    LineReader m_reader;
    TsplibError& m_error;
    std::string_view m_line;
    HeaderLine m_header;
    // True from a section's header line until the first line that `isData` turns down.
    bool m_inSection = false;
    bool m_haveDimension = false;
    std::size_t m_dimension = 0;
};

// A reader's verdict, with its reason in the batch mode's English words.
bool Worded(bool ok, const TsplibError& why, std::string& error)
{
    // On success `error` keeps whatever text it had.
    if (!ok)
        error = TsplibErrorText(why);
    return ok;
}

// The English words of each kind; %1 and %2 stand for its values.
const char* EnglishPattern(Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point at
    // a Kind without words. The return at the end covers values outside the enum.
    switch (kind) {
    case Kind::None: return "";
    case Kind::BadNodeLine: return "expected 'id x y', found '%1'";
    case Kind::CoordinateOutOfRange: return "coordinate out of range in '%1'";
    case Kind::MoreNodesThanDimension: return "more nodes than DIMENSION %1";
    case Kind::BadHeaderLine: return "expected 'KEY : value' or a section, found '%1'";
    case Kind::MissingColon: return "expected ':' after %1";
    case Kind::BadDimension: return "DIMENSION must be a positive whole number, not '%1'";
    case Kind::DimensionTooLarge: return "DIMENSION %1 is too large (at most %2 nodes)";
    case Kind::DimensionTwice: return "DIMENSION is given twice with different values";
    case Kind::TourFileGiven: return "this is a tour file, not a problem instance";
    case Kind::TourTypeGiven: return "this is a tour file (TYPE TOUR), not a problem instance";
    case Kind::UnsupportedSection: return "%1 is not supported: only node coordinates can be imported";
    case Kind::SectionTwice: return "NODE_COORD_SECTION appears twice";
    case Kind::UnsupportedType: return "TYPE %1 is not supported: only symmetric TSP instances can be imported";
    case Kind::UnsupportedMetric:
        return "EDGE_WEIGHT_TYPE %1 is not supported: only EUC_2D, CEIL_2D and ATT can be imported";
    case Kind::UnsupportedCoordType: return "NODE_COORD_TYPE %1 is not supported: only TWOD_COORDS";
    case Kind::NoMetric: return "no EDGE_WEIGHT_TYPE: the distance rule is unknown";
    case Kind::NoCoordSection: return "no NODE_COORD_SECTION";
    case Kind::NoNodes: return "NODE_COORD_SECTION lists no nodes";
    case Kind::DimensionMismatch: return "DIMENSION is %1 but the file lists %2 nodes";
    case Kind::NodeIdOutside: return "node id %1 is outside 1..%2";
    case Kind::NodeListedTwice: return "node %1 is listed twice";
    case Kind::BadTourEntry: return "expected a node number, found '%1'";
    case Kind::TourNodeOutOfRange: return "node %1 is out of range";
    case Kind::ProblemGiven: return "this is a problem instance, not a tour file";
    case Kind::UnsupportedTourSection: return "%1 is not supported in a tour file";
    case Kind::NotATour: return "TYPE %1 is not a tour";
    case Kind::NoTourSection: return "no TOUR_SECTION";
    case Kind::NoTourNodes: return "TOUR_SECTION lists no nodes";
    case Kind::TourDimensionMismatch: return "DIMENSION is %1 but the tour lists %2 nodes";
    case Kind::TourLengthMismatch: return "the tour visits %1 nodes, the instance has %2";
    case Kind::TourNodeOutside: return "the tour names node %1, outside 1..%2";
    case Kind::TourNodeTwice: return "the tour visits node %1 twice";
    case Kind::Unreadable: return "cannot be read, or too large for a TSPLIB file";
    case Kind::NotTsplib: return "not a TSPLIB file";
    case Kind::OneTourOnly: return "choose at most one tour file";
    case Kind::OneInstanceOnly: return "choose one instance (.tsp) only";
    case Kind::NoInstance: return "choose an instance (.tsp), and a tour with it if you like";
    case Kind::ExportNoCities: return "the map has no cities to export";
    case Kind::ExportBadTour: return "the best tour is not a tour of the map's cities";
    case Kind::Unwritable: return "cannot be written";
    }
    return "";
}

}  // namespace

std::string TsplibErrorText(const TsplibError& error)
{
    std::string text = error.file.empty() ? std::string() : error.file + ": ";
    if (error.line > 0)
        text += "line " + std::to_string(error.line) + ": ";
    const std::string pattern = EnglishPattern(error.kind);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The value's index: "%1" gives '1' - '1' = 0 and "%2" gives 1. For other characters it is
        // values.size(), which fails the test below, so they are copied. A character below '1'
        // after the percent sign wraps to a huge index and is copied as well.
        const std::size_t n = i + 1 < pattern.size() && pattern[i] == '%' ? static_cast<std::size_t>(pattern[i + 1] - '1')
                                                                          : error.values.size();
        if (n < error.values.size()) {
            text += error.values[n];
            // Steps onto the digit; the loop's own increment then passes it.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

// Euc2D leaves through the last return, which also answers for a value outside the enum.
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

// Judges by the header lines and stops at the first section, EOF or line that is no header. "NAME
// : x" makes the text a Problem for the time being, and a later "TYPE : TOUR" still turns it into
// a Tour. A plain map's "0.5, 0.5, 0" as the first line gives None.
TsplibKind DetectTsplibKind(const std::string& text)
{
    LineReader reader(text);
    std::string_view line;
    TsplibKind kind = TsplibKind::None;
    while (reader.Next(line)) {
        if (line.empty())
            continue;
        const HeaderLine h = SplitHeader(line);
        // Text that starts with proper keys and then goes wrong keeps the answer so far instead of
        // falling back to None.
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
    TsplibError why;
    return Worded(ParseTsplibProblem(text, out, why), why, error);
}

// Works in two passes: the walk collects nodes in the order listed, then the checks that need the
// full count place them by id. Keys may follow the coordinates, so a missing metric or a wrong
// DIMENSION can be established only after the walk.
bool ParseTsplibProblem(const std::string& text, TsplibProblem& out, TsplibError& error)
{
    TsplibWalk walk(text, error);
    TsplibProblem p;
    bool haveMetric = false;
    bool haveSection = false;
    // Parallel lists in file order: listed[i] is the position of node ids[i].
    std::vector<long long> ids;
    std::vector<TsplibCoord> listed;
    using Step = TsplibWalk::Step;
    for (Step step; (step = walk.Next(StartsNumber)) != Step::End;) {
        if (step == Step::Failed)
            return false;
        if (step == Step::Data) {
            const std::string_view line = walk.Line();
            const auto tokens = Tokens(line);
            long long id = 0;
            TsplibCoord c;
            // "1 37 52" passes; "1 37" fails on the token count and "1.0 37 52" on the id, which
            // must be a whole number.
            if (tokens.size() != 3 || !ParseWholeInt(tokens[0], id) || !ParseWholeDouble(tokens[1], c.x) ||
                !ParseWholeDouble(tokens[2], c.y))
                return walk.Fail(Complaint(Kind::BadNodeLine, {Shown(line)}));
            // Finiteness needs its own test: comparisons with NaN are false, so a NaN would slip
            // through the range test.
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > kTsplibMaxCoordinate ||
                std::fabs(c.y) > kTsplibMaxCoordinate)
                return walk.Fail(Complaint(Kind::CoordinateOutOfRange, {Shown(line)}));
            // Tested before the push, so with DIMENSION 3 the fourth node is refused at its own
            // line. Without a DIMENSION this keeps the lists within kTsplibMaxNodes.
            if (ids.size() >= walk.NodeCap())
                return walk.Fail(Complaint(Kind::MoreNodesThanDimension, {std::to_string(walk.NodeCap())}));
            ids.push_back(id);
            listed.push_back(c);
            continue;
        }
        const HeaderLine& h = walk.Header();
        if (step == Step::Section) {
            if (h.key == "TOUR_SECTION")
                return walk.Fail(Complaint(Kind::TourFileGiven));
            if (h.key != "NODE_COORD_SECTION")
                return walk.Fail(Complaint(Kind::UnsupportedSection, {h.key}));
            if (haveSection)
                return walk.Fail(Complaint(Kind::SectionTwice));
            haveSection = true;
        } else if (h.key == "NAME") {
            p.name = h.value;
        } else if (h.key == "TYPE") {
            // A file without a TYPE is accepted; one that is given must be TSP.
            const std::string type = FirstWord(h.value);
            if (type == "TOUR")
                return walk.Fail(Complaint(Kind::TourTypeGiven));
            if (type != "TSP")
                return walk.Fail(Complaint(Kind::UnsupportedType, {Shown(h.value)}));
        } else if (h.key == "EDGE_WEIGHT_TYPE") {
            const std::string type = FirstWord(h.value);
            if (type == "EUC_2D")
                p.metric = TsplibMetric::Euc2D;
            else if (type == "CEIL_2D")
                p.metric = TsplibMetric::Ceil2D;
            else if (type == "ATT")
                p.metric = TsplibMetric::Att;
            else
                return walk.Fail(Complaint(Kind::UnsupportedMetric, {Shown(h.value)}));
            haveMetric = true;
        } else if (h.key == "NODE_COORD_TYPE") {
            if (FirstWord(h.value) != "TWOD_COORDS")
                return walk.Fail(Complaint(Kind::UnsupportedCoordType, {Shown(h.value)}));
        }
        // COMMENT, CAPACITY, DISPLAY_DATA_TYPE and the like change nothing here.
    }

    // From here on no single line is to blame, so complaints go straight to `error` without one.
    // The flag is needed because p.metric holds a value even when no metric was read.
    if (!haveMetric) {
        error = Complaint(Kind::NoMetric);
        return false;
    }
    if (!haveSection) {
        error = Complaint(Kind::NoCoordSection);
        return false;
    }
    if (ids.empty()) {
        error = Complaint(Kind::NoNodes);
        return false;
    }
    const std::size_t n = ids.size();
    if (walk.Dimension() && n != *walk.Dimension()) {
        error = Complaint(Kind::DimensionMismatch, {std::to_string(*walk.Dimension()), std::to_string(n)});
        return false;
    }
    p.coords.assign(n, TsplibCoord{});
    p.fileOrder.reserve(n);
    // n ids that all lie in 1..n with none repeated must be exactly 1..n, so the loop leaves no
    // slot of p.coords unfilled.
    std::vector<char> seen(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const long long id = ids[i];
        if (id < 1 || static_cast<unsigned long long>(id) > n) {
            error = Complaint(Kind::NodeIdOutside, {std::to_string(id), std::to_string(n)});
            return false;
        }
        const std::size_t k = static_cast<std::size_t>(id - 1);
        if (seen[k]) {
            error = Complaint(Kind::NodeListedTwice, {std::to_string(id)});
            return false;
        }
        seen[k] = 1;
        // Ids listed as 3, 1, 2 fill coords[2], coords[0] and coords[1] and make fileOrder 2, 0,
        // 1. The coordinates are thus indexed by node, while fileOrder keeps the sequence of the
        // lines.
        p.coords[k] = listed[i];
        p.fileOrder.push_back(static_cast<int32_t>(k));
    }
    out = std::move(p);
    return true;
}

bool ParseTsplibTour(const std::string& text, TsplibTour& out, std::string& error)
{
    TsplibError why;
    return Worded(ParseTsplibTour(text, out, why), why, error);
}

// Node numbers may be spread over the lines in any way. Only what the tour text can tell by itself
// is checked; repeated nodes and the fit with an instance are left to CheckTsplibTour.
bool ParseTsplibTour(const std::string& text, TsplibTour& out, TsplibError& error)
{
    TsplibWalk walk(text, error);
    TsplibTour t;
    bool haveSection = false;
    // Every line of the tour's section is node numbers, up to -1 or EOF.
    const auto allData = [](std::string_view) { return true; };
    using Step = TsplibWalk::Step;
    // Set inside the token loop, whose break leaves only that loop. The outer condition tests it
    // before calling Next, so nothing after the end mark is read.
    bool done = false;
    for (Step step; !done && (step = walk.Next(allData)) != Step::End;) {
        if (step == Step::Failed)
            return false;
        if (step == Step::Data) {
            for (std::string_view token : Tokens(walk.Line())) {
                long long id = 0;
                // Both end marks come before the number tests: -1 would parse and then be refused
                // as out of range, and EOF would not parse at all.
                if (token == "-1" || Upper(token) == "EOF") {
                    done = true;
                    break;
                }
                if (!ParseWholeInt(token, id))
                    return walk.Fail(Complaint(Kind::BadTourEntry, {Shown(token)}));
                // Compares with the overall limit only, so with DIMENSION 5 a node 9 gets through
                // here and is left for CheckTsplibTour.
                if (id < 1 || static_cast<unsigned long long>(id) > kTsplibMaxNodes)
                    return walk.Fail(Complaint(Kind::TourNodeOutOfRange, {std::to_string(id)}));
                if (t.nodes.size() >= walk.NodeCap())
                    return walk.Fail(Complaint(Kind::MoreNodesThanDimension, {std::to_string(walk.NodeCap())}));
                t.nodes.push_back(static_cast<int32_t>(id - 1));
            }
            continue;
        }
        const HeaderLine& h = walk.Header();
        if (step == Step::Section) {
            if (h.key == "NODE_COORD_SECTION")
                return walk.Fail(Complaint(Kind::ProblemGiven));
            if (h.key != "TOUR_SECTION")
                return walk.Fail(Complaint(Kind::UnsupportedTourSection, {h.key}));
            haveSection = true;
        } else if (h.key == "NAME") {
            t.name = h.value;
        } else if (h.key == "TYPE") {
            // As with problems, TYPE may be missing but must fit when given. Keys other than NAME
            // and TYPE are passed over.
            if (FirstWord(h.value) != "TOUR")
                return walk.Fail(Complaint(Kind::NotATour, {Shown(h.value)}));
        }
    }

    // The end mark is optional: when the text simply runs out, the walk ends the same way and the
    // nodes read so far are used.
    if (!haveSection) {
        error = Complaint(Kind::NoTourSection);
        return false;
    }
    if (t.nodes.empty()) {
        error = Complaint(Kind::NoTourNodes);
        return false;
    }
    // An open tour section claims all later lines, so DIMENSION can only come before the nodes,
    // and NodeCap has already stopped longer tours. What is left to find here is a tour that is
    // too short.
    if (walk.Dimension() && t.nodes.size() != *walk.Dimension()) {
        error = Complaint(Kind::TourDimensionMismatch,
                          {std::to_string(*walk.Dimension()), std::to_string(t.nodes.size())});
        return false;
    }
    out = std::move(t);
    return true;
}

bool CheckTsplibTour(const std::vector<int32_t>& nodes, std::size_t n, std::string& error)
{
    TsplibError why;
    return Worded(CheckTsplibTour(nodes, n, why), why, error);
}

bool CheckTsplibTour(const std::vector<int32_t>& nodes, std::size_t n, TsplibError& error)
{
    // Must come first: IsPermutation is told to read n entries, and a shorter vector would be read
    // past its end.
    if (nodes.size() != n) {
        error = Complaint(Kind::TourLengthMismatch, {std::to_string(nodes.size()), std::to_string(n)});
        return false;
    }
    std::size_t bad = 0;
    if (IsPermutation(nodes.data(), n, &bad))
        return true;
    // The entry at `bad` is either out of range or a repeat, and its range tells which. With n =
    // 5, an entry 7 is reported as node 8 outside 1..5, and a second 1 as node 2 visited twice.
    const int32_t k = nodes[bad];
    // Widened before 1 is added, since k may be the largest int32_t here.
    if (k < 0 || static_cast<std::size_t>(k) >= n)
        error = Complaint(Kind::TourNodeOutside, {std::to_string(static_cast<long long>(k) + 1), std::to_string(n)});
    else
        error = Complaint(Kind::TourNodeTwice, {std::to_string(k + 1)});
    return false;
}

// Maps the run-time metric to a template argument, so the distance rules stay in TsplibDistanceAs
// alone. A value outside the enum is measured as Euc2D.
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

// Sums the closed tour: for three nodes the legs are 0-1, 1-2 and, through the modulo, 2-0. Each
// leg is a whole number before it is added, so this is not the rounded length of the real tour. An
// empty tour gives 0 without reaching the modulo. Entries index `coords` unchecked, so the tour
// has to be checked beforehand.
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

// Without a format, to_chars writes the shortest text that reads back as the same double, with a
// point whatever the locale: 0.1 gives "0.1" and 3.0 gives "3".
std::string FormatTsplibNumber(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return "0";
    // to_chars adds no terminating zero, so the end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}
