#pragma once
#include "TourSolver.h"
#include "TrendSeries.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// The height of the status strip below the map, in pixels: the map view
// paints it, and the window's mouse maps pixels above it.
inline constexpr int kStatusStripHeight = 20;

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

// The snapshots' names start with these, in every language: the map, the
// average score's chart and the best score's chart.
inline constexpr char kMapSnapshotName[] = "路径";
inline constexpr char kAverageSnapshotName[] = "平均分";
inline constexpr char kBestSnapshotName[] = "最优分";
// "<prefix>NNN.bmp": the number with at least three digits.
QString SnapshotFileName(const QString& prefix, long long number);

// Renders and saves the three snapshot bitmaps of `number` (880 x 660 BMP,
// named by SnapshotFileName) in the current directory; every failure is
// ignored, and a series the solver does not point at has no chart file.
// Runs on the worker thread. Needs a QGuiApplication (fonts); without one
// nothing is drawn or saved, so a program without a window creates one,
// e.g. with the "offscreen" platform.
void SavePictureLog(CTourSolver& solver, int number);

// The room on a file system, in bytes.
struct DiskRoom {
    uint64_t free = 0;  // what an unprivileged writer may still use
    uint64_t total = 0;
};
// The room on the file system holding `dir`; none when it cannot be told.
std::optional<DiskRoom> DiskRoomOf(const std::string& dir);
// Whether snapshots may still be written: at least 1 GiB and 5% free.
bool EnoughRoomForSnapshots(const DiskRoom& room);

// Claims the lowest number from `from` on for which none of the files
// "<prefix>NNN.bmp" exists in `dir`, by creating them all exclusively, so
// two runs in one folder never write the same files. -1 when the folder
// takes no file.
int ClaimSnapshotNumber(const QString& dir, int from, const QStringList& prefixes);

struct PictureLogOptions {
    // The room where the snapshots go; tests put in their own figures.
    std::function<std::optional<DiskRoom>(const std::string& dir)> diskRoom = DiskRoomOf;
    // Called on the worker, once a run, when the picture log pauses for
    // want of room.
    std::function<void()> onPaused;
};

// Makes the solver's catastrophes call SavePictureLog (the solver itself
// only calls its hook when the picture-log setting is on). Each run numbers
// its snapshots from 000, unless snapshot files of an earlier run are there:
// then it goes on after the highest number found, so none is overwritten.
// Before each snapshot the room left is checked; short of it, the log
// pauses for the rest of the run.
void InstallPictureLog(CTourSolver& solver, PictureLogOptions options = {});

// The client width the map view needs to show `statusText` whole in its
// status strip.
int StatusStripWidth(const std::string& statusText);

// The number after which a run's snapshots go on in `dir`: one past the
// highest number of a snapshot file found there, 0 when there is none.
int FirstFreeSnapshotNumber(const QString& dir);
