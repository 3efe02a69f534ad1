#pragma once
#include "TourSolver.h"
#include "TrendSeries.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

// The one font of every drawing: 12 pixels high, normal weight, a Song face.
QFont TavrioFont();

// Draws the best tour, the dotted elite tour (during a run, after its first
// catastrophe), the city squares and the two marks into the map rectangle
// (left, top, right, bottom). Indices outside the city range draw no mark.
void DrawMap(QPainter& painter, const SolverView& view, int left, int top, int right, int bottom, int currentCity,
             int hoveredCity);

// Composes the whole map view of a W x H client area: white canvas, the
// background picture stretched over the map rectangle when given, the map,
// and the status strip with `statusText`.
void PaintMapView(QPainter& painter, const SolverView& view, const std::string& statusText, int width, int height,
                  const QImage* background, int currentCity, int hoveredCity);

// Draws one series' chart (axes, labels, bands, mean line) into `rect`.
// The caller sets the text colour (the painter's pen colour) beforehand.
void DrawChart(QPainter& painter, const TrendSnapshot& series, const QRect& rect, const QColor& bandColour,
               const QColor& lineColour, bool axisOnRight);

// Renders and saves the three snapshot bitmaps "路径<suffix>",
// "平均分<suffix>" and "最优分<suffix>" in the current directory; every
// failure is ignored. Runs on the worker thread.
void SavePictureLog(CTourSolver& solver, const std::string& suffix);
