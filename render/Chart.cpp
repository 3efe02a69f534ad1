/*
 * Draws a trend series as a chart: axes and labels first, then a vertical stroke from low to high
 * for each bucket with a spread, and the line of means on top. DrawStyledChart puts the style's
 * text colour into the pen, from which DrawChart takes its label colour. A series without a usable
 * range of values gets axes and labels only.
 */
#include "NumberText.h"
#include "PaintTools.h"
#include "Render.h"

#include <cmath>
#include <cstdint>

const ChartStyle kAverageChartStyle{QColor(200, 200, 200), QColor(0, 0, 0), QColor(0, 0, 0), true};
const ChartStyle kBestChartStyle{QColor(200, 200, 255), QColor(0, 0, 255), QColor(0, 0, 255), false};

namespace {

const QColor kAxisColour(192, 192, 192);

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

}  // namespace

void DrawChart(QPainter& painter, const TrendSnapshot& series, const QRect& rect, const QColor& bandColour,
               const QColor& lineColour, bool axisOnRight)
{
    const int left = rect.x();
    const int top = rect.y();
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    const QColor textColour = painter.pen().color();

    painter.save();
    painter.setBackgroundMode(Qt::OpaqueMode);

    // Axes: the vertical one, then the horizontal one from its foot.
    const int axisX = axisOnRight ? right - 60 : left + 60;
    // The plot spans left + 60 to right - 60 either way; the flag only picks the end that carries
    // the vertical axis.
    const int farX = axisOnRight ? left + 60 : right - 60;
    {
        CPainterLines lines(painter, {kAxisColour});
        lines.Raster().SetColour(CPainterLines::Pixel(kAxisColour));
        lines.Raster().OpenPolyline(
            QPolygon({QPoint(axisX, top + 20), QPoint(axisX, bottom - 20), QPoint(farX, bottom - 20)}));
    }

    painter.setPen(textColour);
    const int labelX = axisOnRight ? right - 58 : left + 5;
    DrawTextTopLeft(painter, labelX, top + 12, Text(FormatFixed6(series.maxValue)));
    DrawTextTopLeft(painter, labelX, bottom - 28, Text(FormatFixed6(series.minValue)));
    DrawTextTopLeft(painter, left + 60, bottom - 18, QStringLiteral("0"));
    DrawTextTopLeft(painter, right - 60, bottom - 18, QString::number(series.sampleTotal));
    DrawTextTopLeft(painter, labelX, (top + bottom) / 2, Text(series.name));

    painter.restore();

    // One bucket count for the whole drawing. All samples equal: no scale,
    // so no band and no line.
    const int count = static_cast<int>(series.buckets.size());
    const double range = series.maxValue - series.minValue;
    // Two buckets are needed because column divides by count - 1. Written as a negation, the range
    // test also turns away NaN.
    if (count < 2 || !(range > 0.0) || !std::isfinite(range))
        return;
    const double inv = 1.0 / range;
    const int plotW = right - left - 120;
    const int plotH = bottom - top - 40;
    const int base = bottom - 20;
    // Rows grow downwards, so the minimum sits on base and the maximum at top + 20. With top 0,
    // height 240 and values from 10 to 20, base is 220, plotH 200, and 15 lands on row 120.
    const auto row = [&](double v) { return TruncatePixel(base - (v - series.minValue) * inv * plotH); };
    const auto column = [&](int i) {
        // The product is taken in 64 bits so that it cannot overflow int. With plotW 300 and four
        // buckets the offsets are 0, 100, 200 and 300, the last exactly at right - 60.
        return left + 60 + static_cast<int>(static_cast<int64_t>(i) * plotW / (count - 1));
    };

    CPainterLines lines(painter, {bandColour, lineColour});
    CLineRaster& raster = lines.Raster();
    raster.SetColour(CPainterLines::Pixel(bandColour));
    for (int i = 0; i < count; ++i) {
        const TrendBucket& b = series.buckets[static_cast<std::size_t>(i)];
        // Such a bucket has no height to show, and the mean line passes through its point anyway.
        if (b.low == b.high && b.high == b.mean)
            continue;
        const int x = column(i);
        raster.LineTo(QPoint(x, row(b.low)), QPoint(x, row(b.high)));
    }

    QPolygon meanLine;
    meanLine.reserve(count);
    for (int i = 0; i < count; ++i)
        meanLine.append(QPoint(column(i), row(series.buckets[static_cast<std::size_t>(i)].mean)));
    raster.SetColour(CPainterLines::Pixel(lineColour));
    raster.OpenPolyline(meanLine);
}

void DrawStyledChart(QPainter& painter, const TrendSnapshot& series, const QRect& rect, const ChartStyle& style)
{
    painter.save();
    painter.setPen(style.text);
    DrawChart(painter, series, rect, style.band, style.line, style.axisOnRight);
    painter.restore();
}
