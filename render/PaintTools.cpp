#include "PaintTools.h"

#include "Render.h"

#include <QFontMetrics>

#include <cstdlib>

namespace {

// Large enough to be far outside any window, small enough for the
// rasteriser's fixed-point arithmetic.
constexpr double kFarPixel = 4194304.0;

}  // namespace

QPen LinePen(const QColor& colour, Qt::PenStyle style)
{
    QPen pen(colour);
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setStyle(style);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void DrawLineTo(QPainter& painter, QPoint from, QPoint to)
{
    if (from == to)
        return;
    const QPoint d = to - from;
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    if (d.x() == 0 || d.y() == 0) {
        painter.drawLine(from, to - QPoint(sign(d.x()), sign(d.y())));
        return;
    }
    // A slanted line has one pixel per column (or row) of its longer
    // extent: clipping away the end's column (or row) removes exactly it.
    constexpr int reach = 1 << 24;
    QRect keep(QPoint(-reach, -reach), QPoint(reach, reach));
    if (std::abs(d.x()) >= std::abs(d.y())) {
        if (d.x() > 0)
            keep.setRight(to.x() - 1);
        else
            keep.setLeft(to.x() + 1);
    } else {
        if (d.y() > 0)
            keep.setBottom(to.y() - 1);
        else
            keep.setTop(to.y() + 1);
    }
    painter.save();
    painter.setClipRect(keep, Qt::IntersectClip);
    painter.drawLine(from, to);
    painter.restore();
}

void DrawPolylineTo(QPainter& painter, const QPolygon& points)
{
    const int n = points.size();
    if (n < 2)
        return;
    if (n > 2)
        painter.drawPolyline(points.constData(), n - 1);
    DrawLineTo(painter, points[n - 2], points[n - 1]);
}

void PrepareCanvas(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(TavrioFont());
    painter.setPen(LinePen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
}

void DrawTextTopLeft(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics(painter.font());
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

int TruncatePixel(double value)
{
    if (!(value > -kFarPixel))  // also catches NaN
        return value != value ? 0 : -static_cast<int>(kFarPixel);
    if (value > kFarPixel)
        return static_cast<int>(kFarPixel);
    return static_cast<int>(value);
}
