/*
 * Checks how coordinate text becomes a map and how a tour over it is measured and written out as a
 * route. Parsing either fills a set whose names, original coordinates and scaled cities share one
 * index, or reports the kind and line of the first problem. The suffix and route functions take
 * that set together with a city list and use the file's coordinates only while the list is the
 * set's own. Most tests work on strings in memory; the last ones use scratch files for export,
 * reading back and recognition by content.
 */
#include "CoordinateFile.h"
#include "MapFile.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// An expected place in x, y order whatever order the columns have; the name is empty where the
// text gives none.
struct Place {
    std::string name;
    double x;
    double y;
};

struct GoodCase {
    const char* label;
    std::string text;
    bool lonLat;
    std::vector<Place> places;
};

TEST(CoordinateFile, ReadsEachLayoutDelimiterAndEncoding)
{
    // Columns are found by header name when there is one: under "id,lat,lng,name" the row
    // "7,10,20,p" gives x 20, y 10 and name p, and the id is ignored. Without a header, two fields
    // are x and y, and three are name, x and y.
    const GoodCase cases[] = {
        {"comma, no header", "1,2\n3.5,-4\n", false, {{"", 1, 2}, {"", 3.5, -4}}},
        {"semicolon, names", "a;1;2\nb;3;4\n", false, {{"a", 1, 2}, {"b", 3, 4}}},
        {"tab, CRLF", "1\t2\r\n3\t4\r\n", false, {{"", 1, 2}, {"", 3, 4}}},
        {"spaces in runs", "  1   2\n3 \t 4\n\n", false, {{"", 1, 2}, {"", 3, 4}}},
        {"header any case and order", "Y,Name,X\n2,a,1\n4,b,3\n", false, {{"a", 1, 2}, {"b", 3, 4}}},
        {"lon/lat header, extra column", "id,lat,lng,name\n7,10,20,p\n8,11,21,q\n", true,
         {{"p", 20, 10}, {"q", 21, 11}}},
        {"Longitude/Latitude words", "LATITUDE;LONGITUDE\n1;2\n3;4\n", true, {{"", 2, 1}, {"", 4, 3}}},
        {"quoted names with commas and quotes", "name,x,y\n\"Paris, FR\",1,2\n\"say \"\"hi\"\"\",3,4\n", false,
         {{"Paris, FR", 1, 2}, {"say \"hi\"", 3, 4}}},
        {"quoted name across lines", "\"a\nb\",1,2\nc,3,4\n", false, {{"a\nb", 1, 2}, {"c", 3, 4}}},
        {"byte-order mark", "\xEF\xBB\xBFname,x,y\n\xE5\x8C\x97\xE4\xBA\xAC,1,2\nb,3,4\n", false,
         {{"\xE5\x8C\x97\xE4\xBA\xAC", 1, 2}, {"b", 3, 4}}},
        // 北京 and 上海 in GBK come back as UTF-8.
        {"GBK names", "\xB1\xB1\xBE\xA9,1,2\n\xC9\xCF\xBA\xA3,3,4\n", false,
         {{"\xE5\x8C\x97\xE4\xBA\xAC", 1, 2}, {"\xE4\xB8\x8A\xE6\xB5\xB7", 3, 4}}},
        {"spaces around comma fields, plus sign", "1 , +2\n 3,4 \n", false, {{"", 1, 2}, {"", 3, 4}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.label);
        CoordinateSet set;
        CoordinateFileProblem problem;
        ASSERT_TRUE(ParseCoordinateText(c.text, set, problem)) << CoordinateProblemText(problem);
        EXPECT_EQ(set.lonLat, c.lonLat);
        // The lengths are asserted before the loop because it uses one index for the three lists.
        ASSERT_EQ(set.coords.size(), c.places.size());
        ASSERT_EQ(set.names.size(), c.places.size());
        ASSERT_EQ(set.cities.size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(set.names[i], c.places[i].name);
            // Compared exactly: the coordinates are kept as parsed, apart from the scaled city
            // positions.
            EXPECT_EQ(set.coords[i].x, c.places[i].x);
            EXPECT_EQ(set.coords[i].y, c.places[i].y);
        }
    }
}

// The line counts from 1, and 0 means that the problem lies in the file as a whole, such as too
// few places.
struct BadCase {
    const char* label;
    std::string text;
    CoordinateFileProblem::Kind kind;
    long long line;
    const char* message;
};

TEST(CoordinateFile, RefusesTheWholeFileAtItsFirstBadRow)
{
    using K = CoordinateFileProblem::Kind;
    const BadCase cases[] = {
        {"missing field", "x,y\n1,2\n3\n5,6\n", K::MissingField, 3, "line 3: missing field"},
        {"empty field", "1,2\n3,\n", K::MissingField, 2, "line 2: missing field"},
        {"extra field without header", "1,2\n3,4,5\n", K::ExtraField, 2, "line 2: too many fields"},
        {"number that does not parse", "a,1,2\nb,3,4x\n", K::BadNumber, 2, "line 2: not a number"},
        {"decimal comma", "1;2\n3,5;4\n", K::BadNumber, 2, "line 2: not a number"},
        {"NaN", "1,2\n\n nan,4\n", K::NotFinite, 3, "line 3: NaN or infinity"},
        {"infinity", "1,2\n3,-inf\n", K::NotFinite, 2, "line 2: NaN or infinity"},
        {"overflow", "1,2\n3,1e999\n", K::OutOfRange, 2, "line 2: coordinate out of range"},
        {"latitude past the pole", "lat,lon\n10,10\n91,10\n", K::OutOfRange, 3, "line 3: coordinate out of range"},
        {"header without a pair", "x,lat\n1,2\n", K::Header, 1, "line 1: the header names no x/y or lon/lat columns"},
        {"unending quote", "a,1,2\n\"b,3,4\n", K::Quote, 2, "line 2: a quoted field does not end"},
        {"every point the same", "p,1,2\nq,1,2\nr,1,2\n", K::AllSame, 0, "every place is at the same point"},
        {"a single place", "x,y\n1,2\n", K::TooFew, 0, "fewer than two places"},
        {"neither UTF-8 nor GBK", "a,1,2\nb\xFF,3,4\n", K::Encoding, 2, "line 2: neither UTF-8 nor GBK text"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        CoordinateSet set;
        // Filled beforehand to show that a refused text leaves the caller's set untouched.
        set.names = {"kept"};
        CoordinateFileProblem problem;
        EXPECT_FALSE(ParseCoordinateText(c.text, set, problem));
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_EQ(CoordinateProblemText(problem), c.message);
        EXPECT_EQ(set.names, std::vector<std::string>{"kept"});
    }
}

TEST(CoordinateFile, RefusesMorePlacesThanAMapHolds)
{
    std::string text;
    // The loop includes the limit itself and so writes one row too many. There is no header, so
    // that row's number is also the line reported.
    for (std::size_t i = 0; i <= kTsplibMaxNodes; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
    CoordinateSet set;
    CoordinateFileProblem problem;
    EXPECT_FALSE(ParseCoordinateText(text, set, problem));
    EXPECT_EQ(problem.kind, CoordinateFileProblem::Kind::TooMany);
    EXPECT_EQ(problem.line, static_cast<long long>(kTsplibMaxNodes) + 1);
}

TEST(CoordinateFile, OneDegreeOfLatitudeIsAbout111Kilometres)
{
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("lon,lat\n116.4,39.5\n116.4,40.5\n", set, problem));
    // There and back.
    EXPECT_NEAR(*set.Length({0, 1}), 2 * 111.2, 0.1);
    // A tour is closed, so two cities count their distance twice: 2 times 111.195 is 222.39,
    // printed with two decimals for kilometres.
    EXPECT_EQ(CoordinateStatusSuffix(&set, set.cities, {0, 1}), " CSV 222.39 km");
}

TEST(CoordinateFile, LongitudeShrinksWithTheMeanLatitude)
{
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("lat,lon\n60,10\n60,12\n", set, problem));
    // At 60 degrees north a degree of longitude is half a degree of latitude.
    EXPECT_NEAR(*set.Length({1, 0}), 2 * 111.195, 0.01);
}

TEST(CoordinateFile, ScalesWithOneFactorNorthUp)
{
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("x,y\n0,0\n100,50\n", set, problem));
    ASSERT_EQ(set.cities.size(), 2u);
    // The wider axis fills 0.01..0.99; the other keeps the same scale.
    EXPECT_NEAR(set.cities[0].x, 0.01, 1e-12);
    EXPECT_NEAR(set.cities[1].x, 0.99, 1e-12);
    // A width of 100 fills 0.98, a factor of 0.0098, so a height of 50 becomes 0.49. The sign is
    // negative because y grows upwards in the file and downwards on the map.
    EXPECT_NEAR(set.cities[1].y - set.cities[0].y, -0.49, 1e-12);
    EXPECT_LT(set.cities[1].y, set.cities[0].y);
    // The length uses the file's own units and not map fractions: the root of 100² + 50² is
    // 111.8034, and twice that is 223.6068. No unit follows, since the header said x and y.
    EXPECT_EQ(CoordinateStatusSuffix(&set, set.cities, {0, 1}), " CSV 223.6068");
}

TEST(CoordinateFile, SpeaksOnlyWhileTheMapIsItsPlaces)
{
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("0,0\n3,4\n", set, problem));
    // A copy with one city shifted stands for a map edited after the import.
    std::vector<CityPos> moved = set.cities;
    moved[1].x -= 0.1;
    // The sides 3 and 4 give a distance of 5, there and back 10.
    EXPECT_EQ(CoordinateStatusSuffix(&set, set.cities, {1, 0}), " CSV 10");
    EXPECT_EQ(CoordinateStatusSuffix(&set, moved, {1, 0}), "");
    EXPECT_EQ(CoordinateStatusSuffix(nullptr, set.cities, {1, 0}), "");
    // A drawn map's route is in map fractions, without names.
    const std::vector<CityPos> drawn = {{0.25, 0.5}, {0.75, 0.125}};
    // A set is passed, yet its names and coordinates are left out because the cities differ from
    // its own. The tour 1, 0 is again written from city 0.
    EXPECT_EQ(FormatRouteCsv(&set, drawn, {1, 0}), "order,index,name,x,y\n1,0,,0.25,0.5\n2,1,,0.75,0.125\n");
}

TEST(CoordinateFile, RouteGivesThePlacesBackAsGivenInTourOrder)
{
    const std::string text = "name;lat;lon\n"
                             "\"Home, sweet\";48.8566;2.3522\n"
                             "Gare;48.8443;2.3744\n"
                             "\"Quote \"\"Q\"\"\";48.8606;2.3376\n"
                             "Tour;48.8584;2.2945\n"
                             "\"\tTab \";48.85;2.3\n";
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText(text, set, problem));
    const std::vector<int32_t> tour = {2, 4, 3, 0, 1};
    const std::string route = FormatRouteCsv(&set, set.cities, tour);
    // Starting at city 0, the tour 2, 4, 3, 0, 1 reads 0, 1, 2, 4, 3. Names holding a comma, a
    // quote or outer blanks are put in quotes, and inner quotes are doubled, so that the text can
    // be parsed again.
    EXPECT_EQ(route, "order,index,name,x,y\n"
                     "1,0,\"Home, sweet\",2.3522,48.8566\n"
                     "2,1,Gare,2.3744,48.8443\n"
                     "3,2,\"Quote \"\"Q\"\"\",2.3376,48.8606\n"
                     "4,4,\"\tTab \",2.3,48.85\n"
                     "5,3,Tour,2.2945,48.8584\n");

    // Read back as a coordinate file, the route is the same places in tour
    // order, blanks around a name included.
    CoordinateSet again;
    ASSERT_TRUE(ParseCoordinateText(route, again, problem)) << CoordinateProblemText(problem);
    // The route's header says x and y, so the values come back as plain coordinates even though
    // they were degrees.
    EXPECT_FALSE(again.lonLat);
    ASSERT_EQ(again.coords.size(), tour.size());
    for (std::size_t k = 0; k < tour.size(); ++k) {
        // City 0 stands at position 3 of the tour, so row k of the route is the entry at k + 3,
        // wrapped at 5: row 0 is city 0 and row 2 is tour[0], city 2.
        const std::size_t city = static_cast<std::size_t>(tour[(k + 3) % tour.size()]);
        EXPECT_EQ(again.names[k], set.names[city]);
        EXPECT_EQ(again.coords[k].x, set.coords[city].x);
        EXPECT_EQ(again.coords[k].y, set.coords[city].y);
    }
}

TEST(CoordinateFile, ExportWritesTheRouteAndSaysWhyItCannot)
{
    const std::string dir = scratch::Dir("coordinates").string();
    CoordinateSet set;
    CoordinateFileProblem problem;
    ASSERT_TRUE(ParseCoordinateText("a,1,2\nb,3,4\nc,5,7\n", set, problem));
    std::string error;
    const std::string path = dir + "/route.csv";
    ASSERT_TRUE(ExportRoute(path, &set, set.cities, {1, 2, 0}, error)) << error;
    CoordinateSet written;
    ASSERT_TRUE(ReadCoordinateFile(path, written, problem));
    // The tour 1, 2, 0 starts at city 0 when written, which restores the order a, b, c.
    EXPECT_EQ(written.names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(ExportRoute(dir + "/missing/route.csv", &set, set.cities, {1, 2, 0}, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // The path was writable a moment ago, so this refusal is due to the tour, which visits city 1
    // twice and leaves out city 2.
    EXPECT_FALSE(ExportRoute(path, &set, set.cities, {1, 1, 0}, error));
}

TEST(CoordinateFile, IsToldFromMapFilesAndOtherTextByContent)
{
    // A byte-order mark or empty lines at the start do not hide a coordinate layout. Three numbers
    // separated by commas are read as a map file's row, whereas a word followed by two numbers is
    // a named place.
    const std::pair<std::string, bool> cases[] = {
        {"x,y\n1,2\n", true},
        {"\xEF\xBB\xBFName;Lat;Lon\n", true},
        {"1.5 2.5\n3 4\n", true},
        {"Paris,2.35,48.85\n", true},
        {"\n\n1\t2\n", true},
        {"0.500000, 0.250000, 0\n0.1, 0.2, 1\n", false},  // a map file
        {"0.5, 0.25, 7\n", false},                          // a map file with a bad tour entry
        {"NAME : a\nTYPE : TSP\n", false},
        {"hello world\n", false},
        {"", false},
        {"1,2,3,4\n", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LooksLikeCoordinateText(text), expected) << text;

    // Three numbers a row are places with numbers for names, unless the file
    // is named as a map file: then it is a broken one.
    const auto dir = scratch::Dir("coordinates");
    const std::string places = "0.1 0.2 0\n0.5 0.5 1\n";
    EXPECT_TRUE(LooksLikeCoordinateFile(scratch::WriteText(dir, "places.txt", places)));
    // The content is the same as in the accepted file, so the name alone decides, and upper case
    // in the extension makes no difference.
    EXPECT_FALSE(LooksLikeCoordinateFile(scratch::WriteText(dir, "broken.MAP", places)));
    // A file that cannot be read counts as not being coordinates.
    EXPECT_FALSE(LooksLikeCoordinateFile((dir / "missing.csv").string()));
}

}  // namespace
