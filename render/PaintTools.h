#pragma once
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QString>

// Pixel conventions shared by every drawing of the program.
//
// Lines use a 1-pixel cosmetic pen without antialiasing, which covers both
// end pixels whatever the direction; closed polylines are drawn that way.
// Open lines are drawn "to" a point: up to but not including its pixel, so a
// line to column W ends at W - 1 and a band to a row stops short of it.

QPen LinePen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine);

// The pixels of the line from `from` to `to` without the pixel of `to`;
// nothing when they are equal.
void DrawLineTo(QPainter& painter, QPoint from, QPoint to);

// Through every point in order, the last one's pixel left out.
void DrawPolylineTo(QPainter& painter, const QPolygon& points);

// The state every canvas starts from: the program's font, a black line pen
// (also the text colour), opaque white behind text and between dots.
void PrepareCanvas(QPainter& painter);

// Draws `text` with its top-left corner at (x, y) in the pen's colour, in
// the painter's background mode and background colour.
void DrawTextTopLeft(QPainter& painter, int x, int y, const QString& text);

// A double pixel offset truncated toward zero, held inside a range the
// painter handles, so far-off cities stay defined.
int TruncatePixel(double value);
