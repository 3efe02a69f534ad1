#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading TSPLIB text: symmetric problems with node coordinates, and tours.
// The readers never throw; they refuse malformed or unsupported input with a
// message for the user.

// How an instance rounds its Euclidean distances.
enum class TsplibMetric { Euc2D, Ceil2D, Att };

// "EUC_2D", "CEIL_2D" or "ATT".
const char* TsplibMetricName(TsplibMetric metric);

// A node's coordinates in the instance's own units.
struct TsplibCoord {
    double x = 0.0;
    double y = 0.0;
};

// The files this program reads are never larger than this; the limit keeps a
// hostile DIMENSION or node id from asking for absurd memory.
constexpr std::size_t kTsplibMaxNodes = 100000;

// Coordinates beyond this magnitude are refused, so every distance and every
// tour length stays exact in 64-bit integers.
constexpr double kTsplibMaxCoordinate = 1e12;

struct TsplibProblem {
    std::string name;
    TsplibMetric metric = TsplibMetric::Euc2D;
    // Node id k is coords[k - 1].
    std::vector<TsplibCoord> coords;
    // Node indices (0-based) in the order the file lists them.
    std::vector<int32_t> fileOrder;
};

struct TsplibTour {
    std::string name;
    // 0-based node indices in visiting order.
    std::vector<int32_t> nodes;
};

enum class TsplibKind { None, Problem, Tour };

// Why TSPLIB input or an export was refused: what went wrong, where, and
// the values its words need, so that each language can word it.
struct TsplibError {
    enum class Kind {
        None,
        // Instances.
        BadNodeLine, CoordinateOutOfRange, MoreNodesThanDimension, BadHeaderLine, MissingColon, BadDimension,
        DimensionTooLarge, DimensionTwice, TourFileGiven, TourTypeGiven, UnsupportedSection, SectionTwice,
        UnsupportedType, UnsupportedMetric, UnsupportedCoordType, NoMetric, NoCoordSection, NoNodes,
        DimensionMismatch, NodeIdOutside, NodeListedTwice,
        // Tours.
        BadTourEntry, TourNodeOutOfRange, ProblemGiven, UnsupportedTourSection, NotATour, NoTourSection,
        NoTourNodes, TourDimensionMismatch, TourLengthMismatch, TourNodeOutside, TourNodeTwice,
        // Files.
        Unreadable, NotTsplib, OneTourOnly, OneInstanceOnly, NoInstance, ExportNoCities, ExportBadTour, Unwritable,
    };
    Kind kind = Kind::None;
    std::string file;  // the file it concerns; empty for none
    int line = 0;      // counted from 1; 0 for none
    std::vector<std::string> values;
};

// The English words, "FILE: line N: what", as the batch mode prints them.
std::string TsplibErrorText(const TsplibError& error);

// What a text looks like from its first header line and its TYPE: a map
// file or anything else that does not start with a TSPLIB keyword is None.
TsplibKind DetectTsplibKind(const std::string& text);

// A symmetric TSP with NODE_COORD_SECTION and EUC_2D, CEIL_2D or ATT.
bool ParseTsplibProblem(const std::string& text, TsplibProblem& out, std::string& error);
bool ParseTsplibProblem(const std::string& text, TsplibProblem& out, TsplibError& error);

// A TOUR_SECTION; the first tour of the section is taken.
bool ParseTsplibTour(const std::string& text, TsplibTour& out, std::string& error);
bool ParseTsplibTour(const std::string& text, TsplibTour& out, TsplibError& error);

// True when `nodes` visits each of 0..n-1 exactly once.
bool CheckTsplibTour(const std::vector<int32_t>& nodes, std::size_t n, std::string& error);
bool CheckTsplibTour(const std::vector<int32_t>& nodes, std::size_t n, TsplibError& error);

// The instance's own distance, rounded as its metric says.
int64_t TsplibDistance(TsplibMetric metric, const TsplibCoord& a, const TsplibCoord& b);

// The same for a metric fixed at compile time, for loops that must not
// branch on it.
template <TsplibMetric M>
inline int64_t TsplibDistanceAs(const TsplibCoord& a, const TsplibCoord& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    if constexpr (M == TsplibMetric::Ceil2D) {
        return static_cast<int64_t>(std::ceil(std::sqrt(dx * dx + dy * dy)));
    } else if constexpr (M == TsplibMetric::Att) {
        // Pseudo-Euclidean: rounded, then raised by one if rounding went down.
        const double r = std::sqrt((dx * dx + dy * dy) / 10.0);
        const int64_t t = static_cast<int64_t>(r + 0.5);
        return static_cast<double>(t) < r ? t + 1 : t;
    } else {
        return static_cast<int64_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
    }
}

// Length of the closed tour; `tour` must hold valid indices into `coords`.
int64_t TsplibTourLength(TsplibMetric metric, const std::vector<TsplibCoord>& coords,
                         const std::vector<int32_t>& tour);

// Shortest text that reads back as the same double, locale-free.
std::string FormatTsplibNumber(double value);
