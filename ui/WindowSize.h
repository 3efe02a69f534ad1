#pragma once
#include <QRect>
#include <QSize>

#include <string>

class QWidget;

struct SolverView;

// The counters of a long run on a map of `cityCount` cities: generation
// numbers of eight digits, a countdown of ten, a tour length with as many
// digits as the map can give and more than a day of searching.
SolverView LongRunCounters(int cityCount);

// The client size the main window opens with: its template's 466 x 255
// dialog units in the window's font, widened where the status strip would
// not show `statusText` whole.
QSize FirstClientSize(const QWidget& window, const std::string& statusText);

// `frame` widened by `extra` pixels as far as `available` has room, moved
// left where its right edge would leave it; unchanged when there is no room.
QRect WidenWithin(const QRect& frame, int extra, const QRect& available);
