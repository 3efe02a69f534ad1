/*
 * Moves TSPLIB instances and tours between text, files and the map: importing parses an instance,
 * settles a starting tour and scales the nodes into the unit square, and exporting writes a .tsp
 * and .tour pair. File imports run through ImportTsplibRead to ImportLabelled, which the in-memory
 * import calls directly. The overloads with a string error wrap the TsplibError ones and only turn
 * the reason into words. Status text, batch line and export first ask Describes, because an
 * instance's coordinates count for the map only while its cities are still the ones stored with
 * the instance.
 */
#include "TsplibInstance.h"

#include "AtomicFile.h"
#include "FileText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Far above any instance this program can search, far below a memory problem.
constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

// Folds only A to Z, so the answer does not depend on the locale; other bytes must match exactly.
bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    // A shorter string would put the start of the comparison before s.begin().
    if (s.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) {
                          auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
                          return lower(a) == lower(b);
                      });
}

// "a/b.tsp" gives "b.tsp", a path without a slash comes back whole, and one that ends in a slash
// gives an empty string.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class ReadResult { Ok, Failed };

// The line stays 0 and the values empty, because these errors concern a whole file or selection
// and not a place in its text.
TsplibError FileError(TsplibError::Kind kind, const std::string& file)
{
    TsplibError e;
    e.kind = kind;
    e.file = file;
    return e;
}

// The English words where a caller wants no more.
bool InWords(bool done, const TsplibError& why, std::string& error)
{
    // On success the caller's error string keeps whatever it held.
    if (!done)
        error = TsplibErrorText(why);
    return done;
}

ReadResult ReadWholeFile(const std::string& path, std::string& text, TsplibError& error)
{
    // Directories and read errors are refused here; an istream would throw.
    errno = 0;
    // Every failure to read becomes Unreadable with the path, whatever its cause.
    if (!ReadFileText(path, text, kMaxFileBytes)) {
        error = FileError(TsplibError::Kind::Unreadable, path);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

// The common core of the imports. A null text pointer means "not given", and the labels stand for
// the sources in error messages. The result is built in locals and moved to `out` last, so a
// refused import leaves `out` as it was.
bool ImportLabelled(const std::string& problemText, const std::string& problemLabel, const std::string* tourText,
                    const std::string& tourLabel, const std::string* optimumTourText, TsplibImport& out,
                    TsplibError& error)
{
    TsplibProblem problem;
    TsplibError message;
    // The parser sees text only, so the label is put into its error here.
    if (!ParseTsplibProblem(problemText, problem, message)) {
        error = message;
        error.file = problemLabel;
        return false;
    }
    const std::size_t n = problem.coords.size();
    // The file order stands unless a tour is given; a given tour that is broken ends the import
    // instead of falling back to this order.
    std::vector<int32_t> tour = problem.fileOrder;
    if (tourText) {
        TsplibTour given;
        // The parser is not told the instance's size, so the second check makes sure that the
        // indices are a permutation of 0..n-1. The || stops at the first failure, which leaves its
        // reason in `message`.
        if (!ParseTsplibTour(*tourText, given, message) || !CheckTsplibTour(given.nodes, n, message)) {
            error = message;
            error.file = tourLabel;
            return false;
        }
        tour = std::move(given.nodes);
    }
    TsplibImport result;
    if (optimumTourText) {
        TsplibTour best;
        // The check must pass before the length is taken, since TsplibTourLength needs valid
        // indices. A failure only leaves the optimum unset; its message is dropped.
        if (ParseTsplibTour(*optimumTourText, best, message) && CheckTsplibTour(best.nodes, n, message))
            result.instance.optimum = TsplibTourLength(problem.metric, problem.coords, best.nodes);
    }
    result.instance.name = problem.name;
    result.instance.metric = problem.metric;
    // Scaling, like measuring the optimum above, has to come before the next line moves the
    // coordinates away.
    result.instance.cities = ScaleTsplibToMap(problem.coords);
    result.instance.coords = std::move(problem.coords);
    result.tour = std::move(tour);
    out = std::move(result);
    return true;
}

// Two decimals, locale-free.
std::string FormatPercent(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // A value too long for the buffer gives an empty text, as result.ptr is used only when the
    // conversion succeeded.
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // A small negative value such as -0.001 rounds to "-0.00"; without its minus sign the status
    // suffix shows it as "+0.00%".
    if (text == "-0.00")
        text = "0.00";
    return text;
}

}  // namespace

// Compares by position and without tolerance, so the same cities in another order do not match.
// That strictness is what lets a map index serve as a node index.
bool TsplibInstance::Describes(const std::vector<CityPos>& mapCities) const
{
    if (mapCities.size() != cities.size())
        return false;
    for (std::size_t i = 0; i < cities.size(); ++i)
        if (mapCities[i].x != cities[i].x || mapCities[i].y != cities[i].y)
            return false;
    return true;
}

// Callers learn only that there is no length; the reason is dropped. The check has to come first
// because measuring indexes `coords` with the tour's entries.
std::optional<int64_t> TsplibInstance::Length(const std::vector<int32_t>& tour) const
{
    std::string ignored;
    if (!CheckTsplibTour(tour, coords.size(), ignored))
        return std::nullopt;
    return TsplibTourLength(metric, coords, tour);
}

// The middle of the bounding box goes to 0.5 and its longer side fills 0.98. With x from 0 to 200
// and y from 0 to 100 the scale is 0.98 / 200 = 0.0049, so node (200, 100) lands at x = 0.5 + 100
// * 0.0049 = 0.99 and y = 0.5 - 50 * 0.0049 = 0.255.
std::vector<CityPos> ScaleTsplibToMap(const std::vector<TsplibCoord>& coords)
{
    std::vector<CityPos> cities(coords.size());
    if (coords.empty())
        return cities;
    double minX = coords[0].x, maxX = coords[0].x, minY = coords[0].y, maxY = coords[0].y;
    for (const TsplibCoord& c : coords) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    const double span = std::max(maxX - minX, maxY - minY);
    // A single node, or nodes all on one spot, have no extent; scale 0 avoids dividing by zero and
    // puts them at the centre.
    const double scale = span > 0.0 ? 0.98 / span : 0.0;
    const double midX = minX + (maxX - minX) / 2.0;
    const double midY = minY + (maxY - minY) / 2.0;
    for (std::size_t i = 0; i < coords.size(); ++i) {
        // Map rows grow downwards, TSPLIB's y grows north.
        cities[i].x = std::clamp(0.5 + (coords[i].x - midX) * scale, 0.01, 0.99);
        // The clamp catches rounding that would push an outermost node just past the margin.
        cities[i].y = std::clamp(0.5 - (coords[i].y - midY) * scale, 0.01, 0.99);
    }
    return cities;
}

// A city at (0.25, 0.1) becomes node (2500, 9000), since y is flipped back to point north. The
// cities are stored unrounded, so Describes holds for this same map, and the optimum stays unset.
TsplibInstance TsplibInstanceFromMap(const std::string& name, const std::vector<CityPos>& mapCities)
{
    TsplibInstance instance;
    instance.name = name;
    instance.metric = TsplibMetric::Euc2D;
    instance.cities = mapCities;
    instance.coords.reserve(mapCities.size());
    // Hundredths of a unit are a millionth of the map, what a map file keeps.
    for (const CityPos& c : mapCities)
        instance.coords.push_back({std::round(c.x * 1e6) / 100.0, std::round((1.0 - c.y) * 1e6) / 100.0});
    return instance;
}

bool ImportTsplibText(const std::string& problemText, const std::string* tourText,
                      const std::string* optimumTourText, TsplibImport& out, std::string& error)
{
    TsplibError why;
    // `why` is passed by reference, and the import has run as an argument before InWords reads it.
    return InWords(ImportLabelled(problemText, "instance", tourText, "tour", optimumTourText, out, why), why, error);
}

TsplibKind DetectTsplibFileKind(const std::string& path)
{
    // The header is all that tells; a map file is told by its first line.
    constexpr std::size_t kHead = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return TsplibKind::None;
    std::string head(kHead, '\0');
    in.read(head.data(), static_cast<std::streamsize>(kHead));
    // A file shorter than the buffer makes read() set the fail state, yet gcount() still tells how
    // many bytes arrived; cutting there removes the zero padding.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return DetectTsplibKind(head);
}

bool SplitTsplibSelection(const std::vector<std::string>& paths, std::string& tspPath, std::string& tourPath,
                          std::string& error)
{
    TsplibError why;
    return InWords(SplitTsplibSelection(paths, tspPath, tourPath, why), why, error);
}

// Sorting goes by content, so file extensions play no part. Both outputs are assigned only on
// success, and `tourPath` becomes empty when no tour was chosen, which the import takes as "no
// tour".
bool SplitTsplibSelection(const std::vector<std::string>& paths, std::string& tspPath, std::string& tourPath,
                          TsplibError& error)
{
    std::string tsp;
    std::string tour;
    for (const std::string& path : paths) {
        const TsplibKind kind = DetectTsplibFileKind(path);
        // None also picks the instance slot, but the test below returns before the slot is used.
        std::string& slot = kind == TsplibKind::Tour ? tour : tsp;
        if (kind == TsplibKind::None) {
            error = FileError(TsplibError::Kind::NotTsplib, path);
            return false;
        }
        // A filled slot means a second file of the same kind. The error names no file, because it
        // concerns the selection as a whole.
        if (!slot.empty()) {
            error = FileError(kind == TsplibKind::Tour ? TsplibError::Kind::OneTourOnly : TsplibError::Kind::OneInstanceOnly,
                              std::string());
            return false;
        }
        slot = path;
    }
    if (tsp.empty()) {
        error = FileError(TsplibError::Kind::NoInstance, std::string());
        return false;
    }
    tspPath = tsp;
    tourPath = tour;
    return true;
}

bool ImportTsplib(const std::string& tspPath, const std::string& tourPath, TsplibImport& out, std::string& error)
{
    TsplibError why;
    return InWords(ImportTsplib(tspPath, tourPath, out, why), why, error);
}

bool ImportTsplib(const std::string& tspPath, const std::string& tourPath, TsplibImport& out, TsplibError& error)
{
    std::string problemText;
    if (ReadWholeFile(tspPath, problemText, error) != ReadResult::Ok)
        return false;
    return ImportTsplibRead(tspPath, problemText, tourPath, out, error);
}

bool ImportTsplibRead(const std::string& tspPath, const std::string& problemText, const std::string& tourPath,
                      TsplibImport& out, std::string& error)
{
    TsplibError why;
    return InWords(ImportTsplibRead(tspPath, problemText, tourPath, out, why), why, error);
}

// `tspPath` is not opened here: it labels errors, leads to the optimum tour beside it and supplies
// a name when the instance has none.
bool ImportTsplibRead(const std::string& tspPath, const std::string& problemText, const std::string& tourPath,
                      TsplibImport& out, TsplibError& error)
{
    std::string tourText;
    // An empty path skips the read. A tour that was asked for but cannot be read ends the import,
    // unlike the optimum below.
    if (!tourPath.empty() && ReadWholeFile(tourPath, tourText, error) != ReadResult::Ok)
        return false;
    std::string optimumText;
    // A missing optimum file is an ordinary case, so its error lands here and the caller's stays
    // untouched.
    TsplibError ignored;
    // Standard input ("-") has no file beside it.
    const bool haveOptimum =
        tspPath != "-" && ReadWholeFile(TsplibOptimumTourPath(tspPath), optimumText, ignored) == ReadResult::Ok;
    // An absent tour must go in as a null pointer; a pointer to the empty text would be parsed as
    // a tour.
    if (!ImportLabelled(problemText, tspPath, tourPath.empty() ? nullptr : &tourText, tourPath,
                        haveOptimum ? &optimumText : nullptr, out, error))
        return false;
    // An unnamed instance read from "maps/a.tsp" is called "a".
    if (out.instance.name.empty())
        out.instance.name = BaseName(TsplibPrefixFromPath(tspPath));
    return true;
}

std::string TsplibOptimumTourPath(const std::string& tspPath)
{
    // The ending is matched in either case but the new one is lower case: "A.TSP" gives
    // "A.opt.tour".
    if (EndsWithNoCase(tspPath, ".tsp"))
        return tspPath.substr(0, tspPath.size() - 4) + ".opt.tour";
    return tspPath + ".opt.tour";
}

// Removes one ending at most, so "x.opt.tour" gives "x.opt". A file name that is nothing but the
// ending, as in "dir/.tsp", is kept whole, so the prefix never loses its file name.
std::string TsplibPrefixFromPath(const std::string& path)
{
    for (const char* tail : {".tsp", ".tour"}) {
        const std::string t(tail);
        if (EndsWithNoCase(path, t) && BaseName(path).size() > t.size())
            return path.substr(0, path.size() - t.size());
    }
    return path;
}

// Node ids are the index plus one, in index order, so reading the text back gives each node its
// old index. FormatTsplibNumber keeps the doubles exact, and with them the distances.
std::string FormatTsplibProblem(const TsplibInstance& instance)
{
    std::string text;
    // Only an estimate to save reallocations; longer text still fits, as the string grows.
    text.reserve(instance.coords.size() * 24 + 128);
    text += "NAME : " + instance.name + "\n";
    text += "TYPE : TSP\n";
    text += "DIMENSION : " + std::to_string(instance.coords.size()) + "\n";
    text += std::string("EDGE_WEIGHT_TYPE : ") + TsplibMetricName(instance.metric) + "\n";
    text += "NODE_COORD_SECTION\n";
    for (std::size_t i = 0; i < instance.coords.size(); ++i) {
        text += std::to_string(i + 1);
        text += ' ';
        text += FormatTsplibNumber(instance.coords[i].x);
        text += ' ';
        text += FormatTsplibNumber(instance.coords[i].y);
        text += '\n';
    }
    text += "EOF\n";
    return text;
}

// Indices {2, 0, 1} are written as 3, 1, 2, and -1 closes the section.
std::string FormatTsplibTour(const std::string& name, const std::vector<int32_t>& tour, std::optional<int64_t> length)
{
    std::string text;
    text.reserve(tour.size() * 6 + 128);
    text += "NAME : " + name + ".tour\n";
    text += "TYPE : TOUR\n";
    if (length)
        text += "COMMENT : length " + std::to_string(*length) + "\n";
    text += "DIMENSION : " + std::to_string(tour.size()) + "\n";
    text += "TOUR_SECTION\n";
    for (int32_t k : tour) {
        // Widened before adding one, so the largest int32_t cannot overflow.
        text += std::to_string(static_cast<long long>(k) + 1);
        text += '\n';
    }
    text += "-1\nEOF\n";
    return text;
}

bool ExportTsplib(const std::string& prefix, const TsplibInstance* imported, const std::vector<CityPos>& mapCities,
                  const std::vector<int32_t>& tour, std::string& error)
{
    TsplibError why;
    return InWords(ExportTsplib(prefix, imported, mapCities, tour, why), why, error);
}

bool ExportTsplib(const std::string& prefix, const TsplibInstance* imported, const std::vector<CityPos>& mapCities,
                  const std::vector<int32_t>& tour, TsplibError& error)
{
    // An empty map and a tour of the wrong size share one error.
    if (mapCities.empty() || tour.size() != mapCities.size()) {
        error = FileError(TsplibError::Kind::ExportNoCities, std::string());
        return false;
    }
    // Works on a copy, so filling in a missing name below does not change the caller's instance.
    TsplibInstance instance = (imported && imported->Describes(mapCities))
                                  ? *imported
                                  : TsplibInstanceFromMap(BaseName(prefix), mapCities);
    if (instance.name.empty())
        instance.name = BaseName(prefix);
    // Measuring also validates the tour, and it happens before the first write, so a bad tour
    // leaves existing files alone.
    const std::optional<int64_t> length = instance.Length(tour);
    if (!length) {
        error = FileError(TsplibError::Kind::ExportBadTour, std::string());
        return false;
    }
    const std::string tspPath = prefix + ".tsp";
    const std::string tourPath = prefix + ".tour";
    if (!WriteFileAtomically(tspPath, FormatTsplibProblem(instance))) {
        error = FileError(TsplibError::Kind::Unwritable, tspPath);
        return false;
    }
    if (!WriteFileAtomically(tourPath, FormatTsplibTour(instance.name, tour, length))) {
        error = FileError(TsplibError::Kind::Unwritable, tourPath);
        return false;
    }
    return true;
}

// Length 1050 against optimum 1000 gives 5.0, and 990 gives -1.0. An optimum of 0, as when all
// nodes coincide, gives 0 instead of a division by zero.
double TsplibGapPercent(int64_t length, int64_t optimum)
{
    if (optimum <= 0)
        return 0.0;
    return static_cast<double>(length - optimum) * 100.0 / static_cast<double>(optimum);
}

// A null instance, an edited map and an invalid tour all give an empty string, so the caller can
// append the result without testing it.
std::string TsplibStatusSuffix(const TsplibInstance* instance, const std::vector<CityPos>& mapCities,
                               const std::vector<int32_t>& tour)
{
    if (!instance || !instance->Describes(mapCities))
        return {};
    const std::optional<int64_t> length = instance->Length(tour);
    if (!length)
        return {};
    std::string text = " TSPLIB " + std::to_string(*length);
    if (instance->optimum) {
        const std::string gap = FormatPercent(TsplibGapPercent(*length, *instance->optimum));
        // A negative gap brings its own minus sign; the others get a plus.
        text += " / " + std::to_string(*instance->optimum) + " (" + (gap[0] == '-' ? "" : "+") + gap + "%)";
    }
    return text;
}

// Here the gap carries no plus sign, and the line has no line break at its end.
std::string FormatTsplibBatchLine(const TsplibInstance& instance, const std::vector<CityPos>& mapCities,
                                  const std::vector<int32_t>& tour)
{
    if (!instance.Describes(mapCities))
        return {};
    const std::optional<int64_t> length = instance.Length(tour);
    if (!length)
        return {};
    std::string line = "tsplib " + instance.name + " length " + std::to_string(*length);
    if (instance.optimum)
        line += " optimum " + std::to_string(*instance.optimum) + " gap " +
                FormatPercent(TsplibGapPercent(*length, *instance.optimum)) + "%";
    return line;
}
