#pragma once
#include "TourSolver.h"
#include "TrendSeries.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

// The trend window, CTrendDlg, is declared in TrendDlg.h.

// The one font of every drawing: 12 pixels high, normal weight, a Song face.
QFont TavrioFont();

// Draws the best tour, the dotted elite tour (during a run, after its first
// catastrophe), the city squares and the two marks into the map rectangle
// (left, top, right, bottom). Indices outside the city range draw no mark.
// Lines are 1 pixel wide: the best tour in the painter's pen colour, the
// dotted tour's gaps in the painter's background colour when its background
// mode is opaque.
void DrawMap(QPainter& painter, const SolverView& view, int left, int top, int right, int bottom, int currentCity,
             int hoveredCity);

// Composes the whole map view of a W x H client area: white canvas, the
// background picture stretched over the map rectangle when given, the map,
// and the status strip with `statusText`. Sets up its own font, pens and
// background; draws nothing when width or height is below 1.
void PaintMapView(QPainter& painter, const SolverView& view, const std::string& statusText, int width, int height,
                  const QImage* background, int currentCity, int hoveredCity);

// Draws one series' chart (axes, labels, bands, mean line) into `rect`,
// whose edges are (x, y, x + width, y + height). The caller sets the text
// colour (the painter's pen colour) beforehand; labels stand on an opaque
// box of the painter's background colour.
void DrawChart(QPainter& painter, const TrendSnapshot& series, const QRect& rect, const QColor& bandColour,
               const QColor& lineColour, bool axisOnRight);

// How the trend window and the picture log draw each of the two series.
struct ChartStyle {
    QColor band;
    QColor line;
    QColor text;
    bool axisOnRight;
};
extern const ChartStyle kAverageChartStyle;  // grey band, black, axis right
extern const ChartStyle kBestChartStyle;     // light-blue band, blue, axis left

// DrawChart with the style's text colour.
void DrawStyledChart(QPainter& painter, const TrendSnapshot& series, const QRect& rect, const ChartStyle& style);

// The size of a picture-log snapshot, which batch recordings share.
inline constexpr int kSnapshotWidth = 880;
inline constexpr int kSnapshotHeight = 660;

// Renders and saves the three snapshot bitmaps "路径<suffix>",
// "平均分<suffix>" and "最优分<suffix>" (880 x 660 BMP) in the current
// directory; every failure is ignored, and a series the solver does not
// point at has no chart file. Runs on the worker thread. Needs a
// QGuiApplication (fonts); without one nothing is drawn or saved, so a
// program without a window creates one, e.g. with the "offscreen" platform.
void SavePictureLog(CTourSolver& solver, const std::string& suffix);

// Makes the solver's catastrophes call SavePictureLog (the solver itself
// only calls its hook when the picture-log setting is on). Each run numbers
// its snapshots from 000, unless snapshot files of an earlier run are there:
// then it goes on after the highest number found, so none is overwritten.
void InstallPictureLog(CTourSolver& solver);

// The client width the map view needs to show `statusText` whole in its
// status strip.
int StatusStripWidth(const std::string& statusText);

// The number after which a run's snapshots go on in `dir`: one past the
// highest number of a snapshot file found there, 0 when there is none.
int FirstFreeSnapshotNumber(const QString& dir);
