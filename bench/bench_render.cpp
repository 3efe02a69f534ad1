// One paint of the map view (map plus status strip) of a large map into an
// off-screen picture, as the window repaints ten times a second during a run.
#include "Render.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <numeric>

namespace {

// A reproducible spread of cities and a tour that zigzags across the map,
// so its edges are long as in an early search.
SolverView LargeMap(int count)
{
    SolverView view;
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7fff) / 32767.0;
    };
    for (int i = 0; i < count; ++i)
        view.cities.push_back(CityPos{0.01 + 0.98 * next(), 0.01 + 0.98 * next()});
    view.bestTour.resize(static_cast<std::size_t>(count));
    std::iota(view.bestTour.begin(), view.bestTour.end(), 0);
    view.eliteTour = view.bestTour;
    std::swap(view.eliteTour[0], view.eliteTour[1]);
    view.running = true;
    view.catastropheCount = 1;  // the dotted elite tour is drawn too
    return view;
}

// The same cities visited strip by strip, as short as a tour gets once
// the search has polished it.
SolverView ShortTour(int count)
{
    SolverView view = LargeMap(count);
    const int strips = 40;
    const auto key = [&](int32_t i) {
        const CityPos& c = view.cities[static_cast<std::size_t>(i)];
        const int strip = static_cast<int>(c.y * strips);
        return std::make_pair(strip, strip % 2 == 0 ? c.x : -c.x);
    };
    std::sort(view.bestTour.begin(), view.bestTour.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    view.eliteTour = view.bestTour;
    std::swap(view.eliteTour[0], view.eliteTour[1]);
    return view;
}

void PaintLoop(benchmark::State& state, const SolverView& view)
{
    const std::string status = "7500个城市 第00001234代 最优产生于第00001200代 分数0.050000 里程20.000000 "
                               "灾变倒计数0800 灾变计数001 群体平均分0.040000 用时0-00:01:00";
    const int width = 1280, height = 800;
    for (auto _ : state) {
        // The window makes its off-screen picture anew for every paint.
        QImage canvas(width, height, QImage::Format_RGB32);
        QPainter painter(&canvas);
        PaintMapView(painter, view, status, width, height, nullptr, 10, 20);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// A random visiting order: every edge long, the worst case.
void BM_PaintMapView(benchmark::State& state)
{
    PaintLoop(state, LargeMap(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PaintMapView)->Arg(500)->Arg(7500)->Unit(benchmark::kMillisecond);

void BM_PaintMapViewShortTour(benchmark::State& state)
{
    PaintLoop(state, ShortTour(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PaintMapViewShortTour)->Arg(7500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the status text
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
