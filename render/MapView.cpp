/*
 * Paints the map view: tour lines, city squares, marks and the status strip. PaintMapView prepares
 * the painter, lays down white and the optional background, lets DrawMap draw the map, then paints
 * the strip over the bottom and restores the painter. DrawMap turns the cities into pixel
 * positions once and uses them for tours, squares and marks, so these all meet on the same pixels.
 * Lines go out as paths on a vector painter and through CPainterLines otherwise.
 */
#include "PaintTools.h"
#include "Render.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <vector>

namespace {

const QColor kCityColour(0, 0, 168);
const QColor kEliteColour(198, 198, 198);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
constexpr int kStatusTextLeft = 10;
constexpr int kEliteShift = 8;

// The vertices of `tour`, shifted by `shift`. Entries outside the city
// range are left out rather than trusted.
QPolygon TourPolygon(const std::vector<QPoint>& pixels, const std::vector<int32_t>& tour, QPoint shift)
{
    QPolygon polygon;
    polygon.reserve(static_cast<int>(tour.size()));
    for (int32_t city : tour) {
        if (city >= 0 && static_cast<std::size_t>(city) < pixels.size())
            polygon.append(pixels[static_cast<std::size_t>(city)] + shift);
    }
    return polygon;
}

// A closed path through the pixel centres of `polygon`: one vertex each.
QPainterPath CentredPath(const QPolygon& polygon)
{
    QPainterPath path;
    for (int i = 0; i < polygon.size(); ++i) {
        // Pixel (3, 4) reaches from 3 to 4 across and 4 to 5 down, so its centre is (3.5, 4.5); a
        // stroke 1 wide through it covers that pixel instead of straddling two.
        const QPointF centre = QPointF(polygon[i]) + QPointF(0.5, 0.5);
        if (i == 0)
            path.moveTo(centre);
        else
            path.lineTo(centre);
    }
    path.closeSubpath();
    return path;
}

void StrokeVector(QPainter& painter, const QPainterPath& path, const QColor& colour, Qt::PenStyle style)
{
    QPen pen(colour, 1, style);
    pen.setCosmetic(true);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void FillMark(QPainter& painter, QPoint centre, const QColor& ring, const QColor& core)
{
    // For a centre at 10 the ring spans 7 to 13 and the core 8 to 12, which leaves a border one
    // pixel wide. The mark hides the 5 x 5 city square below it, so it must be painted after the
    // squares.
    painter.fillRect(QRect(centre.x() - 3, centre.y() - 3, 7, 7), ring);
    painter.fillRect(QRect(centre.x() - 2, centre.y() - 2, 5, 5), core);
}

}  // namespace

QFont TavrioFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    // Crisp glyphs in exactly the text colour, as a bitmap Song face gives.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void DrawMap(QPainter& painter, const SolverView& view, int left, int top, int right, int bottom, int currentCity,
             int hoveredCity)
{
    const std::size_t count = view.cities.size();
    if (count == 0)
        return;
    const int w = right - left;
    const int h = bottom - top;
    std::vector<QPoint> pixels;
    pixels.reserve(count);
    // A coordinate scales with the map's size: 0.5 in a map 640 wide, with left at 0, lands on
    // pixel 320. Each city gets one entry in order, so the city numbers of a tour index this
    // vector directly.
    for (const CityPos& city : view.cities)
        pixels.emplace_back(left + TruncatePixel(w * city.x), top + TruncatePixel(h * city.y));

    const bool drawElite = view.running && view.catastropheCount != 0 && view.eliteTour != view.bestTour;
    if (IsVectorPainter(painter)) {
        StrokeVector(painter, CentredPath(TourPolygon(pixels, view.bestTour, QPoint(0, 0))), painter.pen().color(),
                     Qt::SolidLine);
        if (drawElite)
            StrokeVector(painter, CentredPath(TourPolygon(pixels, view.eliteTour, QPoint(kEliteShift, kEliteShift))),
                         kEliteColour, Qt::DotLine);
    } else {
        const QColor tourColour = painter.pen().color();
        const bool opaqueGaps = painter.backgroundMode() == Qt::OpaqueMode;
        // Without an opaque background the gaps are not painted at all; the elite colour then only
        // fills the third place in the list below and, being opaque, does not rule out direct
        // writing.
        const QColor gapColour = opaqueGaps ? painter.background().color() : kEliteColour;
        // This object must go before the squares are painted: when it works on a layer, the lines
        // reach the painter only in its destructor and would otherwise cover cities and marks.
        CPainterLines lines(painter, {tourColour, kEliteColour, gapColour});
        CLineRaster& raster = lines.Raster();
        raster.SetColour(CPainterLines::Pixel(tourColour));
        raster.ClosedPolyline(TourPolygon(pixels, view.bestTour, QPoint(0, 0)));

        if (drawElite) {
            raster.SetColour(CPainterLines::Pixel(kEliteColour));
            raster.SetDotted(opaqueGaps ? std::optional<QRgb>(CPainterLines::Pixel(gapColour)) : std::nullopt);
            raster.ClosedPolyline(TourPolygon(pixels, view.eliteTour, QPoint(kEliteShift, kEliteShift)));
        }
    }

    for (const QPoint& p : pixels)
        painter.fillRect(QRect(p.x() - 2, p.y() - 2, 5, 5), kCityColour);

    // The current city's mark goes last, so it wins when both fall on one city.
    if (hoveredCity >= 0 && static_cast<std::size_t>(hoveredCity) < count)
        FillMark(painter, pixels[static_cast<std::size_t>(hoveredCity)], kRed, kGreen);
    if (currentCity >= 0 && static_cast<std::size_t>(currentCity) < count)
        FillMark(painter, pixels[static_cast<std::size_t>(currentCity)], kGreen, kRed);
}

void PaintMapView(QPainter& painter, const SolverView& view, const std::string& statusText, int width, int height,
                  const QImage* background, int currentCity, int hoveredCity)
{
    if (width < 1 || height < 1)
        return;
    painter.save();
    PrepareCanvas(painter);
    painter.fillRect(QRect(0, 0, width, height), Qt::white);

    const int mapHeight = height - kStatusStripHeight;
    if (background != nullptr && !background->isNull() && mapHeight > 0)
        painter.drawImage(
            0, 0, background->scaled(width, mapHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    DrawMap(painter, view, 0, 0, width, mapHeight, currentCity, hoveredCity);

    // The strip also covers whatever of the map spilled below its rectangle.
    painter.fillRect(QRect(0, mapHeight, width, kStatusStripHeight), Qt::white);
    if (IsVectorPainter(painter)) {
        painter.fillRect(QRect(0, height - 19, width, 1), Qt::black);
    } else {
        // LineTo leaves out its end pixel, so a width of 800 fills columns 0 to 799. The inner
        // scope makes sure the line is laid down before the text is drawn.
        CPainterLines lines(painter, {Qt::black});
        lines.Raster().SetColour(CPainterLines::Pixel(Qt::black));
        lines.Raster().LineTo(QPoint(0, height - 19), QPoint(width, height - 19));
    }
    DrawTextTopLeft(painter, kStatusTextLeft, height - 15, QString::fromStdString(statusText));
    painter.restore();
}

// Uses the same font and left offset as PaintMapView, so the result is where the drawn text ends:
// an advance of 200 gives 210. No right margin is included.
int StatusStripWidth(const std::string& statusText)
{
    return kStatusTextLeft + QFontMetrics(TavrioFont()).horizontalAdvance(QString::fromStdString(statusText));
}
