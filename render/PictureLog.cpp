#include "PaintTools.h"
#include "Render.h"

#include <QGuiApplication>

namespace {

constexpr int kLogWidth = kSnapshotWidth;
constexpr int kLogHeight = kSnapshotHeight;

void Save(const QImage& image, const std::string& prefix, const std::string& suffix)
{
    // A failed save is ignored: the search goes on either way.
    image.save(QString::fromStdString(prefix + suffix), "BMP");
}

void SaveChart(QPainter& painter, QImage& canvas, const CTrendSeries* series, const ChartStyle& style,
               const std::string& prefix, const std::string& suffix)
{
    if (series == nullptr)
        return;
    const QRect rect(0, 0, kLogWidth, kLogHeight);
    painter.fillRect(rect, Qt::white);
    DrawStyledChart(painter, series->Snapshot(), rect, style);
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

    PaintMapView(painter, solver.View(), solver.FormatStatusLine(), kLogWidth, kLogHeight, nullptr, -1, -1);
    Save(canvas, "路径", suffix);

    SaveChart(painter, canvas, solver.avgSeries, kAverageChartStyle, "平均分", suffix);
    SaveChart(painter, canvas, solver.bestSeries, kBestChartStyle, "最优分", suffix);
}

void InstallPictureLog(CTourSolver& solver)
{
    solver.pictureLogHook = [](CTourSolver& s, const std::string& suffix) { SavePictureLog(s, suffix); };
}
