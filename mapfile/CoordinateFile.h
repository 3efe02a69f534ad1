#pragma once
#include "Tsplib.h"
#include "CityTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Places from a spreadsheet or a GPS export: delimited text with x/y or
// longitude/latitude columns and perhaps a name. Plain C++, no Qt.

// Why a coordinate file was refused; `line` counts from 1, 0 when the whole
// file is at fault.
struct CoordinateFileProblem {
    enum class Kind {
        None,
        Unreadable,    // the file could not be read, or is too large
        Encoding,      // neither UTF-8 nor GBK text
        Header,        // a header without x/y or lon/lat columns
        MissingField,  // the row lacks a column (or has too few fields)
        ExtraField,    // a headerless row with more fields than the first, or over 3
        Quote,         // a quoted field that never ends
        BadNumber,     // a coordinate that does not parse as a number
        NotFinite,     // NaN or infinity
        OutOfRange,    // beyond the world (latitude, longitude) or too large
        TooFew,        // fewer than two places
        TooMany,       // more places than a map holds
        AllSame,       // every place at the same point
    };
    Kind kind = Kind::None;
    long long line = 0;
};

// "line 4: missing field", in English, for the batch mode.
std::string CoordinateProblemText(const CoordinateFileProblem& problem);

// The places of a coordinate file as the map shows them. City i of the map
// is row i of the file. Kept beside the solver while the map is unchanged.
struct CoordinateSet {
    // True for longitude/latitude: x is the longitude, y the latitude, in
    // degrees; lengths are in kilometres.
    bool lonLat = false;
    std::vector<std::string> names;  // UTF-8, empty where the file has none
    std::vector<TsplibCoord> coords; // as given
    std::vector<CityPos> cities;     // scaled into the map

    bool Describes(const std::vector<CityPos>& mapCities) const;
    // The closed tour's length in the file's own units (kilometres for
    // longitude/latitude); none when `tour` is not a tour of the places.
    std::optional<double> Length(const std::vector<int32_t>& tour) const;
};

// Parses the text of a coordinate file; refuses the whole text at its first
// bad row.
bool ParseCoordinateText(const std::string& text, CoordinateSet& out, CoordinateFileProblem& problem);
bool ReadCoordinateFile(const std::string& path, CoordinateSet& out, CoordinateFileProblem& problem);

// Whether `text` (the start of a file is enough) is meant as a coordinate
// file: its first row is a recognised header, or two or three fields ending
// in two numbers, and is not a map-file line ("x, y, t" with a whole t).
bool LooksLikeCoordinateText(const std::string& text);
// The same for a file; a name ending in ".map" is always a map file.
bool LooksLikeCoordinateFile(const std::string& path);

// Plane kilometres of longitude/latitude degrees, equirectangular about the
// mean latitude: right for a city-sized area, not across the globe.
std::vector<TsplibCoord> ProjectLonLat(const std::vector<TsplibCoord>& lonLat);

// The route as CSV: "order,index,name,x,y", from city 0 in visiting order,
// order counted from 1. The places' own coordinates while `imported`
// describes the map, else the map's fractions without names.
std::string FormatRouteCsv(const CoordinateSet* imported, const std::vector<CityPos>& mapCities,
                           const std::vector<int32_t>& tour);
// Writes FormatRouteCsv atomically; on failure `error` says why.
bool ExportRoute(const std::string& path, const CoordinateSet* imported, const std::vector<CityPos>& mapCities,
                 const std::vector<int32_t>& tour, std::string& error);

// For the status strip: " CSV 12.34 km" (longitude/latitude) or " CSV 812.5",
// or "" when there is no set or the map is no longer its places.
std::string CoordinateStatusSuffix(const CoordinateSet* set, const std::vector<CityPos>& mapCities,
                                   const std::vector<int32_t>& tour);
