#pragma once
#include "Tsplib.h"
#include "CityTypes.h"

#include <optional>
#include <string>
#include <vector>

// A TSPLIB instance as the map shows it: the instance's own coordinates and
// rounding, the known optimum, and the map cities it was scaled to. City i
// of the map is node i + 1 of the instance. Owned next to the solver by
// whoever imported it; the solver itself knows nothing of TSPLIB.
struct TsplibInstance {
    std::string name;
    TsplibMetric metric = TsplibMetric::Euc2D;
    std::vector<TsplibCoord> coords;
    std::optional<int64_t> optimum;
    std::vector<CityPos> cities;

    // True while the map still holds exactly the imported cities; an edit of
    // the map (add, move, delete, another file) makes it false.
    bool Describes(const std::vector<CityPos>& mapCities) const;
    // Length of a map tour in the instance's own units; none when the tour
    // is not a permutation of the instance's nodes.
    std::optional<int64_t> Length(const std::vector<int32_t>& tour) const;
};

// One scale factor for both axes into 0.01..0.99, centred, north up.
std::vector<CityPos> ScaleTsplibToMap(const std::vector<TsplibCoord>& coords);

// A plain map as an instance: coordinates times 10000, north up, EUC_2D.
TsplibInstance TsplibInstanceFromMap(const std::string& name, const std::vector<CityPos>& mapCities);

struct TsplibImport {
    TsplibInstance instance;
    std::vector<int32_t> tour;
};

// Parses an instance and, when `tourText` is given, the starting tour (else
// the file order). `optimumTourText`, when given and valid, sets the
// optimum; a broken one is ignored, as the optimum is only a reference.
bool ImportTsplibText(const std::string& problemText, const std::string* tourText,
                      const std::string* optimumTourText, TsplibImport& out, std::string& error);

// What the file at `path` holds, told by content; None when it cannot be read.
TsplibKind DetectTsplibFileKind(const std::string& path);

// Sorts the files chosen in one open dialog by content: exactly one instance
// and at most one tour, in any order.
bool SplitTsplibSelection(const std::vector<std::string>& paths, std::string& tspPath, std::string& tourPath,
                          std::string& error);
bool SplitTsplibSelection(const std::vector<std::string>& paths, std::string& tspPath, std::string& tourPath,
                          TsplibError& error);

// Reads `tspPath`, and `tourPath` unless empty; the optimum comes from
// TsplibOptimumTourPath(tspPath) when that file exists.
bool ImportTsplib(const std::string& tspPath, const std::string& tourPath, TsplibImport& out, std::string& error);
bool ImportTsplib(const std::string& tspPath, const std::string& tourPath, TsplibImport& out, TsplibError& error);

// ImportTsplib for an instance already read from `tspPath`, so that a pipe
// is read once.
bool ImportTsplibRead(const std::string& tspPath, const std::string& problemText, const std::string& tourPath,
                      TsplibImport& out, std::string& error);
bool ImportTsplibRead(const std::string& tspPath, const std::string& problemText, const std::string& tourPath,
                      TsplibImport& out, TsplibError& error);

// "a/b.tsp" -> "a/b.opt.tour"; a name without ".tsp" gets ".opt.tour" added.
std::string TsplibOptimumTourPath(const std::string& tspPath);

// The export prefix for a chosen file: "x.tsp" and "x.tour" both give "x".
std::string TsplibPrefixFromPath(const std::string& path);

std::string FormatTsplibProblem(const TsplibInstance& instance);
// A tour file; `length`, when known, goes into its COMMENT.
std::string FormatTsplibTour(const std::string& name, const std::vector<int32_t>& tour,
                             std::optional<int64_t> length);

// Writes PREFIX.tsp and PREFIX.tour. The cities are the imported instance's
// when `imported` still describes the map, else the map's own (see
// TsplibInstanceFromMap). `tour` is the map's best tour.
bool ExportTsplib(const std::string& prefix, const TsplibInstance* imported, const std::vector<CityPos>& mapCities,
                  const std::vector<int32_t>& tour, std::string& error);
bool ExportTsplib(const std::string& prefix, const TsplibInstance* imported, const std::vector<CityPos>& mapCities,
                  const std::vector<int32_t>& tour, TsplibError& error);

// Gap of `length` above `optimum` in percent.
double TsplibGapPercent(int64_t length, int64_t optimum);

// For the status strip: " TSPLIB 7598 / 7542 (+0.74%)", or " TSPLIB 7598"
// without a known optimum, or "" when there is no instance or the map is no
// longer the imported one. Append it to the status text as it is.
std::string TsplibStatusSuffix(const TsplibInstance* instance, const std::vector<CityPos>& mapCities,
                               const std::vector<int32_t>& tour);

// The batch mode's second line: "tsplib NAME length L optimum O gap G%", or
// "tsplib NAME length L" without a known optimum; empty when the map is no
// longer the instance.
std::string FormatTsplibBatchLine(const TsplibInstance& instance, const std::vector<CityPos>& mapCities,
                                  const std::vector<int32_t>& tour);
