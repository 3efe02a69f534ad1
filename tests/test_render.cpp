/*
 * Checks the drawing code pixel by pixel, from single lines up to the finished map and chart.
 * Small helpers build a view or a series, paint it into an image of known size and hand the image
 * back, and the tests then count exact colours in rows and columns or look for text at a position.
 * The line tests come first because the map's tours and the chart's curve rely on the same rules:
 * one pixel per step, the end point left out, ties to the smaller coordinate. Expected numbers
 * follow from the image sizes given in each test, so changing a size means working them out again.
 */
#include "NumberText.h"
#include "PixelChecks.h"
#include "LineRaster.h"
#include "PaintTools.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <functional>
#include <limits>
#include <set>

namespace {

// A view of `cities` (pixel-free fractions) with the identity as best tour.
SolverView MakeView(const std::vector<CityPos>& cities)
{
    SolverView view;
    view.cities = cities;
    for (int i = 0; i < static_cast<int>(cities.size()); ++i)
        view.bestTour.push_back(i);
    // With both tours equal no dotted tour is drawn; a test that wants one has to replace this,
    // set `running` and give a catastrophe count above zero.
    view.eliteTour = view.bestTour;
    return view;
}

// A bucket is written as high, low, mean. The extremes and the total are passed separately and
// need not agree with the buckets, which lets a test choose the scale of the axis freely.
TrendSnapshot Series(std::vector<TrendBucket> buckets, double minValue, double maxValue, int total,
                     std::string name = "最优分")
{
    TrendSnapshot s;
    s.name = std::move(name);
    s.buckets = std::move(buckets);
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.sampleTotal = total;
    return s;
}

// DrawMap as a window paints it: black pen, opaque white background.
QImage RenderMap(const SolverView& view, QRect map, QSize canvas, int current = -1, int hovered = -1)
{
    QImage image = WhiteCanvas(canvas.width(), canvas.height());
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    // The right and bottom edges are left plus width and top plus height. QRect's own right() is
    // one less, and would shift cities: in a map 100 wide, 0.5 has to land on column 50.
    DrawMap(painter, view, map.x(), map.y(), map.x() + map.width(), map.y() + map.height(), current, hovered);
    return image;
}

QImage RenderMapView(const SolverView& view, const std::string& status, int w, int h, const QImage* background = nullptr,
                     int current = -1, int hovered = -1)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));  // anything the paint forgets to cover shows
    QPainter painter(&image);
    PaintMapView(painter, view, status, w, h, background, current, hovered);
    return image;
}

}  // namespace

// The height is measured on the face the system really finds, so this needs an installed font from
// the list whose line is 12 pixels high. Chart labels are expected in rows that build on that
// height.
TEST(TavrioFont, IsATwelvePixelSongFaceOfNormalWeight)
{
    const QFont font = TavrioFont();
    EXPECT_EQ(font.families(), QStringList({"SimSun", "AR PL UMing CN", "Noto Serif CJK SC"}));
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_EQ(QFontMetrics(font).height(), 12);
}

// ---- Line pixels ----

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Counts exact matches only. A smoothed edge pixel of a slightly different colour would be missing
// from the set, so the tests also fail when lines are antialiased.
PixelSet Inked(const QImage& image, QRgb colour = kBlack)
{
    PixelSet set;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                set.insert({x, y});
    return set;
}

// `origin` is the picture point that falls on the image's pixel (0, 0), while `from` and `to` stay
// in picture coordinates.
PixelSet LineTo(QPoint from, QPoint to, QSize size = QSize(64, 64), QPoint origin = QPoint(0, 0))
{
    QImage image = WhiteCanvas(size.width(), size.height());
    CLineRaster raster(image, origin);
    raster.SetColour(kBlack);
    raster.LineTo(from, to);
    return Inked(image);
}

// Deterministic segments inside a 64 x 64 image, of every slant.
std::vector<std::pair<QPoint, QPoint>> SampleSegments()
{
    std::vector<std::pair<QPoint, QPoint>> segments;
    uint32_t state = 99;
    const auto next = [&state] {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        // The low bits of such a generator repeat quickly, hence the shift. Results lie in 2..61,
        // inside the 64 pixel image.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) % 60) + 2;
    };
    for (int i = 0; i < 400; ++i) {
        // The language does not fix which of the two calls runs first, so x and y may be swapped
        // between compilers. The tests therefore check rules that hold for any segment, not fixed
        // pixels.
        const QPoint a(next(), next());
        segments.push_back({a, QPoint(next(), next())});
    }
    return segments;
}

}  // namespace

TEST(LineRaster, OnePixelPerStepNearestTheLineWithoutTheEnd)
{
    for (const auto& [a, b] : SampleSegments()) {
        SCOPED_TRACE(testing::Message() << a.x() << "," << a.y() << " -> " << b.x() << "," << b.y());
        const PixelSet pixels = LineTo(a, b);
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        // One pixel for each step along the longer axis. From (2,2) to (7,4) that makes 5 pixels,
        // in columns 2 to 6; the end (7,4) is left out.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        ASSERT_EQ(static_cast<int>(pixels.size()), steps);
        // A segment of no length draws nothing, not even its start, so the checks below would not
        // hold.
        if (steps == 0)
            continue;
        EXPECT_EQ(pixels.count({a.x(), a.y()}), 1u);
        EXPECT_EQ(pixels.count({b.x(), b.y()}), 0u);
        // An exact diagonal counts as x-major, though both readings give the same pixels there.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        for (const auto& [x, y] : pixels) {
            // Distance along the minor axis from the ideal line, in halves.
            const int along = xMajor ? x - a.x() : y - a.y();
            const int minor = xMajor ? y - a.y() : x - a.x();
            const int major = xMajor ? dx : dy;
            const int slope = xMajor ? dy : dx;
            // Staying in whole numbers avoids rounding in the test itself. For (0,0) to (5,2) the
            // pixel (1,0) gives 0 - 4 = -4, within 5 and accepted, while (1,1) would give 10 - 4 =
            // 6 and fail.
            const long twiceError = 2L * minor * major - 2L * along * slope;  // 2 * major * (minor - ideal)
            EXPECT_LE(std::abs(twiceError), std::abs(major)) << "pixel " << x << "," << y;
            if (std::abs(twiceError) == std::abs(major)) {  // a tie goes to the smaller coordinate
                // The sign of `major` is taken out first, so that negative means "below the ideal"
                // in both directions. For (0,0) to (2,1) the ideal at step 1 is 0.5: pixel (1,0)
                // gives -2 and passes, (1,1) gives 2 and fails.
                EXPECT_LT(twiceError * (major > 0 ? 1 : -1), 0) << "pixel " << x << "," << y;
            }
        }
    }
}

// Depends on ties being settled by coordinate. Settling them by drawing direction would make a
// tour's edge change shape when the tour is reversed.
TEST(LineRaster, BothDirectionsCoverTheSamePixels)
{
    for (const auto& [a, b] : SampleSegments()) {
        SCOPED_TRACE(testing::Message() << a.x() << "," << a.y() << " -> " << b.x() << "," << b.y());
        if (a == b)
            continue;
        PixelSet forward = LineTo(a, b);
        PixelSet backward = LineTo(b, a);
        // Each direction leaves out its own end point, so that one is added before the sets are
        // compared.
        forward.insert({b.x(), b.y()});
        backward.insert({a.x(), a.y()});
        EXPECT_EQ(forward, backward);
    }
}

TEST(LineRaster, ClipsAtTheImageEdgesAndFollowsTheOrigin)
{
    // Seen through a 20 x 16 window at (30, 25) of the 64 x 64 picture.
    const QPoint origin(30, 25);
    for (const auto& [a, b] : SampleSegments()) {
        SCOPED_TRACE(testing::Message() << a.x() << "," << a.y() << " -> " << b.x() << "," << b.y());
        // The expected pixels are cut from the unclipped drawing. Moving the start to the window's
        // edge and stepping afresh from there would lose the accumulated error and give slightly
        // different pixels.
        PixelSet expected;
        for (const auto& [x, y] : LineTo(a, b))
            if (x >= origin.x() && x < origin.x() + 20 && y >= origin.y() && y < origin.y() + 16)
                expected.insert({x - origin.x(), y - origin.y()});
        EXPECT_EQ(LineTo(a, b, QSize(20, 16), origin), expected);
    }
    // Far outside on both sides: only the visible part, and no fault.
    EXPECT_EQ(LineTo(QPoint(-4000000, 5), QPoint(4000000, 5), QSize(10, 10)).size(), 10u);
    // The line runs wholly above row 0, so its length must not matter and nothing may be written.
    EXPECT_TRUE(LineTo(QPoint(-4000000, -3), QPoint(4000000, -3), QSize(10, 10)).empty());
}

TEST(LineRaster, ClosedPolylineCoversEveryVertexAndOpenOneAllButTheLast)
{
    const QPolygon path({QPoint(5, 5), QPoint(20, 5), QPoint(20, 30), QPoint(40, 10)});
    PixelSet segments;
    // The index wraps, so the last segment leads from (40,10) back to (5,5). Every segment leaves
    // out its end, which the next one draws as its start; that is why a closed path has no hole.
    for (int i = 0; i < 4; ++i)
        for (const auto& p : LineTo(path[i], path[(i + 1) % 4]))
            segments.insert(p);

    QImage closed = WhiteCanvas(64, 64);
    QImage open = WhiteCanvas(64, 64);
    CLineRaster closedRaster(closed), openRaster(open);
    closedRaster.SetColour(kBlack);
    openRaster.SetColour(kBlack);
    closedRaster.ClosedPolyline(path);
    openRaster.OpenPolyline(path);
    EXPECT_EQ(Inked(closed), segments);
    segments.clear();
    for (int i = 0; i < 3; ++i)
        for (const auto& p : LineTo(path[i], path[i + 1]))
            segments.insert(p);
    EXPECT_EQ(Inked(open), segments);
    // No segment of the open path starts at its last point, so that one stays blank.
    EXPECT_EQ(open.pixel(40, 10), kWhite);
}

TEST(LineRaster, DotsTakeOneOfEveryThreePixelsAlongThePolyline)
{
    // 10 pixels right, 10 down, back along the diagonal: 30 steps.
    const QPolygon triangle({QPoint(2, 2), QPoint(12, 2), QPoint(12, 12)});
    for (bool gaps : {true, false}) {
        QImage image(16, 16, QImage::Format_RGB32);
        // Neither the line colour nor the gap colour, so a pixel left untouched can be told from a
        // gap painted white.
        image.fill(kRed);
        CLineRaster raster(image);
        raster.SetColour(kElite);
        // With a colour the gaps are painted, without one they show what was there before.
        raster.SetDotted(gaps ? std::optional<QRgb>(kWhite) : std::nullopt);
        raster.ClosedPolyline(triangle);
        // The count of three runs on around the corners: 30 steps give 10 dots. Starting afresh at
        // each corner would give 4 dots per side of 10 steps, 12 in all.
        EXPECT_EQ(Inked(image, kElite).size(), 10u);
        EXPECT_EQ(Inked(image, kWhite).size(), gaps ? 20u : 0u);
        // Dots fall on columns 2, 5, 8 and 11. The corner at column 12 is step 10 and therefore a
        // gap.
        for (int x = 2; x <= 12; ++x)
            EXPECT_EQ(image.pixel(x, 2), x % 3 == 2 ? kElite : gaps ? kWhite : kRed) << x;
    }
}

TEST(PainterLines, ATransformedOrClippedPainterGetsTheSamePixelsThroughALayer)
{
    SolverView view = MakeView({{0.1, 0.1}, {0.9, 0.3}, {0.7, 0.9}, {0.2, 0.6}});
    // This flag, the count and a differing elite tour are all needed for the dotted tour to
    // appear, so that it is part of the comparison.
    view.running = true;
    view.catastropheCount = 2;
    view.eliteTour = {0, 2, 1, 3};
    const auto paint = [&](const std::function<void(QPainter&)>& setUp) {
        QImage image = WhiteCanvas(120, 100);
        QPainter painter(&image);
        setUp(painter);
        painter.setBackgroundMode(Qt::OpaqueMode);
        DrawMap(painter, view, 0, 0, 100, 80, 1, 2);
        DrawChart(painter, Series({{0.9, 0.1, 0.5}, {0.2, 0.2, 0.2}, {0.7, 0.3, 0.6}}, 0.1, 0.9, 3), QRect(0, 0, 120, 100),
                  QColor(200, 200, 200), Qt::blue, true);
        return image;
    };
    const QImage direct = paint([](QPainter&) {});
    // The clip covers the whole image and hides nothing, yet it makes the painter a clipped one,
    // so any difference comes from the way the lines are drawn.
    const QImage clipped = paint([](QPainter& p) { p.setClipRect(QRect(0, 0, 120, 100)); });
    EXPECT_EQ(clipped, direct);
    // Another holder of the painter's image must not split the picture.
    std::vector<QImage> holders;
    // Copies of a QImage share their pixels until one is written to. Kept in `holders`, the copy
    // lives through the drawing, and lines written straight to the pixels must still end up in the
    // same image as the painter's own output.
    const QImage shared = paint([&](QPainter& p) { holders.push_back(*static_cast<QImage*>(p.device())); });
    EXPECT_EQ(shared, direct);
    const QImage moved = paint([](QPainter& p) { p.translate(5, 4); });
    // Shifting by (5, 4) pushes the last 5 columns and 4 rows off the image, so only the remaining
    // 115 x 96 pixels can be compared.
    EXPECT_EQ(moved.copy(5, 4, 115, 96), direct.copy(0, 0, 115, 96));
}

// ---- DrawMap ----

TEST(DrawMap, CitySquareIsFiveByFiveCentredOnTheTruncatedPixel)
{
    struct Case {
        QRect map;
        CityPos city;
        // The centre of the square: the map's corner plus the truncated product. For the second
        // case that is 10 + 0.5 * 100 = 60 and 5 + 0.25 * 80 = 25.
        int column, row;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 80), {0.5, 0.25}, 50, 20},
        {QRect(10, 5, 100, 80), {0.5, 0.25}, 60, 25},
        {QRect(0, 0, 100, 80), {0.999, 0.4999}, 99, 39},  // truncated, not rounded
        {QRect(0, 0, 100, 80), {0.0, 0.0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "city " << c.city.x << ", " << c.city.y);
        const QImage image = RenderMap(MakeView({c.city}), c.map, QSize(120, 100));
        // Reaches one pixel beyond the square, so a square that is too large fails as well.
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = c.column + dx, y = c.row + dy;
                // For the city in the corner part of the square lies outside the image, where no
                // pixel can be read.
                if (x < 0 || y < 0)
                    continue;
                const bool inside = std::abs(dx) <= 2 && std::abs(dy) <= 2;
                EXPECT_EQ(image.pixel(x, y), inside ? kCity : kWhite) << "at " << x << ", " << y;
            }
        }
    }
}

TEST(DrawMap, BestTourIsAClosedSolidBlackPolylineUnderTheSquares)
{
    // (10,10) -> (90,10) -> (90,90) -> back to (10,10) in a 100 x 100 map.
    const SolverView view = MakeView({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}});
    const QImage image = RenderMap(view, QRect(0, 0, 100, 100), QSize(100, 100));
    // The squares at columns 10 and 90 reach to 12 and from 88, which leaves columns 13 to 87, 75
    // pixels. The end passed to the counting helpers is not included.
    EXPECT_EQ(CountInRow(image, 10, 13, 88, kBlack), 75);
    EXPECT_EQ(CountInColumn(image, 90, 13, 88, kBlack), 75);
    for (int i = 13; i < 88; ++i)
        EXPECT_EQ(image.pixel(i, i), kBlack) << "closing segment at " << i;
    // This point lies inside the triangle, so the tour is outlined and not filled.
    EXPECT_EQ(image.pixel(60, 30), kWhite);
    EXPECT_EQ(image.pixel(10, 10), kCity);  // squares lie over the tour
}

// A marked city gets a frame of 7 x 7 pixels around its 5 x 5 core. An index outside the list of
// cities, negative or too large, marks nothing.
TEST(DrawMap, MarksShowRingAndCoreAndCurrentWinsOverHovered)
{
    struct Case {
        int current, hovered;
        QRgb ring, core;
    };
    const Case cases[] = {
        {0, -1, kGreen, kRed},
        {-1, 0, kRed, kGreen},
        {0, 0, kGreen, kRed},
        {-1, -1, kWhite, kCity},
        {1, 1, kWhite, kCity},  // equal to the city count
        {-5, 7, kWhite, kCity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " hovered " << c.hovered);
        const QImage image = RenderMap(MakeView({{0.5, 0.5}}), QRect(0, 0, 40, 40), QSize(40, 40), c.current, c.hovered);
        for (int d = -3; d <= 3; ++d) {
            EXPECT_EQ(image.pixel(20 + d, 17), c.ring);
            EXPECT_EQ(image.pixel(20 + d, 23), c.ring);
            EXPECT_EQ(image.pixel(17, 20 + d), c.ring);
            EXPECT_EQ(image.pixel(23, 20 + d), c.ring);
        }
        for (int d = -2; d <= 2; ++d) {
            EXPECT_EQ(image.pixel(20 + d, 18), c.core);
            EXPECT_EQ(image.pixel(20, 20 + d), c.core);
        }
        // One pixel beyond the frame, whose outermost columns are 17 and 23.
        EXPECT_EQ(image.pixel(16, 20), kWhite);
        EXPECT_EQ(image.pixel(24, 24), kWhite);
    }
}

TEST(DrawMap, EliteTourIsDottedShiftedByEightAndOnlyDuringARunAfterACatastrophe)
{
    // Square of cities at (40,40), (160,40), (160,160), (40,160).
    SolverView base = MakeView({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}});
    // Sharing the edge 0 -> 1 lets one row answer both questions: row 40 holds the best tour's
    // edge, and row 48 the elite tour's copy of it.
    const std::vector<int32_t> crossed = {0, 1, 3, 2};  // keeps the edge from city 0 to city 1
    struct Case {
        bool running;
        int catastrophes;
        bool differs;
        bool shown;
    };
    const Case cases[] = {
        {true, 1, true, true},  {true, 5, true, true},    {true, 0, true, false},
        {false, 1, true, false}, {true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << " catastrophes " << c.catastrophes
                                        << " differs " << c.differs);
        SolverView view = base;
        view.running = c.running;
        view.catastropheCount = c.catastrophes;
        if (c.differs)
            view.eliteTour = crossed;
        const QImage image = RenderMap(view, QRect(0, 0, 200, 200), QSize(200, 200));
        // The edge 0 -> 1 shifted: row 48 from column 48 on.
        // (Column 160 is where the best tour's edge 1 -> 2 crosses.)
        const int grey = CountInRow(image, 48, 50, 155, kElite);
        const int white = CountInRow(image, 48, 50, 155, kWhite);
        if (c.shown) {
            EXPECT_GT(grey, 20);
            EXPECT_GT(white, 20);  // dots, not a solid line
            EXPECT_EQ(grey + white, 105);
            EXPECT_EQ(CountInRow(image, 47, 50, 155, kElite) + CountInRow(image, 49, 50, 155, kElite), 0);
        } else {
            // Not shown means that row 48 is blank, not that the tour is drawn in some other
            // colour.
            EXPECT_EQ(white, 105);
        }
        // Columns 43 to 157, between the squares at 40 and 160.
        EXPECT_EQ(CountInRow(image, 40, 43, 158, kBlack), 115);  // best tour unchanged
    }
}

TEST(DrawMap, NoCitiesDrawNothingAndFarCitiesStayHarmless)
{
    // The marks name city 0 although there is none, so the index has to be checked against an
    // empty list too.
    const QImage empty = RenderMap(SolverView{}, QRect(0, 0, 50, 50), QSize(50, 50), 0, 0);
    EXPECT_EQ(empty, WhiteCanvas(50, 50));

    // Times the map's size this overflows to infinity, and converting a double outside int's range
    // is undefined in C++. The tour's lines and both marks use these cities as well, while the one
    // in the middle must still appear.
    const double huge = std::numeric_limits<double>::max();
    const QImage far = RenderMap(MakeView({{huge, -huge}, {0.5, 0.5}, {-1e300, 1e300}}), QRect(0, 0, 50, 50),
                                 QSize(50, 50), 0, 2);
    EXPECT_EQ(far.pixel(25, 25), kCity);
}

// ---- PaintMapView ----

TEST(PaintMapView, StatusStripHasSeparatorAndTextAtTheirPlaces)
{
    const int w = 320, h = 200;
    const std::string status = "005个城市 第00000001代 分数1.000000";
    const QImage image = RenderMapView(MakeView({{0.25, 0.5}}), status, w, h);

    // The strip takes the lowest 20 rows. With h = 200 the map covers rows 0 to 179, row 180 is
    // white, the separator is row 181 and the text begins at row 185.
    EXPECT_EQ(CountInRow(image, h - 20, 0, w, kWhite), w);
    EXPECT_EQ(CountInRow(image, h - 19, 0, w, kBlack), w);
    EXPECT_EQ(CountInRow(image, h - 18, 0, w, kWhite), w);
    EXPECT_TRUE(TextAt(image, 10, h - 15, QString::fromStdString(status), kBlack, 15));
    // Nothing of the text left of column 10 or above its top row.
    for (int y = h - 18; y < h; ++y)
        EXPECT_EQ(CountInRow(image, y, 0, 10, kWhite), 10) << "row " << y;
    EXPECT_EQ(CountInRow(image, h - 16, 0, w, kWhite), w);

    // The map above the strip: white canvas with the city square.
    EXPECT_EQ(image.pixel(80, 90), kCity);
    EXPECT_EQ(image.pixel(0, 0), kWhite);
    EXPECT_EQ(image.pixel(w - 1, h - 21), kWhite);
}

TEST(PaintMapView, StripCoversTheLowerPartOfACityOnTheMapsCorner)
{
    const int w = 100, h = 80;
    // The city falls on (100, 60), one column past the image and on the strip's first row. Its
    // square would span columns 98 to 102 and rows 58 to 62, but only columns 98 and 99 in rows 58
    // and 59 stay visible. The strip has to be painted after the map for that.
    const QImage image = RenderMapView(MakeView({{1.0, 1.0}}), "", w, h);
    EXPECT_EQ(image.pixel(w - 2, h - 22), kCity);
    EXPECT_EQ(image.pixel(w - 1, h - 21), kCity);
    EXPECT_EQ(image.pixel(w - 1, h - 20), kWhite);
    EXPECT_EQ(image.pixel(w - 3, h - 21), kWhite);
}

TEST(PaintMapView, BackgroundFillsTheMapRectangleAndDotsKeepWhiteGaps)
{
    // Much smaller than the map and of another shape, so both far corners get its colour only if
    // it is stretched over the whole rectangle.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    SolverView view = MakeView({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}});
    view.running = true;
    view.catastropheCount = 1;
    view.eliteTour = {0, 1, 3, 2};
    const int w = 200, h = 220;
    const QImage image = RenderMapView(view, "", w, h, &picture);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 200, 30));
    EXPECT_EQ(image.pixel(w - 1, h - 21), qRgb(10, 200, 30));
    EXPECT_EQ(image.pixel(w - 1, h - 20), kWhite);
    const int grey = CountInRow(image, 48, 50, 155, kElite);
    EXPECT_GT(grey, 20);
    // The gaps are white and not the picture's green, so the dotted tour stays readable on any
    // background.
    EXPECT_EQ(grey + CountInRow(image, 48, 50, 155, kWhite), 105);

    const QImage plain = RenderMapView(view, "", w, h, nullptr);
    EXPECT_EQ(plain.pixel(0, 0), kWhite);
    // An image without pixels must act like no background at all.
    const QImage nothingLoaded;
    const QImage unloaded = RenderMapView(view, "", w, h, &nothingLoaded);
    EXPECT_EQ(unloaded.pixel(0, 0), kWhite);
}

TEST(PaintMapView, EmptyAreaDrawsNothing)
{
    for (QSize size : {QSize(0, 50), QSize(50, 0), QSize(-3, 10)}) {
        // Painted by hand, because RenderMapView would make its image in the requested size and a
        // QImage without area has no pixels to check.
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(qRgb(1, 2, 3));
        const QImage before = image;
        QPainter painter(&image);
        PaintMapView(painter, MakeView({{0.5, 0.5}}), "x", size.width(), size.height(), nullptr, 0, 0);
        painter.end();
        EXPECT_EQ(image, before);
    }
}

TEST(PaintMapView, VeryLowAreaKeepsOnlyTheStrip)
{
    // The area is lower than the strip's 20 rows. The separator's place, 15 - 19 = -4, lies above
    // the image and the map's height is negative, so neither line nor city may show.
    const QImage image = RenderMapView(MakeView({{0.5, 0.5}, {0.1, 0.9}}), "", 60, 15);
    for (int y = 0; y < 15; ++y)
        EXPECT_EQ(CountInRow(image, y, 0, 60, kWhite), 60) << "row " << y;
}

// ---- DrawChart ----

namespace {

QImage RenderChart(const TrendSnapshot& series, QSize size, QRgb text, bool axisOnRight,
                   QRgb band = qRgb(200, 200, 255), QRgb line = qRgb(0, 0, 255))
{
    QImage image = WhiteCanvas(size.width(), size.height());
    QPainter painter(&image);
    painter.setFont(TavrioFont());
    painter.setBackground(Qt::white);
    // DrawChart takes the colour of its labels from the painter's pen, while band and line colours
    // are passed in.
    painter.setPen(QColor(text));
    DrawChart(painter, series, QRect(QPoint(0, 0), size), QColor(band), QColor(line), axisOnRight);
    return image;
}

}  // namespace

TEST(DrawChart, AxesAndLabelsStandAtTheirPlacesOnEitherSide)
{
    // 400 x 300: axes 60 pixels in from the side, 20 from top and bottom.
    const TrendSnapshot series = Series({}, 0.01, 0.05, 0, "平均分");
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "axis right" : "axis left");
        const QImage image = RenderChart(series, QSize(400, 300), kBlue, right);
        // 60 pixels in from the side: 400 - 60 = 340 on the right. Labels start 2 pixels right of
        // that axis, or 5 from the left edge when it stands on the left.
        const int axisX = right ? 340 : 60;
        const int labelX = right ? 342 : 5;
        EXPECT_EQ(image.pixel(axisX, 19), kWhite);
        // Rows 20 to 280, both ends included, make 261.
        EXPECT_EQ(CountInColumn(image, axisX, 20, 281, kAxis), 261);
        // The horizontal axis runs from the foot of the vertical one up to,
        // not including, its far end.
        EXPECT_EQ(CountInRow(image, 280, 61, 340, kAxis), 279);
        EXPECT_EQ(image.pixel(right ? 60 : 340, 280), kWhite);
        EXPECT_EQ(CountInRow(image, 281, 0, 400, kAxis), 0);
        // Only the vertical axis crosses the row above, so the horizontal one is a single pixel
        // thick.
        EXPECT_EQ(CountInRow(image, 279, 0, 400, kAxis), 1);

        EXPECT_TRUE(TextAt(image, labelX, 12, "0.050000", kBlue, 12));
        EXPECT_TRUE(TextAt(image, labelX, 272, "0.010000", kBlue, 10));
        // The start of the horizontal axis; the label at its other end is the sample total, which
        // is also 0 here.
        EXPECT_TRUE(TextAt(image, 60, 282, "0", kBlue, 12));
        EXPECT_TRUE(TextAt(image, 340, 282, "0", kBlue, 12));
        EXPECT_TRUE(TextAt(image, labelX, 150, "平均分", kBlue, 14));
    }
}

TEST(DrawChart, CountLabelShowsTheSampleTotalNotTheBucketCount)
{
    // A bucket can stand for several samples, so the total of 9 differs from the 4 buckets on
    // purpose.
    const std::vector<TrendBucket> buckets(4, TrendBucket{0.5, 0.5, 0.5});
    const QImage image = RenderChart(Series(buckets, 0.0, 1.0, 9), QSize(400, 300), kBlack, true);
    EXPECT_TRUE(TextAt(image, 340, 282, "9", kBlack, 12));
}

TEST(DrawChart, BandsSpanLowToHighAtTruncatedColumnsAndEqualBucketsHaveNone)
{
    // 320 x 240: plot 200 x 200, base row 220; values 0..1 map to rows 220..20.
    const std::vector<TrendBucket> buckets = {
        {0.5, 0.5, 0.5},     // no band
        {0.75, 0.25, 0.5},   // column 60 + 200/3 = 126, rows 71..170
        {1.0, 0.0, 0.5},     // column 60 + 400/3 = 193, rows 21..220
        {0.75, 0.25, 0.5},   // column 260
    };
    const QRgb band = qRgb(200, 200, 200);
    const QImage image = RenderChart(Series(buckets, 0.0, 1.0, 4), QSize(320, 240), kBlack, true, band, kBlack);
    EXPECT_EQ(CountInColumn(image, 60, 21, 220, band), 0);
    // The mean 0.5 lies on row 220 - 0.5 * 200 = 120 and crosses the band's 100 rows there, which
    // leaves 99.
    EXPECT_EQ(CountInColumn(image, 126, 71, 171, band), 99);  // all but the mean line's row
    EXPECT_EQ(image.pixel(126, 70), kWhite);
    EXPECT_EQ(image.pixel(126, 171), kWhite);
    EXPECT_EQ(image.pixel(127, 100), kWhite);
    // Rows 21 to 219 are 199 pixels, less the one taken by the mean line.
    EXPECT_EQ(CountInColumn(image, 193, 21, 220, band), 198);
    // The last bucket's band lies on the vertical axis; the mean line stops
    // short of its last point.
    EXPECT_EQ(CountInColumn(image, 260, 71, 171, band), 100);
    // The mean line at row 120 from the first bucket to the last.
    EXPECT_EQ(CountInRow(image, 120, 60, 260, kBlack), 200);
}

TEST(DrawChart, ExtremesMapToTheEndsOfTheVerticalAxis)
{
    // Two buckets: one segment from the minimum at the left end of the
    // horizontal axis to the maximum at its right end.
    const std::vector<TrendBucket> buckets = {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}};
    const QImage image = RenderChart(Series(buckets, 0.0, 1.0, 2), QSize(320, 240), kBlue, false);
    // The foot of the vertical axis is here too, so the curve must be drawn after the axes.
    EXPECT_EQ(image.pixel(60, 220), kBlue);
    EXPECT_EQ(image.pixel(160, 120), kBlue);
    // The segment heads for (260, 20) but leaves out its end, so (259, 21) is its last pixel.
    EXPECT_EQ(image.pixel(259, 21), kBlue);
    EXPECT_EQ(CountInColumn(image, 160, 0, 240, kBlue), 1);
}

// Buckets are spaced by the plot's width over their count less one, and heights are scaled by the
// range. A single bucket or equal extremes would make a divisor zero, so both cases must be left
// out before any division.
TEST(DrawChart, NoLineWithoutTwoBucketsOrWithoutARange)
{
    struct Case {
        const char* what;
        TrendSnapshot series;
    };
    const Case cases[] = {
        {"no bucket", Series({}, 0.0, 1.0, 0)},
        {"one bucket", Series({{1.0, 0.0, 0.5}}, 0.0, 1.0, 1)},
        {"equal samples", Series({{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}}, 0.3, 0.3, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = RenderChart(c.series, QSize(320, 240), kBlack, true, qRgb(200, 200, 255), kBlue);
        int coloured = 0;
        // The labels are black here, so only a band or a curve can add to this count.
        for (int y = 0; y < 240; ++y)
            coloured += CountInRow(image, y, 0, 320, kBlue) + CountInRow(image, y, 0, 320, qRgb(200, 200, 255));
        EXPECT_EQ(coloured, 0);
        EXPECT_EQ(image.pixel(260, 100), kAxis);
    }
}

TEST(DrawChart, EmptySeriesShowsItsExtremesOnOpaqueBoxesOverTheAxis)
{
    CTrendSeries series;
    series.Allocate(8);
    // Without samples the series still reports its starting extremes, and the maximum is the
    // negative number -1e200. The chart has to print it rather than fail.
    TrendSnapshot empty = series.Snapshot();
    empty.name = "最优分";
    const QImage image = RenderChart(empty, QSize(400, 300), kBlue, false);
    // The ~200-digit maximum starts at column 5 and covers the axis' top rows.
    EXPECT_TRUE(TextAt(image, 5, 12, QString::fromStdString(FormatFixed6(-1e200).substr(0, 16)), kBlue, 12));
    // The label begins at row 12 and is 12 pixels high, so its box reaches row 23 and hides the
    // axis from row 20, where that starts. The labels are therefore drawn after the axes.
    for (int y = 20; y < 24; ++y)
        EXPECT_NE(image.pixel(60, y), kAxis) << "row " << y;
    EXPECT_EQ(image.pixel(60, 100), kAxis);
    EXPECT_TRUE(TextAt(image, 340, 282, "0", kBlue, 12));
}

TEST(DrawChart, LeavesThePaintersPenAsItWas)
{
    QImage image = WhiteCanvas(200, 200);
    QPainter painter(&image);
    // Colour and width both differ from the default pen, so setting a fresh pen afterwards instead
    // of the saved one would be noticed.
    const QPen pen(QColor(1, 2, 3), 3);
    painter.setPen(pen);
    // One bucket has a band and two buckets give a curve, so the drawing steps that may change the
    // pen all run.
    DrawChart(painter, Series({{0.0, 0.0, 0.0}, {1.0, 0.0, 1.0}}, 0.0, 1.0, 2), QRect(0, 0, 200, 200), Qt::red,
              Qt::green, true);
    EXPECT_EQ(painter.pen(), pen);
}
