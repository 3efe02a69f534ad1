#include "LineRaster.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

}  // namespace

CLineRaster::CLineRaster(QImage& image, QPoint origin)
    : m_bits(image.bits()),
      m_bytesPerLine(image.bytesPerLine()),
      m_width(image.width()),
      m_height(image.height()),
      m_origin(origin)
{
}

void CLineRaster::LineTo(QPoint from, QPoint to)
{
    m_phase = 0;
    Segment(from, to, false);
}

void CLineRaster::ClosedPolyline(const QPolygon& points)
{
    m_phase = 0;
    const int n = points.size();
    for (int i = 0; i + 1 < n; ++i)
        Segment(points[i], points[i + 1], true);
    if (n > 1)
        Segment(points[n - 1], points[0], true);
}

void CLineRaster::OpenPolyline(const QPolygon& points)
{
    m_phase = 0;
    const int n = points.size();
    // The shared vertices are covered as the start of the following segment.
    for (int i = 0; i + 1 < n; ++i)
        Segment(points[i], points[i + 1], false);
}

void CLineRaster::Segment(QPoint from, QPoint to, bool withEnd)
{
    from -= m_origin;
    to -= m_origin;
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0)
        return;
    const int last = withEnd ? steps : steps - 1;
    if (std::abs(dx) >= std::abs(dy))
        Walk<true>(from, steps, dx > 0 ? 1 : -1, dy, last);
    else
        Walk<false>(from, steps, dy > 0 ? 1 : -1, dx, last);
    m_phase += steps;
}

// Steps i = 0..last along the major axis; the minor offset of step i is
// ceil((2 i d - steps) / (2 steps)), the nearest integer to i d / steps with
// ties rounded down, kept as quotient q and remainder r of that division.
template <bool XMajor>
void CLineRaster::Walk(QPoint from, int steps, int majorSign, int minorDelta, int last)
{
    const int major0 = XMajor ? from.x() : from.y();
    const int minor0 = XMajor ? from.y() : from.x();
    const int majorExtent = XMajor ? m_width : m_height;
    const int minorExtent = XMajor ? m_height : m_width;

    // Only the steps whose major coordinate lies inside the image.
    int64_t first = 0;
    int64_t stop = last;
    if (majorSign > 0) {
        first = std::max<int64_t>(first, -static_cast<int64_t>(major0));
        stop = std::min<int64_t>(stop, static_cast<int64_t>(majorExtent) - 1 - major0);
    } else {
        first = std::max<int64_t>(first, static_cast<int64_t>(major0) - (majorExtent - 1));
        stop = std::min<int64_t>(stop, major0);
    }
    if (first > stop)
        return;

    const int64_t denominator = 2 * static_cast<int64_t>(steps);
    const int64_t increment = 2 * static_cast<int64_t>(minorDelta);
    const int64_t numerator = first * increment - steps;
    int64_t q = CeilDiv(numerator, denominator);
    int64_t r = q * denominator - numerator;

    // Locals, so that writing pixels cannot be taken to change them.
    const int64_t rowStride = m_bytesPerLine / 4;
    const int64_t majorStride = XMajor ? majorSign : majorSign * rowStride;
    const int64_t minorStride = XMajor ? rowStride : 1;
    const int64_t x0 = XMajor ? major0 + majorSign * first : minor0 + q;
    const int64_t y0 = XMajor ? minor0 + q : major0 + majorSign * first;
    // Index of the current pixel; outside the image while the minor
    // coordinate is, and only used inside.
    uint32_t* const pixels = reinterpret_cast<uint32_t*>(m_bits);
    int64_t at = y0 * rowStride + x0;
    int64_t minor = minor0 + q;
    const QRgb colour = m_colour;
    const bool dotted = m_dotted;
    const bool gapped = m_gap.has_value();
    const QRgb gap = m_gap.value_or(0);
    int dot = static_cast<int>((m_phase + first) % 3);

    for (int64_t i = first; i <= stop; ++i) {
        if (minor >= 0 && minor < minorExtent) {
            if (!dotted || dot == 0)
                pixels[at] = colour;
            else if (gapped)
                pixels[at] = gap;
        }
        if (++dot == 3)
            dot = 0;
        at += majorStride;
        r -= increment;
        if (r < 0) {
            r += denominator;
            ++minor;
            at += minorStride;
        } else if (r >= denominator) {
            r -= denominator;
            --minor;
            at -= minorStride;
        }
    }
}
