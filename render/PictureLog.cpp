#include "PaintTools.h"
#include "Render.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kLogWidth = kSnapshotWidth;
constexpr int kLogHeight = kSnapshotHeight;

void Save(const QImage& image, const std::string& prefix, const std::string& suffix)
{
    // A failed save is ignored: the search goes on either way.
    image.save(QString::fromStdString(prefix + suffix), "BMP");
}

void SaveChart(QPainter& painter, QImage& canvas, const TrendSnapshot& series, const ChartStyle& style,
               const std::string& prefix, const std::string& suffix)
{
    const QRect rect(0, 0, kLogWidth, kLogHeight);
    painter.fillRect(rect, Qt::white);
    DrawStyledChart(painter, series, rect, style);
    Save(canvas, prefix, suffix);
}

}  // namespace

void SavePictureLog(CTourSolver& solver, const std::string& suffix)
{
    // Fonts need the application's font database.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;

    QImage canvas(kLogWidth, kLogHeight, QImage::Format_RGB32);
    if (canvas.isNull())
        return;
    QPainter painter(&canvas);
    PrepareCanvas(painter);

    // Called by the worker between two reports: the view and the series
    // show the same generation.
    const SolverView view = solver.View();
    PaintMapView(painter, view, FormatStatusLine(view), kLogWidth, kLogHeight, nullptr, -1, -1);
    Save(canvas, "路径", suffix);

    TrendSnapshot best, average;
    solver.ReadSeries(best, average);
    if (solver.avgSeries)
        SaveChart(painter, canvas, average, kAverageChartStyle, "平均分", suffix);
    if (solver.bestSeries)
        SaveChart(painter, canvas, best, kBestChartStyle, "最优分", suffix);
}

int FirstFreeSnapshotNumber(const QString& dir)
{
    static const QRegularExpression name(QStringLiteral("^(路径|平均分|最优分)(\\d+)\\.bmp$"));
    long long highest = -1;
    for (const QString& file : QDir(dir).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(2).toLongLong());
    }
    return static_cast<int>(std::min<long long>(highest + 1, 1000000000));
}

void InstallPictureLog(CTourSolver& solver)
{
    // The loop numbers a run's catastrophes from 0; a run starting where an
    // earlier one left snapshots goes on after them.
    auto first = std::make_shared<int>(0);
    solver.pictureLogHook = [first](CTourSolver& s, const std::string& suffix) {
        const int catastrophe = std::atoi(suffix.c_str());
        if (catastrophe == 0)
            *first = FirstFreeSnapshotNumber(QDir::currentPath());
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "%03lld.bmp", static_cast<long long>(*first) + catastrophe);
        SavePictureLog(s, numbered);
    };
}
