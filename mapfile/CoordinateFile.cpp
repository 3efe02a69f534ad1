/*
 * Turns delimited text of places into a CoordinateSet and writes a finished tour back out as CSV.
 * The raw bytes are brought to UTF-8, a delimiter is picked from the first row with content, and
 * CRowReader hands over row after row; the first of them that is not blank fixes the columns for
 * the rest. The places are then flattened to a plane if they are degrees, and scaled into map
 * cities. Since a set is only meaningful while the map still holds those same cities, the export
 * and the status text ask Describes before they use it. The LooksLike functions judge by the first
 * row alone, with the same reader and header rules as the parser.
 */
#include "CoordinateFile.h"

#include "AtomicFile.h"
#include "FileText.h"
#include "MapFile.h"
#include "TsplibInstance.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <fstream>

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;
// The mean Earth radius: one degree of latitude is 111.195 km.
constexpr double kEarthRadiusKm = 6371.0088;
constexpr double kPi = 3.14159265358979323846;

using Kind = CoordinateFileProblem::Kind;

// The result is false on every path, so a check can record its reason and leave in one statement.
bool Refuse(CoordinateFileProblem& problem, Kind kind, long long line)
{
    problem.kind = kind;
    problem.line = line;
    return false;
}

// Reads one sequence per turn, its length taken from the lead byte. Plain ASCII and empty text
// pass, so such files are never converted.
bool IsValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        // The smallest code point that needs `len` bytes. C0 AF decodes to 0x2F, which is below
        // 0x80, and is refused as overlong.
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text; the test must precede the inner loop, which
        // reads up to s[i + len - 1].
        if (i + len > n)
            return false;
        // Keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F for two bytes, then 0x0F and
        // 0x07. For C3 A9 this leaves 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
        unsigned cp = c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// GBK (read as GB18030, its superset) to UTF-8; false with the line of the
// first byte that is neither.
bool GbkToUtf8(const std::string& in, std::string& out, long long& badLine)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // Without a converter no byte can be blamed, so the line is 0, meaning the whole file.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        badLine = 0;
        return false;
    }
    // Two bytes of GBK become at most three of UTF-8, so this room normally lasts; the E2BIG
    // branch below covers the rest.
    out.assign(in.size() * 2 + 16, '\0');
    // iconv takes a non-const pointer but does not write to its input.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            continue;
        // The output is full, but what was converted so far stands and `src` has moved past it.
        // Resizing may move the buffer, so `dst` is rebuilt from the used length before the
        // conversion goes on.
        if (errno == E2BIG) {
            const std::size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // Either an invalid sequence or one that the end of the text cuts short. Both leave `src`
        // at its first byte, from which the line is worked out below.
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) {
        const std::size_t at = in.size() - srcLeft;
        badLine = 1 + std::count(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        return false;
    }
    // Cuts off the unused tail, which would otherwise stay in the text as zero bytes.
    out.resize(out.size() - dstLeft);
    return true;
}

// Fields of delimited rows, RFC 4180 quoting. A delimiter of ' ' means runs
// of spaces and tabs.
class CRowReader {
public:
    CRowReader(const std::string& text, char delimiter) : m_text(text), m_delim(delimiter) {}

    // Text that ends with a line break yields no extra row, because Next has already stepped over
    // the break.
    bool AtEnd() const { return m_pos >= m_text.size(); }
    long long Line() const { return m_line; }

    // The next row; false when a quoted field never ends.
    bool Next(std::vector<std::string>& fields, long long& rowLine)
    {
        fields.clear();
        rowLine = m_line;
        const bool spaces = m_delim == ' ';
        while (true) {
            std::string field;
            // Blanks before an opening quote must go first, or the quote would be taken as part of
            // an unquoted field.
            SkipBlanks();
            bool quoted = false;
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                quoted = true;
                ++m_pos;
                while (true) {
                    if (m_pos >= m_text.size())
                        return false;
                    const char c = m_text[m_pos++];
                    if (c == '"') {
                        // A doubled quote stands for one quote character and does not close the
                        // field: "a""b" reads as a"b.
                        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                            field += '"';
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    // The line feed stays in the field, yet the count must follow the file's lines
                    // for later messages to be right.
                    if (c == '\n')
                        ++m_line;
                    field += c;
                }
            }
            // Unquoted text, or what strays after a closing quote.
            while (m_pos < m_text.size()) {
                const char c = m_text[m_pos];
                if (c == '\n' || c == '\r' || (spaces ? (c == ' ' || c == '\t') : c == m_delim))
                    break;
                field += c;
                ++m_pos;
            }
            // Only unquoted fields lose their trailing blanks; quotes are the way to keep them.
            if (!quoted)
                TrimRight(field);
            fields.push_back(std::move(field));
            // Trailing blanks must not open another field: "1 2 " has two fields when blanks
            // separate, whereas "1,2," has three, the last one empty.
            if (spaces)
                SkipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n' || m_text[m_pos] == '\r')
                break;
            if (!spaces)
                ++m_pos;  // the delimiter
        }
        // The end of the row: CR, LF or CRLF.
        if (m_pos < m_text.size() && m_text[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        // Counts the row's own line break; breaks inside quotes were counted as they were read.
        ++m_line;
        return true;
    }

private:
    // In tab-delimited text a tab is never a blank. Skipping it would swallow the empty field
    // between two tabs and shift the columns after it.
    void SkipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || (m_delim != '\t' && m_text[m_pos] == '\t')))
            ++m_pos;
    }
    void TrimRight(std::string& s) const
    {
        while (!s.empty() && (s.back() == ' ' || (m_delim != '\t' && s.back() == '\t')))
            s.pop_back();
    }

    // Held by reference, so the text must outlive the reader and stay unchanged while rows are
    // read.
    const std::string& m_text;
    char m_delim;
    std::size_t m_pos = 0;
    long long m_line = 1;
};

// Next returns an empty line as one empty field. A row of bare commas has several fields and is
// not blank, so it goes on to the checks for missing values.
bool IsBlankRow(const std::vector<std::string>& fields)
{
    return fields.size() == 1 && fields[0].empty();
}

// The delimiter of the first row that holds anything, outside quotes.
char ChooseDelimiter(const std::string& text)
{
    // A doubled quote flips this twice and so leaves it as it was, which is enough to skip quoted
    // delimiters.
    bool inQuotes = false;
    bool seen = false;
    bool comma = false, semicolon = false;
    for (char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (inQuotes)
            continue;
        // Line breaks before any content do not end the search, so leading blank lines are passed
        // over.
        if (c == '\n' && seen)
            break;
        if (c == '\t')
            return '\t';
        if (c == ';')
            semicolon = true;
        if (c == ',')
            comma = true;
        if (c != ' ' && c != '\r' && c != '\n')
            seen = true;
    }
    // A tab wins at once, then a semicolon beats a comma: "Park, north;1;2" splits into three
    // fields and the comma stays in the name. With none of them, runs of blanks separate the
    // fields.
    return semicolon ? ';' : comma ? ',' : ' ';
}

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters are left
// alone.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

enum class ParsedNumber { Ok, Bad, NotFinite, TooLarge };

// Uses from_chars, which always takes '.' as the decimal point whatever the locale. It does not
// accept a leading plus, so that is stepped over first.
ParsedNumber ParseNumber(const std::string& field, double& value)
{
    const char* first = field.data();
    const char* last = first + field.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+')
        return ParsedNumber::Bad;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole field must be used up, so "12km" is Bad. This comes before the range test:
    // "1e999x" is Bad, while "1e999" is TooLarge.
    if (ptr != last)
        return ParsedNumber::Bad;
    if (ec == std::errc::result_out_of_range)
        return ParsedNumber::TooLarge;
    if (ec != std::errc())
        return ParsedNumber::Bad;
    // from_chars accepts "nan" and "inf" as numbers, so they have to be caught here.
    if (!std::isfinite(value))
        return ParsedNumber::NotFinite;
    return ParsedNumber::Ok;
}

// Where each value sits in a row, counted from 0; -1 means that there is no such column.
struct Columns {
    int name = -1;
    int x = -1;
    int y = -1;
    bool lonLat = false;
    bool header = false;
    std::size_t fields = 0;  // headerless: every row's field count
};

// Expects a name already in lower case. The list must agree with the names that ColumnsFromHeader
// looks for.
bool IsColumnName(const std::string& lower)
{
    static const char* const kNames[] = {"x", "y", "lon", "lng", "longitude", "lat", "latitude", "name"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return lower == n; });
}

// A header names at least one known column and holds no number.
bool IsHeader(const std::vector<std::string>& fields)
{
    bool named = false;
    for (const std::string& f : fields) {
        double ignored = 0;
        // Anything but Bad counts as a number, "nan" and overflowing values included. Empty cells
        // are Bad, so a header may have gaps.
        if (ParseNumber(f, ignored) != ParsedNumber::Bad)
            return false;
        named = named || IsColumnName(Lower(f));
    }
    return named;
}

// The first of several equal names wins and unknown names are ignored. A full lon/lat pair takes
// precedence over x/y, while a lone lon or lat is not enough. For "name,lat,lng" the result is
// name 0, y 1 and x 2.
bool ColumnsFromHeader(const std::vector<std::string>& fields, Columns& c)
{
    int x = -1, y = -1, lon = -1, lat = -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string f = Lower(fields[i]);
        const int k = static_cast<int>(i);
        auto take = [k](int& slot) {
            if (slot < 0)
                slot = k;
        };
        if (f == "x")
            take(x);
        else if (f == "y")
            take(y);
        else if (f == "lon" || f == "lng" || f == "longitude")
            take(lon);
        else if (f == "lat" || f == "latitude")
            take(lat);
        else if (f == "name")
            take(c.name);
    }
    c.header = true;
    if (lon >= 0 && lat >= 0) {
        c.lonLat = true;
        c.x = lon;
        c.y = lat;
        return true;
    }
    c.x = x;
    c.y = y;
    return x >= 0 && y >= 0;
}

// A refusal for the tour entry still counts as a map line; any other refusal does not.
bool IsMapLine(const std::string& line)
{
    MapData ignored;
    MapFileProblem problem;
    return ParseMapText(line, ignored, &problem) || problem.kind == MapFileProblem::Kind::TourEntry;
}

// Kilometres get two decimals, so 12.3456 gives 12.35; other lengths get seven significant digits,
// so 1234567.8 gives 1234568. A value that does not fit the buffer gives an empty string.
std::string FormatLength(double value, bool kilometres)
{
    char buffer[64];
    const auto result = kilometres ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2)
                                   : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// A CSV field, quoted when it must be.
std::string CsvField(const std::string& s)
{
    // Blanks at either end need quotes too, because CRowReader trims unquoted fields and the name
    // would come back changed.
    const bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                       (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' ||
                                       s.back() == '\t'));
    if (!quote)
        return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// The size is compared first; the checker's message is dropped because callers need only yes or
// no.
bool IsTourOf(const std::vector<int32_t>& tour, std::size_t n)
{
    std::string ignored;
    return tour.size() == n && CheckTsplibTour(tour, n, ignored);
}

}  // namespace

std::string CoordinateProblemText(const CoordinateFileProblem& problem)
{
    std::string reason;
    switch (problem.kind) {
    case Kind::None: return {};
    case Kind::Unreadable: return "cannot be read, or too large";
    case Kind::Encoding: reason = "neither UTF-8 nor GBK text"; break;
    case Kind::Header: reason = "the header names no x/y or lon/lat columns"; break;
    case Kind::MissingField: reason = "missing field"; break;
    case Kind::ExtraField: reason = "too many fields"; break;
    case Kind::Quote: reason = "a quoted field does not end"; break;
    case Kind::BadNumber: reason = "not a number"; break;
    case Kind::NotFinite: reason = "NaN or infinity"; break;
    case Kind::OutOfRange: reason = "coordinate out of range"; break;
    case Kind::TooFew: reason = "fewer than two places"; break;
    case Kind::TooMany: reason = "more than " + std::to_string(kTsplibMaxNodes) + " places"; break;
    case Kind::AllSame: reason = "every place is at the same point"; break;
    }
    return problem.line > 0 ? "line " + std::to_string(problem.line) + ": " + reason : reason;
}

// Compares exactly and in order, so a city that was moved, added, removed or swapped with a
// different one ends the match. Callers rely on it before they use a city number as an index into
// `names` and `coords`.
bool CoordinateSet::Describes(const std::vector<CityPos>& mapCities) const
{
    if (mapCities.size() != cities.size())
        return false;
    for (std::size_t i = 0; i < cities.size(); ++i)
        if (mapCities[i].x != cities[i].x || mapCities[i].y != cities[i].y)
            return false;
    return true;
}

std::optional<double> CoordinateSet::Length(const std::vector<int32_t>& tour) const
{
    if (!IsTourOf(tour, coords.size()))
        return std::nullopt;
    // Measures the places as given, not `cities`, whose scaling would lose the file's units.
    const std::vector<TsplibCoord> plane = lonLat ? ProjectLonLat(coords) : coords;
    double length = 0.0;
    for (std::size_t i = 0; i < tour.size(); ++i) {
        const TsplibCoord& a = plane[static_cast<std::size_t>(tour[i])];
        // The remainder closes the tour: with three places, the last step pairs tour[2] with
        // tour[0].
        const TsplibCoord& b = plane[static_cast<std::size_t>(tour[(i + 1) % tour.size()])];
        length += std::hypot(a.x - b.x, a.y - b.y);
    }
    return length;
}

// The result depends on the mean latitude of the whole set. Project all places in one call, since
// parts projected separately would get different x scales.
std::vector<TsplibCoord> ProjectLonLat(const std::vector<TsplibCoord>& lonLat)
{
    std::vector<TsplibCoord> plane(lonLat.size());
    // Without this the mean below would divide zero by zero.
    if (lonLat.empty())
        return plane;
    double sumLat = 0.0;
    for (const TsplibCoord& c : lonLat)
        sumLat += c.y;
    const double k = kEarthRadiusKm * kPi / 180.0;
    // Meridians draw together away from the equator. At a mean latitude of 60 degrees the cosine
    // is 0.5, so a degree of longitude counts as about 55.6 km.
    const double shrink = std::cos(sumLat / static_cast<double>(lonLat.size()) * kPi / 180.0);
    for (std::size_t i = 0; i < lonLat.size(); ++i)
        plane[i] = {lonLat[i].x * k * shrink, lonLat[i].y * k};
    return plane;
}

// Works on a local set and moves it into `out` only after the last check, so a refusal leaves the
// caller's earlier set as it was.
bool ParseCoordinateText(const std::string& raw, CoordinateSet& out, CoordinateFileProblem& problem)
{
    std::string decoded;
    const bool bom = raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string* text = &raw;
    // UTF-8 is tried first because its rules are strict, while UTF-8 bytes can often be read as
    // GBK and would turn into wrong characters. A byte order mark settles the matter: bad bytes
    // after it are refused, not tried as GBK.
    if (bom || !IsValidUtf8(raw)) {
        if (bom) {
            decoded = raw.substr(3);
            if (!IsValidUtf8(decoded)) {
                problem = {};
                return Refuse(problem, Kind::Encoding, 0);
            }
        } else {
            long long badLine = 0;
            if (!GbkToUtf8(raw, decoded, badLine))
                return Refuse(problem, Kind::Encoding, badLine);
        }
        text = &decoded;
    }

    CRowReader reader(*text, ChooseDelimiter(*text));
    CoordinateSet set;
    Columns columns;
    bool first = true;
    std::vector<std::string> fields;
    long long line = 0;
    while (!reader.AtEnd()) {
        if (!reader.Next(fields, line))
            return Refuse(problem, Kind::Quote, line);
        if (IsBlankRow(fields))
            continue;
        // Only the first row with content may be a header; words in a later coordinate field are a
        // BadNumber.
        if (first) {
            first = false;
            if (IsHeader(fields)) {
                if (!ColumnsFromHeader(fields, columns))
                    return Refuse(problem, Kind::Header, line);
                continue;
            }
            if (fields.size() > 3)
                return Refuse(problem, Kind::ExtraField, line);
            // Three fields are name, x, y and two are x, y. A single field sets y to column 1, so
            // `need` becomes 2 and the row is refused as MissingField.
            columns.fields = fields.size();
            columns.name = fields.size() == 3 ? 0 : -1;
            columns.x = fields.size() == 3 ? 1 : 0;
            columns.y = columns.x + 1;
        }
        // The rightmost column in use decides. Under a header, a row may therefore lack unused
        // columns at its end or carry extra ones.
        const std::size_t need = static_cast<std::size_t>(std::max({columns.name, columns.x, columns.y})) + 1;
        if (fields.size() < need)
            return Refuse(problem, Kind::MissingField, line);
        if (!columns.header && fields.size() > columns.fields)
            return Refuse(problem, Kind::ExtraField, line);
        TsplibCoord c;
        // Pairs each column with the member it fills, so both coordinates pass the same checks, x
        // first.
        for (auto [index, value] : {std::pair<int, double*>{columns.x, &c.x}, {columns.y, &c.y}}) {
            const std::string& field = fields[static_cast<std::size_t>(index)];
            // ParseNumber would call an empty field Bad; it is told apart here to give the clearer
            // reason.
            if (field.empty())
                return Refuse(problem, Kind::MissingField, line);
            switch (ParseNumber(field, *value)) {
            case ParsedNumber::Ok: break;
            case ParsedNumber::Bad: return Refuse(problem, Kind::BadNumber, line);
            case ParsedNumber::NotFinite: return Refuse(problem, Kind::NotFinite, line);
            case ParsedNumber::TooLarge: return Refuse(problem, Kind::OutOfRange, line);
            }
        }
        const bool inRange = columns.lonLat ? std::fabs(c.x) <= 180.0 && std::fabs(c.y) <= 90.0
                                            : std::fabs(c.x) <= kTsplibMaxCoordinate &&
                                                  std::fabs(c.y) <= kTsplibMaxCoordinate;
        if (!inRange)
            return Refuse(problem, Kind::OutOfRange, line);
        // Tested before the row is added, so a file with exactly the maximum passes and the first
        // row beyond it is named.
        if (set.coords.size() >= kTsplibMaxNodes)
            return Refuse(problem, Kind::TooMany, line);
        set.coords.push_back(c);
        // One name for each coordinate, even if empty, keeps both lists in step for lookups by
        // city number.
        set.names.push_back(columns.name >= 0 ? fields[static_cast<std::size_t>(columns.name)] : std::string());
    }
    if (set.coords.size() < 2)
        return Refuse(problem, Kind::TooFew, 0);
    set.lonLat = columns.lonLat;
    const std::vector<TsplibCoord> plane = set.lonLat ? ProjectLonLat(set.coords) : set.coords;
    double minX = plane[0].x, maxX = minX, minY = plane[0].y, maxY = minY;
    for (const TsplibCoord& p : plane) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A spread too small to scale up to the map is no spread at all.
    const double span = std::max(maxX - minX, maxY - minY);
    // Written as a negation so that NaN is refused as well. The quotient overflows for a tiny
    // span: 0.98 / 1e-310 is infinite.
    if (!(span > 0.0) || !std::isfinite(0.98 / span))
        return Refuse(problem, Kind::AllSame, 0);
    set.cities = ScaleTsplibToMap(plane);
    out = std::move(set);
    problem = {};
    return true;
}

bool ReadCoordinateFile(const std::string& path, CoordinateSet& out, CoordinateFileProblem& problem)
{
    std::string text;
    if (!ReadFileText(path, text, kMaxFileBytes))
        return Refuse(problem, Kind::Unreadable, 0);
    return ParseCoordinateText(text, out, problem);
}

bool LooksLikeCoordinateText(const std::string& raw)
{
    // GBK text is not converted here. The bytes of its multi-byte characters are never a quote,
    // comma, semicolon, tab or line break, so the fields still split correctly.
    std::string text = raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
    CRowReader reader(text, ChooseDelimiter(text));
    std::vector<std::string> fields;
    long long line = 0;
    while (!reader.AtEnd()) {
        if (!reader.Next(fields, line))
            return false;
        if (IsBlankRow(fields))
            continue;
        if (IsHeader(fields)) {
            Columns columns;
            return ColumnsFromHeader(fields, columns);
        }
        if (fields.size() < 2 || fields.size() > 3)
            return false;
        double v = 0;
        // Only the last two fields must be numbers, as a name may come first. NaN and overflowing
        // values pass, which lets the parser name the exact fault.
        for (std::size_t i = fields.size() - 2; i < fields.size(); ++i)
            if (ParseNumber(fields[i], v) == ParsedNumber::Bad)
                return false;
        // The first line alone says whether it is a map file.
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        const std::size_t end = text.find('\n', start);
        // A row of three numbers passes the tests above as well, so the map format has the last
        // word.
        return !IsMapLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return false;
}

bool LooksLikeCoordinateFile(const std::string& path)
{
    // Our own map files keep their name; a broken one must be told as such,
    // not read as the places of some other layout.
    const std::size_t dot = path.rfind('.');
    // The dot must belong to the file name: in "a.map/places" a slash follows it, so that is no
    // extension. Case does not matter.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos &&
        strcasecmp(path.c_str() + dot, ".map") == 0)
        return false;
    constexpr std::size_t kHead = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string head(kHead, '\0');
    in.read(head.data(), static_cast<std::streamsize>(kHead));
    // A short file fills only part of the buffer; the zero bytes after it must not be taken for
    // text.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return LooksLikeCoordinateText(head);
}

std::string FormatRouteCsv(const CoordinateSet* imported, const std::vector<CityPos>& mapCities,
                           const std::vector<int32_t>& tour)
{
    // If the map has changed, the imported names and coordinates would label the wrong cities, so
    // its own positions are written.
    const bool own = imported && imported->Describes(mapCities);
    std::string text = "order,index,name,x,y\n";
    const std::size_t n = tour.size();
    // The tour is turned to begin at city 0: 2, 0, 1 gives start 1 and the rows 0, 1, 2. Without a
    // city 0 the start is n, and the remainder keeps the given order.
    const std::size_t start = static_cast<std::size_t>(std::find(tour.begin(), tour.end(), 0) - tour.begin());
    for (std::size_t k = 0; k < n; ++k) {
        const auto city = static_cast<std::size_t>(tour[(start + k) % n]);
        text += std::to_string(k + 1) + ',' + std::to_string(city) + ',';
        if (own) {
            text += CsvField(imported->names[city]) + ',' + FormatTsplibNumber(imported->coords[city].x) + ',' +
                    FormatTsplibNumber(imported->coords[city].y);
        } else {
            text += ',' + FormatTsplibNumber(mapCities[city].x) + ',' + FormatTsplibNumber(mapCities[city].y);
        }
        text += '\n';
    }
    return text;
}

bool ExportRoute(const std::string& path, const CoordinateSet* imported, const std::vector<CityPos>& mapCities,
                 const std::vector<int32_t>& tour, std::string& error)
{
    // The formatter uses tour entries as indices without checking them, so the tour is verified
    // first.
    if (mapCities.empty() || !IsTourOf(tour, mapCities.size())) {
        error = "the map has no tour to export";
        return false;
    }
    if (!WriteFileAtomically(path, FormatRouteCsv(imported, mapCities, tour))) {
        // The reason comes from errno, so no other call belongs between the failed write and this
        // line.
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string CoordinateStatusSuffix(const CoordinateSet* set, const std::vector<CityPos>& mapCities,
                                   const std::vector<int32_t>& tour)
{
    if (!set || !set->Describes(mapCities))
        return {};
    // A set that fits the map can still meet an unfinished tour, which has no length and gives no
    // suffix.
    const std::optional<double> length = set->Length(tour);
    if (!length)
        return {};
    return " CSV " + FormatLength(*length, set->lonLat) + (set->lonLat ? " km" : "");
}
