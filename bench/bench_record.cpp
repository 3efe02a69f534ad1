// Recording a 7500-city search as the window does: 600 refreshes of a
// 1280 x 800 map view 100 ms apart, each painted from the running search and
// encoded at once, on this thread while the search runs on its own. Reports
// per frame (paint + encode) the CPU time of this thread, which is what a
// frame costs, and the wall time, which on a loaded machine also holds the
// waits for a core; and the process's peak memory while it records.
// Recording keeps up when a frame costs well under the 100 ms period.
#include "AnimationWriter.h"
#include "MapFile.h"
#include "Random.h"
#include "Render.h"
#include "SolverSettings.h"
#include "TourSolver.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kCities = 7500;

// A field of /proc/self/status in MiB (VmRSS, VmHWM).
double StatusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0.0;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<std::size_t>(percent) / 100)];
}

double Mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// Starts the peak (VmHWM) afresh from the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_RecordSearch(benchmark::State& state)
{
    const bool webp = state.range(0) == 1;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavrio-bench-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "setting.cfg") << "\xcd\xbc\xc6\xac\xc8\xd5\xd6\xbe = FALSE\n";  // picture log off
    const std::string film = (dir / (webp ? "film.webp" : "film.gif")).string();
    {
        CTourSolver solver(dir.string() + "/");
        CRandom rng(7);
        GenerateRandomMap(solver, kCities, rng);
        solver.runOptions.seed = 7;
        if (!solver.Start()) {
            state.SkipWithError("the search did not start");
            return;
        }
        // Past the set-up, whose peak is the search's own.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double residentBefore = StatusMiB("VmRSS");
        ResetPeak();

        CAnimationWriter writer;
        if (!writer.Begin(film, QSize(kWidth, kHeight), 100)) {
            state.SkipWithError("cannot create the film");
            solver.Stop();
            return;
        }
        std::vector<double> wallMs, cpuMs;
        auto tick = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuMs();
            QImage frame(kWidth, kHeight, QImage::Format_RGB32);
            {
                QPainter painter(&frame);
                PaintMapView(painter, solver.View(), solver.FormatStatusLine(), kWidth, kHeight, nullptr, -1, -1);
            }
            if (!writer.AddFrame(frame))
                state.SkipWithError("a frame could not be written");
            cpuMs.push_back(ThreadCpuMs() - cpuStart);
            wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            state.PauseTiming();
            tick += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(tick);
            state.ResumeTiming();
        }
        const auto finishStart = std::chrono::steady_clock::now();
        const bool finished = writer.Finish();
        const double finishMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - finishStart).count();
        const double peak = StatusMiB("VmHWM");
        solver.Stop();
        if (!finished)
            state.SkipWithError("the film could not be finished");

        state.counters["cpu_mean_ms"] = Mean(cpuMs);
        state.counters["cpu_p95_ms"] = Percentile(cpuMs, 95);
        state.counters["wall_mean_ms"] = Mean(wallMs);
        state.counters["wall_p95_ms"] = Percentile(wallMs, 95);
        state.counters["finish_ms"] = finishMs;
        state.counters["rss_before_MiB"] = residentBefore;
        state.counters["peak_MiB"] = peak;
        state.counters["file_MiB"] = std::filesystem::file_size(film) / 1048576.0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordSearch)
    ->ArgName("webp")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
