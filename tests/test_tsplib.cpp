/*
 * Tests the whole path of a TSPLIB instance: telling the kind of a text, parsing problem and tour,
 * scaling the nodes onto the map, measuring in the file's own metric, exporting and reading back.
 * An import yields an instance, with its original coordinates and the scaled cities, and a tour of
 * zero-based indexes. The instance stays separate from the live map, so the status texts first
 * check that it still describes the cities they are given. Refusals are checked by a piece of the
 * message or by the structured TsplibError.
 */
#include "Tsplib.h"
#include "TsplibInstance.h"
#include "TourSolver.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>

namespace {

// The macro has to be a string literal supplied by the build, naming the folder that holds the
// shipped instances.
const std::string kData = std::string(TAVRIO_TEST_DATA) + "/tsplib/";

std::filesystem::path TempDir() { return scratch::Dir("tsplib"); }

std::string WriteText(const std::string& name, const std::string& text)
{
    return scratch::WriteText(TempDir(), name, text);
}

// What is known of an instance beforehand. hasOptTour says whether a .opt.tour file lies beside
// the .tsp, without which an import cannot tell the optimum.
struct Published {
    const char* name;
    std::size_t n;
    int64_t optimum;
    bool hasOptTour;
};

// Published optima of the shipped instances; rat783 comes without a tour.
const Published kInstances[] = {
    {"eil51", 51, 426, true},       {"berlin52", 52, 7542, true}, {"eil76", 76, 538, true},
    {"kroA100", 100, 21282, true},  {"ch150", 150, 6528, true},   {"a280", 280, 2579, true},
    {"pcb442", 442, 50778, true},   {"rat783", 783, 8806, false}, {"pr1002", 1002, 259045, true},
};

// The tour that visits the cities in index order. It is what an import without a tour yields when
// the file lists its nodes by ascending id.
std::vector<int32_t> Identity(std::size_t n)
{
    std::vector<int32_t> t(n);
    std::iota(t.begin(), t.end(), 0);
    return t;
}

// Legs of 10 along x and 5 along y, unequal so that a stretched or flipped scaling shows.
const char* kTriangle =
    "NAME : tri\nTYPE : TSP\nDIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n"
    "1 0 0\n2 10 0\n3 0 5\nEOF\n";

}  // namespace

TEST(Tsplib, EveryShippedInstanceImports)
{
    for (const Published& p : kInstances) {
        SCOPED_TRACE(p.name);
        TsplibImport im;
        std::string error;
        // The empty tour path asks for no tour, yet the optimum is still taken from the .opt.tour
        // file beside the instance, as the check of optimum below shows.
        ASSERT_TRUE(ImportTsplib(kData + p.name + ".tsp", "", im, error)) << error;
        EXPECT_EQ(im.instance.name, p.name);
        EXPECT_EQ(im.instance.metric, TsplibMetric::Euc2D);
        ASSERT_EQ(im.instance.coords.size(), p.n);
        ASSERT_EQ(im.instance.cities.size(), p.n);
        EXPECT_EQ(im.tour, Identity(p.n));
        EXPECT_EQ(im.instance.optimum.has_value(), p.hasOptTour);
        // Start values at the far ends, so the first city already pulls both towards the real
        // extremes.
        double lo = 1.0, hi = 0.0;
        for (const CityPos& c : im.instance.cities) {
            EXPECT_TRUE(c.x >= 0.01 && c.x <= 0.99 && c.y >= 0.01 && c.y <= 0.99);
            lo = std::min({lo, c.x, c.y});
            hi = std::max({hi, c.x, c.y});
        }
        // The wider axis fills the range.
        EXPECT_NEAR(lo, 0.01, 1e-12);
        EXPECT_NEAR(hi, 0.99, 1e-12);
    }
}

TEST(Tsplib, EveryOptimalTourMeasuresItsPublishedOptimum)
{
    for (const Published& p : kInstances) {
        if (!p.hasOptTour)
            continue;
        SCOPED_TRACE(p.name);
        TsplibImport im;
        std::string error;
        const std::string tsp = kData + p.name + ".tsp";
        // The optimal tour is passed explicitly here, so the length of the imported tour and the
        // optimum must both come out as the published number.
        ASSERT_TRUE(ImportTsplib(tsp, TsplibOptimumTourPath(tsp), im, error)) << error;
        ASSERT_TRUE(im.instance.optimum.has_value());
        EXPECT_EQ(*im.instance.optimum, p.optimum);
        EXPECT_EQ(im.instance.Length(im.tour), p.optimum);
        EXPECT_EQ(TsplibStatusSuffix(&im.instance, im.instance.cities, im.tour),
                  " TSPLIB " + std::to_string(p.optimum) + " / " + std::to_string(p.optimum) + " (+0.00%)");
    }
}

TEST(Tsplib, ExportThenImportGivesTheSameCitiesAndTour)
{
    for (const Published& p : kInstances) {
        SCOPED_TRACE(p.name);
        TsplibImport im;
        std::string error;
        ASSERT_TRUE(ImportTsplib(kData + p.name + ".tsp", "", im, error)) << error;
        std::vector<int32_t> tour = im.tour;
        // Reversing all but the first stop and then rotating by a third gives a tour with another
        // direction and another start. For 51 nodes it begins at index 34. A reader or writer that
        // normalised either would be caught by the exact comparison.
        std::reverse(tour.begin() + 1, tour.end());
        std::rotate(tour.begin(), tour.begin() + static_cast<std::ptrdiff_t>(p.n / 3), tour.end());

        // A path without extension: the export adds .tsp and .tour to it.
        const std::string prefix = (TempDir() / (std::string("out-") + p.name)).string();
        ASSERT_TRUE(ExportTsplib(prefix, &im.instance, im.instance.cities, tour, error)) << error;
        TsplibImport back;
        ASSERT_TRUE(ImportTsplib(prefix + ".tsp", prefix + ".tour", back, error)) << error;
        EXPECT_EQ(back.instance.name, p.name);
        EXPECT_EQ(back.tour, tour);
        ASSERT_EQ(back.instance.coords.size(), p.n);
        for (std::size_t i = 0; i < p.n; ++i) {
            // Compared exactly, so the coordinates have to be written with enough digits to read
            // back as the same doubles.
            EXPECT_EQ(back.instance.coords[i].x, im.instance.coords[i].x);
            EXPECT_EQ(back.instance.coords[i].y, im.instance.coords[i].y);
        }
        // The cities scaled from the exported file still match those of the first import, so the
        // copy would be accepted as describing the same map.
        EXPECT_TRUE(back.instance.Describes(im.instance.cities));
        EXPECT_EQ(back.instance.Length(tour), im.instance.Length(tour));
    }
}

TEST(Tsplib, ExportOfAPlainMapIsItsCoordinatesTimesTenThousandNorthUp)
{
    const std::vector<CityPos> map = {{0.01, 0.5}, {0.99, 0.5}, {0.5, 0.01}, {0.5, 0.99}, {0.25, 0.75}};
    const std::vector<int32_t> tour = {2, 0, 4, 3, 1};
    const std::string prefix = (TempDir() / "plain").string();
    std::string error;
    // A null instance means the map has no TSPLIB origin; the coordinates are then made from the
    // map itself, and the name from the last part of the prefix.
    ASSERT_TRUE(ExportTsplib(prefix, nullptr, map, tour, error)) << error;

    TsplibImport back;
    ASSERT_TRUE(ImportTsplib(prefix + ".tsp", prefix + ".tour", back, error)) << error;
    EXPECT_EQ(back.instance.name, "plain");
    EXPECT_EQ(back.instance.metric, TsplibMetric::Euc2D);
    EXPECT_EQ(back.tour, tour);
    EXPECT_EQ(back.instance.coords[4].x, 2500.0);
    // The y axis is turned over on the way out: 0.75 on the map, counted downwards, becomes (1 -
    // 0.75) x 10000 = 2500.
    EXPECT_EQ(back.instance.coords[4].y, 2500.0);
    // This map already spans 0.01..0.99 around the centre, so it comes back
    // where it was, the right way up.
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_NEAR(back.instance.cities[i].x, map[i].x, 1e-12);
        EXPECT_NEAR(back.instance.cities[i].y, map[i].y, 1e-12);
    }
}

TEST(Tsplib, ExportOfAnEditedInstanceUsesTheMapNotTheStaleInstance)
{
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplibText(kTriangle, nullptr, nullptr, im, error)) << error;
    std::vector<CityPos> edited = im.instance.cities;
    // Moves the second city from 0.99 to 0.5, after which the instance no longer describes the
    // map.
    edited[1].x = 0.5;
    const std::string prefix = (TempDir() / "edited").string();
    ASSERT_TRUE(ExportTsplib(prefix, &im.instance, edited, im.tour, error)) << error;
    TsplibProblem back;
    std::ifstream in(prefix + ".tsp");
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ParseTsplibProblem(text, back, error)) << error;
    // 0.5 x 10000 from the edited map; the stale instance would have given its own 10.
    EXPECT_EQ(back.coords[1].x, 5000.0);
}

TEST(Tsplib, ScalingKeepsTheShapeAndPutsNorthUp)
{
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplibText(kTriangle, nullptr, nullptr, im, error)) << error;
    const auto& c = im.instance.cities;
    // x spans 10, y spans 5: one factor 0.098, the short axis centred.
    EXPECT_NEAR(c[0].x, 0.01, 1e-12);
    EXPECT_NEAR(c[1].x, 0.99, 1e-12);
    // The short axis covers 5 x 0.098 = 0.49, half of it on either side of 0.5: 0.745 and 0.255.
    // Node y 0 gets the larger value because the map's y grows downwards.
    EXPECT_NEAR(c[0].y, 0.745, 1e-12);
    EXPECT_NEAR(c[2].y, 0.255, 1e-12);
    // One factor for both axes keeps the ratio of the legs, 10 to 5.
    EXPECT_NEAR(CityDistance(c[0], c[1]) / CityDistance(c[0], c[2]), 2.0, 1e-12);
}

TEST(Tsplib, AllNodesOnOnePointSitInTheMiddle)
{
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplibText("TYPE: TSP\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 7 7\n2 7 7\n", nullptr,
                                 nullptr, im, error))
        << error;
    // Both spans are zero, so there is no factor to divide out and the nodes go to the centre of
    // the map.
    for (const CityPos& c : im.instance.cities) {
        EXPECT_EQ(c.x, 0.5);
        EXPECT_EQ(c.y, 0.5);
    }
}

TEST(Tsplib, DistancesFollowEachTypesRounding)
{
    struct Case {
        TsplibMetric metric;
        TsplibCoord b;
        int64_t expected;
    } cases[] = {
        {TsplibMetric::Euc2D, {3, 4.4}, 5},    // 5.43
        {TsplibMetric::Euc2D, {0, 2.5}, 3},    // a half rounds up
        {TsplibMetric::Ceil2D, {3, 4}, 5},     // exact stays
        {TsplibMetric::Ceil2D, {3, 4.01}, 6},  // anything above goes up
        {TsplibMetric::Att, {10, 0}, 4},       // sqrt(10) = 3.16: rounded down, so one more
        {TsplibMetric::Att, {30, 40}, 16},     // sqrt(250) = 15.81: rounded up, kept
        {TsplibMetric::Att, {10, 30}, 10},     // exactly 10
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(TsplibMetricName(k.metric)) + " " + std::to_string(k.b.x) + "," + std::to_string(k.b.y));
        // Measured from the origin and then back again, since a distance must not depend on the
        // direction.
        EXPECT_EQ(TsplibDistance(k.metric, {0, 0}, k.b), k.expected);
        EXPECT_EQ(TsplibDistance(k.metric, k.b, {0, 0}), k.expected);
    }
}

TEST(Tsplib, CeilAndAttInstancesMeasureInTheirOwnRule)
{
    // Under ATT the edge of 30 gives sqrt(900 / 10) = 9.49, which rounds down to 9 and so counts
    // 10. The edge of 31.62 gives exactly 10, and the edge of 10 gives 4. Rounding is done per
    // edge, before the sum.
    const std::string body = "DIMENSION: 3\nNODE_COORD_SECTION\n1 0 0\n2 10 0\n3 10 30\nEOF\n";
    struct Case {
        const char* type;
        TsplibMetric metric;
        int64_t length;
    } cases[] = {
        // Edges 10, 30 and 31.62.
        {"EUC_2D", TsplibMetric::Euc2D, 72},
        {"CEIL_2D", TsplibMetric::Ceil2D, 72},
        {"ATT", TsplibMetric::Att, 4 + 10 + 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        TsplibImport im;
        std::string error;
        ASSERT_TRUE(ImportTsplibText("TYPE: TSP\nEDGE_WEIGHT_TYPE: " + std::string(k.type) + "\n" + body, nullptr,
                                     nullptr, im, error))
            << error;
        EXPECT_EQ(im.instance.metric, k.metric);
        EXPECT_EQ(im.instance.Length(im.tour), k.length);
        // The exported file keeps the type.
        TsplibProblem back;
        // Formats and parses again in memory, without a file, to show that the metric goes out
        // under the name it came in with.
        ASSERT_TRUE(ParseTsplibProblem(FormatTsplibProblem(im.instance), back, error)) << error;
        EXPECT_EQ(back.metric, k.metric);
    }
}

TEST(Tsplib, QuirksOfRealFilesAreRead)
{
    // The texts differ in layout but describe the same three nodes, (1,2), (3,4) and (5,6), under
    // the name q, so one set of checks serves them all. What follows EOF is skipped, even a line
    // that looks like a fourth node.
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"KEY: v", "NAME: q\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 1 2\n2 3 4\n3 5 6\nEOF\n"},
        {"KEY : v mixed with KEY:v",
         "NAME : q\nTYPE :TSP\nDIMENSION:3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 1 2\n2 3 4\n3 5 6\nEOF\n"},
        {"decimals and exponents",
         "NAME : q\nTYPE : TSP\nDIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n"
         "1 1.0 2.00000e+00\n2 3.000 4E0\n3 5.00000e+00 0.6e1\nEOF\n"},
        {"leading blanks and tabs",
         "  NAME : q\n TYPE : TSP\nDIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n"
         "  1 1 2\n\t2\t3\t4\n   3  5   6  \n EOF\n"},
        {"text after EOF",
         "NAME : q\nTYPE : TSP\nDIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 1 2\n2 3 4\n3 5 6\nEOF\n"
         "\n4 9 9\nwhatever: else\n\x01\x02"},
        {"no EOF, CRLF, comment and display type",
         "NAME : q\r\nCOMMENT : a: b\r\nTYPE : TSP\r\nDIMENSION : 3\r\nEDGE_WEIGHT_TYPE : EUC_2D\r\n"
         "DISPLAY_DATA_TYPE : COORD_DISPLAY\r\nNODE_COORD_SECTION\r\n1 1 2\r\n2 3 4\r\n3 5 6"},
        {"byte-order mark, no DIMENSION",
         "\xEF\xBB\xBFNAME : q\nTYPE : TSP\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 1 2\n2 3 4\n3 5 6\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        TsplibProblem p;
        std::string error;
        ASSERT_TRUE(ParseTsplibProblem(k.text, p, error)) << error;
        EXPECT_EQ(p.name, "q");
        ASSERT_EQ(p.coords.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // The coordinates run 1 to 6 through the file, so node i has x = 1 + 2i and y = 2 +
            // 2i.
            EXPECT_EQ(p.coords[i].x, 1.0 + 2 * i);
            EXPECT_EQ(p.coords[i].y, 2.0 + 2 * i);
        }
    }
}

TEST(Tsplib, NodesOutOfOrderAreIndexedByIdAndTouredInFileOrder)
{
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplibText("TYPE: TSP\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n2 3 4\n3 5 6\n1 1 2\n",
                                 nullptr, nullptr, im, error))
        << error;
    // The id decides the place in coords: node 1 is listed last and still becomes index 0.
    EXPECT_EQ(im.instance.coords[0].x, 1.0);
    EXPECT_EQ(im.instance.coords[2].x, 5.0);
    // File order 2, 3, 1, each less one.
    EXPECT_EQ(im.tour, (std::vector<int32_t>{1, 2, 0}));
}

TEST(Tsplib, MalformedOrUnsupportedProblemsAreRefusedWithAReason)
{
    const std::string head = "NAME : x\nTYPE : TSP\nEDGE_WEIGHT_TYPE : EUC_2D\n";
    struct Case {
        // A std::string and not a char pointer, because one case begins with a zero byte and is
        // built with an explicit length; as a plain literal it would count as empty and give
        // another reason.
        std::string text;
        // A part of the expected message. Without a DIMENSION the allowed ids follow from the
        // number of nodes listed, hence 1..2 for a file of two nodes.
        const char* reason;
    } cases[] = {
        {"NAME : g\nTYPE : TSP\nDIMENSION : 2\nEDGE_WEIGHT_TYPE : GEO\nNODE_COORD_SECTION\n1 1 1\n2 2 2\n", "GEO"},
        {"TYPE : TSP\nDIMENSION : 2\nEDGE_WEIGHT_TYPE : EXPLICIT\nEDGE_WEIGHT_FORMAT : FULL_MATRIX\n", "EXPLICIT"},
        {"TYPE : ATSP\nDIMENSION : 2\nEDGE_WEIGHT_TYPE : EXPLICIT\n", "ATSP"},
        {"TYPE : CVRP\n", "CVRP"},
        {"TYPE : TSP\nEDGE_WEIGHT_TYPE : EUC_3D\n", "EUC_3D"},
        {"TYPE : TSP\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_TYPE : THREED_COORDS\n", "THREED_COORDS"},
        {"NAME : t\nTYPE : TOUR\nTOUR_SECTION\n1\n-1\n", "tour file"},
        {head + "DIMENSION : 3\nNODE_COORD_SECTION\n1 0 0\n2 1 1\n", "DIMENSION is 3 but the file lists 2"},
        {head + "DIMENSION : 2\nNODE_COORD_SECTION\n1 0 0\n2 1 1\n3 2 2\n", "more nodes than DIMENSION 2"},
        {head + "DIMENSION : 0\n", "DIMENSION must be a positive"},
        {head + "DIMENSION : 3x\n", "DIMENSION must be a positive"},
        {head + "DIMENSION : 999999999999\n", "too large"},
        {head + "DIMENSION : 2\nDIMENSION : 3\n", "twice"},
        {head + "NODE_COORD_SECTION\n1 0 0\n3 1 1\n", "node id 3 is outside 1..2"},
        {head + "NODE_COORD_SECTION\n0 0 0\n1 1 1\n", "node id 0"},
        {head + "NODE_COORD_SECTION\n1 0 0\n1 1 1\n", "listed twice"},
        {head + "NODE_COORD_SECTION\n1 0\n", "line 5: expected 'id x y'"},
        {head + "NODE_COORD_SECTION\n1 0 0 0\n", "expected 'id x y'"},
        {head + "NODE_COORD_SECTION\n1 0 abc\n", "expected 'id x y'"},
        {head + "NODE_COORD_SECTION\n1.5 0 0\n", "expected 'id x y'"},
        {head + "NODE_COORD_SECTION\n1 nan 0\n", "out of range"},
        {head + "NODE_COORD_SECTION\n1 inf 0\n", "out of range"},
        {head + "NODE_COORD_SECTION\n1 1e300 0\n", "out of range"},
        {head + "NODE_COORD_SECTION\n1 0 0\nNODE_COORD_SECTION\n", "twice"},
        // A key line closes the section: a node after it is out of place.
        {head + "NODE_COORD_SECTION\n1 0 0\nCOMMENT : x\n2 1 1\n", "line 7: expected 'KEY : value'"},
        {head + "NODE_COORD_SECTION\n1 0 0\nDISPLAY_DATA_SECTION\n1 0 0\n", "DISPLAY_DATA_SECTION is not supported"},
        {head + "NODE_COORD_SECTION\nEOF\n", "lists no nodes"},
        {head, "no NODE_COORD_SECTION"},
        {"TYPE : TSP\nNODE_COORD_SECTION\n1 0 0\n", "no EDGE_WEIGHT_TYPE"},
        {"", "no EDGE_WEIGHT_TYPE"},
        {"0.100000, 0.200000, 0\n", "expected 'KEY : value'"},
        {"NAME\n", "expected ':' after NAME"},
        {std::string("\x00\xff\x80 garbage", 12), "expected 'KEY : value'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        TsplibProblem p;
        std::string error;
        EXPECT_FALSE(ParseTsplibProblem(k.text, p, error));
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        TsplibImport im;
        // The import must not accept what the parser refuses; its message is not looked at here.
        EXPECT_FALSE(ImportTsplibText(k.text, nullptr, nullptr, im, error));
    }
}

TEST(Tsplib, ToursAreReadInEveryLayout)
{
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"one per line", "NAME : t\nTYPE : TOUR\nDIMENSION : 4\nTOUR_SECTION\n3\n1\n4\n2\n-1\nEOF\n"},
        {"several per line", "NAME : t\nCOMMENT : x (9)\nTYPE : TOUR\nDIMENSION : 4\nTOUR_SECTION\n   3   1\n 4 2 -1\nEOF\n"},
        {"-1 without EOF", "NAME : t\nTYPE : TOUR\nTOUR_SECTION\n3\n1\n4\n2\n-1\n"},
        {"EOF without -1", "TYPE: TOUR\nTOUR_SECTION\n3 1 4 2\nEOF\n"},
        {"neither", "TOUR_SECTION\n3 1 4 2"},
        {"a second -1 and more after", "TYPE : TOUR\nTOUR_SECTION\n3 1 4 2 -1\n-1\nEOF\nanything"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        TsplibTour t;
        std::string error;
        ASSERT_TRUE(ParseTsplibTour(k.text, t, error)) << error;
        // The file's 3 1 4 2 less one. The tour ends at the first -1, at EOF or with the text,
        // whichever comes first, and what follows is not read.
        EXPECT_EQ(t.nodes, (std::vector<int32_t>{2, 0, 3, 1}));
        EXPECT_TRUE(CheckTsplibTour(t.nodes, 4, error)) << error;
    }
}

TEST(Tsplib, BadToursAreRefusedWithAReason)
{
    struct Case {
        std::string text;
        // The size of the instance the tour is held against. The parser is not given it, so a
        // count that disagrees with it is found by CheckTsplibTour.
        std::size_t n;
        const char* reason;
    } cases[] = {
        {"TYPE : TOUR\nTOUR_SECTION\n1 2 3 -1\n", 4, "visits 3 nodes, the instance has 4"},
        {"TYPE : TOUR\nTOUR_SECTION\n1 2 5 3 -1\n", 4, "node 5, outside 1..4"},
        {"TYPE : TOUR\nTOUR_SECTION\n1 2 2 3 -1\n", 4, "node 2 twice"},
        {"TYPE : TOUR\nTOUR_SECTION\n1 0 2 3 -1\n", 4, "node 0 is out of range"},
        {"TYPE : TOUR\nTOUR_SECTION\n1 -5 2 3 -1\n", 4, "node -5 is out of range"},
        {"TYPE : TOUR\nTOUR_SECTION\n1 2 x 3 -1\n", 4, "expected a node number, found 'x'"},
        {"TYPE : TOUR\nDIMENSION : 3\nTOUR_SECTION\n1 2 3 4 -1\n", 4, "more nodes than DIMENSION 3"},
        {"TYPE : TOUR\nDIMENSION : 5\nTOUR_SECTION\n1 2 3 4 -1\n", 4, "DIMENSION is 5 but the tour lists 4"},
        {"TYPE : TOUR\nTOUR_SECTION\n-1\n", 4, "lists no nodes"},
        {"TYPE : TOUR\n", 4, "no TOUR_SECTION"},
        {"TYPE : TSP\nTOUR_SECTION\n1 -1\n", 1, "TYPE TSP is not a tour"},
        {"NODE_COORD_SECTION\n1 0 0\n", 1, "not a tour file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        TsplibTour t;
        std::string error;
        // The check runs only on a tour that parsed, so the message comes from the first step that
        // refused.
        const bool ok = ParseTsplibTour(k.text, t, error) && CheckTsplibTour(t.nodes, k.n, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    }
}

TEST(Tsplib, ImportRefusesATourThatDoesNotFitAndNamesItsFile)
{
    const std::string tsp = WriteText("tri.tsp", kTriangle);
    const std::string tour = WriteText("tri4.tour", "TYPE : TOUR\nTOUR_SECTION\n1 2 3 4 -1\n");
    TsplibImport im;
    std::string error;
    EXPECT_FALSE(ImportTsplib(tsp, tour, im, error));
    // The message has to begin with the tour's path, since two files take part and the reader must
    // know which one is at fault. The tour itself is well formed but has four nodes for a
    // triangle.
    EXPECT_EQ(error.rfind(tour + ": ", 0), 0u) << error;
    EXPECT_FALSE(ImportTsplib(kData + "missing.tsp", "", im, error));
    EXPECT_NE(error.find("missing.tsp"), std::string::npos) << error;
    // A folder in place of a file is refused as well.
    EXPECT_FALSE(ImportTsplib(TempDir().string(), "", im, error));
}

TEST(Tsplib, ABrokenOptimalTourOnlyLeavesTheOptimumUnknown)
{
    const std::string tsp = WriteText("broken.tsp", kTriangle);
    // Lies beside the instance under the name TsplibOptimumTourPath builds, so the import finds it
    // unasked. It visits node 1 three times. A tour the caller names would make the import fail;
    // this one just leaves the optimum empty.
    WriteText("broken.opt.tour", "TYPE : TOUR\nTOUR_SECTION\n1 1 1 -1\n");
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplib(tsp, "", im, error)) << error;
    EXPECT_FALSE(im.instance.optimum.has_value());
}

TEST(Tsplib, AnInstanceWithoutNameIsNamedAfterItsFile)
{
    // Has no NAME line, so the file name without its extension steps in.
    const std::string tsp =
        WriteText("nameless.tsp", "TYPE : TSP\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 1\n");
    TsplibImport im;
    std::string error;
    ASSERT_TRUE(ImportTsplib(tsp, "", im, error)) << error;
    EXPECT_EQ(im.instance.name, "nameless");
}

// Recognising a file is separate from supporting it: the GEO text counts as a problem although the
// parser refuses it. Header keys without a TYPE also count as a problem, while a TOUR_SECTION is
// enough for a tour.
TEST(Tsplib, KindIsToldByContent)
{
    struct Case {
        std::string text;
        TsplibKind kind;
    } cases[] = {
        {"0.100000, 0.200000, 2\n0.5, 0.5, 0\n", TsplibKind::None},
        {"", TsplibKind::None},
        {"\n  \n", TsplibKind::None},
        {"hello world\n", TsplibKind::None},
        {kTriangle, TsplibKind::Problem},
        {"NAME: g\nTYPE: TSP\nEDGE_WEIGHT_TYPE: GEO\n", TsplibKind::Problem},
        {"\n NAME : a280\nCOMMENT : x\n", TsplibKind::Problem},
        {"NAME : t\nTYPE : TOUR\n", TsplibKind::Tour},
        {"NAME : t\nTOUR_SECTION\n1 -1\n", TsplibKind::Tour},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(DetectTsplibKind(k.text), k.kind);
    }
}

TEST(Tsplib, ASelectionIsSortedIntoInstanceAndTourByContent)
{
    // The names mislead on purpose: the instance is called .txt and the tour .tsp, so sorting by
    // extension would swap them.
    const std::string tsp = WriteText("pick.txt", kTriangle);
    const std::string tour = WriteText("pick.tsp", "TYPE : TOUR\nTOUR_SECTION\n3 2 1 -1\n");
    const std::string map = WriteText("pick.map", "0.1, 0.2, 0\n");
    std::string t, u, error;
    ASSERT_TRUE(SplitTsplibSelection({tour, tsp}, t, u, error)) << error;
    EXPECT_EQ(t, tsp);
    EXPECT_EQ(u, tour);
    ASSERT_TRUE(SplitTsplibSelection({tsp}, t, u, error)) << error;
    // The string still held the tour's path from the call before, so it must be emptied when the
    // selection has no tour.
    EXPECT_EQ(u, "");
    struct Case {
        std::vector<std::string> paths;
        const char* reason;
    } cases[] = {
        {{}, "choose an instance"},
        {{tour}, "choose an instance"},
        {{tsp, tsp}, "one instance"},
        {{tsp, tour, tour}, "at most one tour"},
        {{tsp, map}, "pick.map: not a TSPLIB file"},
        {{kData + "missing.tsp"}, "not a TSPLIB file"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(SplitTsplibSelection(k.paths, t, u, error));
        // A file that cannot be read is reported in the same words as one that is no TSPLIB text,
        // as the missing file shows.
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    }
}

TEST(Tsplib, PrefixAndOptimumPathsFollowTheFileName)
{
    EXPECT_EQ(TsplibOptimumTourPath("/d/a280.tsp"), "/d/a280.opt.tour");
    // The extension is recognised in capitals too, and the new one is written in small letters.
    EXPECT_EQ(TsplibOptimumTourPath("/d/A280.TSP"), "/d/A280.opt.tour");
    // With no known extension to replace, the new one is appended.
    EXPECT_EQ(TsplibOptimumTourPath("/d/a280"), "/d/a280.opt.tour");
    EXPECT_EQ(TsplibPrefixFromPath("/d/run.tsp"), "/d/run");
    EXPECT_EQ(TsplibPrefixFromPath("/d/run.tour"), "/d/run");
    EXPECT_EQ(TsplibPrefixFromPath("/d/run"), "/d/run");
    // Removing the extension would leave an empty file name, so the path is kept whole.
    EXPECT_EQ(TsplibPrefixFromPath("/d/.tsp"), "/d/.tsp");
}

namespace {

// A 1000 x 1000 square: the tour in file order measures 4000.
TsplibInstance Square(std::optional<int64_t> optimum)
{
    TsplibInstance s;
    s.name = "square";
    s.coords = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // Made by the same scaling an import uses, so the instance describes these cities until a test
    // changes them.
    s.cities = ScaleTsplibToMap(s.coords);
    s.optimum = optimum;
    return s;
}

}  // namespace

TEST(Tsplib, StatusSuffixAndBatchLineShowTheGap)
{
    // The gap is taken relative to the optimum: 30 / 3970 is 0.76 percent and -100 / 4100 is
    // -2.44, for a tour shorter than the optimum given. The status suffix writes a plus sign, the
    // batch line does not. Without an optimum both stop after the length.
    struct Case {
        std::optional<int64_t> optimum;
        const char* suffix;
        const char* line;
    } cases[] = {
        {std::nullopt, " TSPLIB 4000", "tsplib square length 4000"},
        {3970, " TSPLIB 4000 / 3970 (+0.76%)", "tsplib square length 4000 optimum 3970 gap 0.76%"},
        {4000, " TSPLIB 4000 / 4000 (+0.00%)", "tsplib square length 4000 optimum 4000 gap 0.00%"},
        {4100, " TSPLIB 4000 / 4100 (-2.44%)", "tsplib square length 4000 optimum 4100 gap -2.44%"},
    };
    for (const Case& k : cases) {
        const TsplibInstance s = Square(k.optimum);
        EXPECT_EQ(TsplibStatusSuffix(&s, s.cities, Identity(4)), k.suffix);
        EXPECT_EQ(FormatTsplibBatchLine(s, s.cities, Identity(4)), k.line);
    }
    // The example of the status strip: 7598 against berlin52's 7542.
    EXPECT_NEAR(TsplibGapPercent(7598, 7542), 0.7425, 1e-4);
}

TEST(Tsplib, AMapThatIsNoLongerTheInstanceShowsNoGap)
{
    const TsplibInstance s = Square(3970);
    std::vector<CityPos> moved = s.cities;
    // Even a thousandth of the map's width makes it another map.
    moved[2].x -= 0.001;
    std::vector<CityPos> added = s.cities;
    added.push_back({0.5, 0.5});
    EXPECT_EQ(TsplibStatusSuffix(nullptr, s.cities, Identity(4)), "");
    EXPECT_EQ(TsplibStatusSuffix(&s, moved, Identity(4)), "");
    EXPECT_EQ(TsplibStatusSuffix(&s, added, Identity(5)), "");
    // Visits city 1 twice and city 3 never, so there is no tour to measure although the cities
    // match.
    EXPECT_EQ(TsplibStatusSuffix(&s, s.cities, {0, 1, 1, 2}), "");
    EXPECT_EQ(FormatTsplibBatchLine(s, moved, Identity(4)), "");
}

TEST(Tsplib, TheSolverCarriesAnImportedMapAndItsGap)
{
    TsplibImport im;
    std::string error;
    const std::string tsp = kData + "berlin52.tsp";
    ASSERT_TRUE(ImportTsplib(tsp, TsplibOptimumTourPath(tsp), im, error)) << error;
    CTourSolver solver(TempDir().string() + "/");
    // Hands over cities and tour together, and the view returns both unchanged, so the gap is
    // measured on the solver's own data.
    ASSERT_TRUE(solver.ReplaceMap(im.instance.cities, im.tour));
    SolverView v = solver.View();
    EXPECT_EQ(TsplibStatusSuffix(&im.instance, v.cities, v.bestTour), " TSPLIB 7542 / 7542 (+0.00%)");
    solver.MoveCity(3, 0.5, 0.5);
    // Taken again to pick up the move. The instance is not told of it; the suffix disappears
    // because the coordinates no longer agree.
    v = solver.View();
    EXPECT_EQ(TsplibStatusSuffix(&im.instance, v.cities, v.bestTour), "");
}

TEST(TsplibError, GivesTheKindLineAndValuesBehindTheEnglishWords)
{
    const struct {
        std::string text;
        TsplibError::Kind kind;
        // Counted from 1; 0 stands for a problem of the text as a whole, such as a node count that
        // does not add up.
        int line;
        // The parts that go into the message, as text and in the order the sentence uses them: for
        // a mismatch the DIMENSION first, then the number listed.
        std::vector<std::string> values;
        std::string english;
    } cases[] = {
        {"TYPE : TSP\nEDGE_WEIGHT_TYPE : GEO\n", TsplibError::Kind::UnsupportedMetric, 2, {"GEO"},
         "line 2: EDGE_WEIGHT_TYPE GEO is not supported: only EUC_2D, CEIL_2D and ATT can be imported"},
        {"DIMENSION : 0\n", TsplibError::Kind::BadDimension, 1, {"0"},
         "line 1: DIMENSION must be a positive whole number, not '0'"},
        {"EDGE_WEIGHT_TYPE : EUC_2D\nDIMENSION : 3\nNODE_COORD_SECTION\n1 0 0\n2 1 1\n", TsplibError::Kind::DimensionMismatch,
         0, {"3", "2"}, "DIMENSION is 3 but the file lists 2 nodes"},
        {"EDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n4 1 1\n", TsplibError::Kind::NodeIdOutside, 0,
         {"4", "2"}, "node id 4 is outside 1..2"},
        {"TOUR_SECTION\n", TsplibError::Kind::TourFileGiven, 1, {}, "line 1: this is a tour file, not a problem instance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        TsplibProblem problem;
        TsplibError error;
        ASSERT_FALSE(ParseTsplibProblem(c.text, problem, error));
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.values, c.values);
        EXPECT_EQ(TsplibErrorText(error), c.english);
        std::string words;
        // The overload that takes a string has to give the same sentence as TsplibErrorText on the
        // structured error, so the two cannot drift apart.
        ASSERT_FALSE(ParseTsplibProblem(c.text, problem, words));
        EXPECT_EQ(words, c.english);
    }
}
