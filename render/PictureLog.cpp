#include "PaintTools.h"
#include "Render.h"

#include <QGuiApplication>

namespace {

constexpr int kLogWidth = 880;
constexpr int kLogHeight = 660;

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

void InstallPictureLog(CTourSolver& solver)
{
    solver.pictureLogHook = [](CTourSolver& s, const std::string& suffix) { SavePictureLog(s, suffix); };
}
