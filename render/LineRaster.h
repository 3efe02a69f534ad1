#pragma once
#include <QImage>
#include <QPoint>
#include <QPolygon>
#include <QRgb>

#include <cstdint>
#include <optional>

// 1-pixel lines written straight into a 32-bit image (RGB32, ARGB32 or
// ARGB32_Premultiplied). Painting a long line pixel by pixel through
// QPainter costs tens of nanoseconds a pixel; a random tour of thousands of
// cities has millions of them.
//
// A line covers one pixel per step along its longer extent, the pixel
// nearest the ideal line, a tie going to the smaller coordinate; the result
// does not depend on the direction. Pixels outside the image are skipped.
class CLineRaster {
public:
    // Coordinates are those of the image shifted by `origin`: the point
    // `origin` lands on pixel (0, 0).
    explicit CLineRaster(QImage& image, QPoint origin = QPoint(0, 0));

    // `colour` is written as it is; a translucent one belongs into a
    // premultiplied image, premultiplied.
    void SetColour(QRgb colour) { m_colour = colour; }
    // Dotted: of every three pixels along a polyline the first is in the
    // colour, the other two in `gap`, or left as they are without one.
    void SetDotted(std::optional<QRgb> gap) { m_dotted = true, m_gap = gap; }
    void SetSolid() { m_dotted = false; }

    // The pixels from `from` up to but not including those of `to`.
    void LineTo(QPoint from, QPoint to);
    // Through every point and back to the first; every vertex is covered.
    void ClosedPolyline(const QPolygon& points);
    // Through every point; the last one's pixel is left out.
    void OpenPolyline(const QPolygon& points);

private:
    void Segment(QPoint from, QPoint to, bool withEnd);
    template <bool XMajor>
    void Walk(QPoint from, int steps, int majorSign, int minorDelta, int last);

    uchar* m_bits;
    qsizetype m_bytesPerLine;
    int m_width;
    int m_height;
    QPoint m_origin;
    QRgb m_colour = 0xff000000u;
    bool m_dotted = false;
    std::optional<QRgb> m_gap;
    int64_t m_phase = 0;  // dot position of the next segment's first pixel
};
