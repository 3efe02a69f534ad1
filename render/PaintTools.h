#pragma once
#include "LineRaster.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <initializer_list>
#include <optional>

// Every line of the program is 1 pixel wide and drawn by CLineRaster. Closed
// polylines cover every vertex; open lines are drawn "to" a point, up to but
// not including its pixel, so a line to column W ends at W - 1.

// Gives a painter's lines to CLineRaster: straight into the painter's image
// when it paints 1:1, unclipped and opaquely onto a 32-bit image of its own,
// otherwise into a transparent layer that is laid over with the painter when
// this object goes. Text and fills of the painter in between stay in order
// only in the first case, so a layer's scope holds lines alone.
class CPainterLines {
public:
    // `colours`: every colour the lines will use.
    CPainterLines(QPainter& painter, std::initializer_list<QColor> colours);
    ~CPainterLines();
    CPainterLines(const CPainterLines&) = delete;
    CPainterLines& operator=(const CPainterLines&) = delete;

    CLineRaster& Raster() { return *m_raster; }
    // The pixel value of `colour` for Raster().
    static QRgb Pixel(const QColor& colour) { return qPremultiply(colour.rgba()); }
    bool Direct() const { return m_layer.isNull(); }

private:
    QPainter& m_painter;
    QImage m_layer;
    QPoint m_origin;
    std::optional<CLineRaster> m_raster;
};

// True when the painter draws vectors (an SVG or PDF file): lines are then
// drawn as paths through the pixel centres CLineRaster would fill, not as
// pixels.
bool IsVectorPainter(const QPainter& painter);

// The state every canvas starts from: the program's font, a black pen (the
// text and tour colour), opaque white behind text and between dots.
void PrepareCanvas(QPainter& painter);

// Draws `text` with its top-left corner at (x, y) in the pen's colour, in
// the painter's background mode and background colour.
void DrawTextTopLeft(QPainter& painter, int x, int y, const QString& text);

// A double pixel offset truncated toward zero, held inside a range that
// int arithmetic on coordinates survives, so far-off cities stay defined.
int TruncatePixel(double value);
