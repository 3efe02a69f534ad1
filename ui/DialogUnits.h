#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Dialog layouts are given in dialog units, which scale with the dialog's
// font: a quarter of the average character width across, an eighth of the
// line height down.
QRect DialogUnitsToPixels(const QWidget& dialog, int x, int y, int width, int height);

// The average character width and the line height of `font`, in pixels.
QSize DialogBaseUnits(const QFont& font);
