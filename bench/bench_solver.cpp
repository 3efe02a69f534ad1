// Evaluation, mutation, culling and whole generations at the three map
// sizes the batch figures use.
#include "ChildEvaluation.h"
#include "Culling.h"
#include "EvolutionRun.h"
#include "MapFile.h"
#include "Mutate.h"
#include "TourSolver.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// n random cities (as a random map has them) and a tour already scrambled
// by mutations.
struct RandomMap {
    std::vector<CityPos> cities;
    std::vector<int32_t> bestTour;
};

std::unique_ptr<RandomMap> ScrambledMap(int n)
{
    CTourSolver solver("/nonexistent-tavrio-bench/");
    CRandom rng(7);
    GenerateRandomMap(solver, n, rng);
    SolverView view = solver.View();
    auto map = std::make_unique<RandomMap>(RandomMap{std::move(view.cities), std::move(view.bestTour)});
    std::vector<int32_t> scratch(static_cast<std::size_t>(n));
    Chromosome c{map->bestTour.data(), 0.0};
    Mutate(c, c, scratch.data(), n, 800, 10, rng);
    return map;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50)->Arg(500)->Arg(7500);
}

void BM_Evaluate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto map = ScrambledMap(n);
    Chromosome c{map->bestTour.data(), 0.0};
    for (auto _ : state) {
        EvaluateTour(map->cities.data(), n, c);
        benchmark::DoNotOptimize(c.fitness);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Evaluate)->Apply(Sizes);

// A generation's parents: 12 tours of a scrambled map, each some
// operations away from its best tour, with their edges and running sums.
struct Parents {
    static constexpr int kCount = 12, kChildren = 36;
    std::unique_ptr<RandomMap> map;
    std::vector<std::vector<int32_t>> tours;
    std::vector<CTourEdges> edges;
    std::vector<const int32_t*> tourOf;
    std::vector<const CTourEdges*> edgesOf;
    Parents(int n, CRandom& rng) : map(ScrambledMap(n)), edges(kCount)
    {
        tours.assign(kCount, std::vector<int32_t>(map->bestTour.begin(), map->bestTour.begin() + n));
        std::vector<int32_t> scratch(static_cast<std::size_t>(n));
        for (int i = 0; i < kCount; ++i) {
            Chromosome c{tours[i].data(), 0.0};
            Mutate(c, c, scratch.data(), n, 20, 10, rng);
            edges[i].ListEdges(map->cities.data(), tours[i].data(), n);
            edges[i].SumPrefix(n);
            tourOf.push_back(tours[i].data());
            edgesOf.push_back(&edges[i]);
        }
    }
};

// One generation's children (12 parents x 36 one-operation children),
// evaluated from their parents' edges without writing their tours.
void BM_EvaluateChildren(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CRandom rng(11);
    const Parents p(n, rng);
    const int parents = Parents::kCount, children = Parents::kChildren;
    // Fresh operations every round, as in a run: a predictor that could
    // learn one fixed batch would flatter the branches.
    const int batch = parents * children, batches = 64;
    std::vector<ChildJob> jobs;
    for (int b = 0; b < batches; ++b)
        for (int i = 0; i < parents; ++i)
            for (int c = 0; c < children; ++c)
                jobs.push_back(ChildJob{p.tourOf[i], p.edgesOf[i], DrawMutation(rng, n, 10)});
    std::vector<double> fitness(static_cast<std::size_t>(batch));
    CChildEvaluator evaluator;
    const auto method = static_cast<CChildEvaluator::Method>(state.range(1));
    evaluator.Reset(p.map->cities.data(), n, method);
    state.SetLabel(method == CChildEvaluator::Method::Pieces ? "pieces"
                   : method == CChildEvaluator::Method::Rows   ? "rows"
                                                               : "chosen");
    int b = 0;
    for (auto _ : state) {
        evaluator.Evaluate(jobs.data() + static_cast<std::size_t>(b) * batch, batch, fitness.data());
        benchmark::DoNotOptimize(fitness.data());
        b = (b + 1) % batches;
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Arguments: cities, method (0 as the run chooses, 1 pieces, 2 rows).
BENCHMARK(BM_EvaluateChildren)
    ->Args({10, 0})->Args({20, 0})->Args({50, 0})->Args({100, 0})->Args({200, 0})->Args({500, 0})->Args({7500, 0})
    ->Args({50, 1})->Args({50, 2})->Args({160, 1})->Args({160, 2})
    ->Args({256, 1})->Args({256, 2})->Args({500, 1})->Args({500, 2});

// The same children as the run hands them over: a batch read in place,
// one parent's children (a unit) per call.
void BM_EvaluateUnits(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CRandom rng(11);
    const Parents p(n, rng);
    const int parents = Parents::kCount, children = Parents::kChildren;
    // Fresh operations every round, as in BM_EvaluateChildren.
    const int batch = parents * children, batches = 64;
    std::vector<MutationOp> ops;
    for (int k = 0; k < batches * batch; ++k)
        ops.push_back(DrawMutation(rng, n, 10));
    std::vector<double> fitness(static_cast<std::size_t>(batch));
    CChildEvaluator evaluator;
    evaluator.Reset(p.map->cities.data(), n);
    int b = 0;
    for (auto _ : state) {
        const ChildBatch children36{p.tourOf.data(), p.edgesOf.data(), ops.data() + static_cast<std::size_t>(b) * batch,
                                    children};
        for (int unit = 0; unit < parents; ++unit)
            evaluator.Evaluate(children36, unit * children, children, fitness.data() + unit * children);
        benchmark::DoNotOptimize(fitness.data());
        b = (b + 1) % batches;
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_EvaluateUnits)->Arg(20)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(500);

// What writing out one child costs: copy the parent, apply one operation.
void BM_Mutate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto map = ScrambledMap(n);
    std::vector<int32_t> child(static_cast<std::size_t>(n)), scratch(static_cast<std::size_t>(n));
    Chromosome parent{map->bestTour.data(), 0.0}, c{child.data(), 0.0};
    CRandom rng(5);
    for (auto _ : state) {
        Mutate(parent, c, scratch.data(), n, 1, 10, rng);
        benchmark::DoNotOptimize(child.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mutate)->Apply(Sizes);

// One generation's draws (12 x 36 operations) in one go, as the search
// makes them. Arguments: cities, the longest block (0: every block one
// city; above the map: blocks cut to n - 1).
void BM_DrawMany(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)), maxTransfer = static_cast<int>(state.range(1));
    const CMutationDrawer drawer(n, maxTransfer);
    std::vector<MutationOp> ops(432);
    CRandom rng(9);
    for (auto _ : state) {
        drawer.DrawMany(rng, ops.data(), static_cast<int>(ops.size()));
        benchmark::DoNotOptimize(ops.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ops.size()));
}
BENCHMARK(BM_DrawMany)->Args({50, 10})->Args({500, 10})->Args({7500, 10})->Args({50, 0})->Args({7500, 20000});

// The culling of one default generation: 444 members down to 12, by the
// walk (0), the tree (1) and the 16-bit tree (2), and by the 16-bit tree on
// weights that fall mostly on two values (3), as they do in a run.
void BM_Cull(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const int m = 444, keep = 12;
    CRandom rng(3);
    std::vector<int32_t> start(m);
    long long total = 0;
    for (int i = 1; i < m; ++i) {
        if (kind == 3) {
            // As the weights of a run on 50 cities fall: mostly on two values.
            const int p = rng.Next() % 100;
            start[i] = p < 42 ? 17 : p < 79 ? 18 : p < 87 ? 19 : p < 91 ? 16 : 63 + rng.Next() % 60;
        } else {
            start[i] = 15 + rng.Next() % 15;
        }
        total += start[i];
    }
    std::vector<int32_t> weight;
    std::vector<int> slots(m);
    CCullTree cull;
    CCullTree16 narrow;
    for (auto _ : state) {
        weight = start;
        for (int i = 0; i < m; ++i)
            slots[i] = i;
        if (kind >= 2)
            narrow.Cull(weight, m, keep, total, rng, slots.data());
        else if (kind == 1)
            cull.Cull(weight, m, keep, total, rng, slots.data());
        else
            CullByWalk(weight, m, keep, total, rng, slots.data());
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetLabel(kind == 3   ? "16-bit tree, concentrated weights"
                   : kind == 2 ? "16-bit tree"
                   : kind == 1 ? "tree"
                               : "walk");
}
BENCHMARK(BM_Cull)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// One whole generation with the default settings: items/s is generations
// per second of the search itself. Arguments: cities, and the threads that
// share the evaluations (wall time, as the helpers' work counts).
void BM_Generation(benchmark::State& state)
{
    struct : CRunSink {
        void Publish(const RunReport&) override {}
        bool StopRequested(int64_t) override { return false; }
        void SnapshotDue(int32_t) override {}
    } nowhere;
    const int n = static_cast<int>(state.range(0));
    auto map = ScrambledMap(n);
    RunOptions options;
    options.seed = 7;
    options.threads = static_cast<int>(state.range(1));
    state.SetLabel(std::to_string(options.threads) + (options.threads == 1 ? " thread" : " threads"));
    SolverSettings settings;
    settings.pictureLog = false;
    EvolutionRun run(map->cities.data(), n, map->bestTour.data(), settings, std::nullopt, options, nowhere);
    if (!run.Allocate() || !run.Begin()) {
        state.SkipWithError("the run did not start");
        return;
    }
    for (auto _ : state)
        run.Generation();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Generation)
    ->ArgsProduct({{50, 100, 200, 500, 7500}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
