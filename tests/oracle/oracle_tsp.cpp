// A second, deliberately plain implementation of the search, for the oracle
// tests: the same map, settings, seed and generation count must give the
// batch mode's tour and status line bit for bit.
//
// It links nothing of the project, so it cannot share a fault with it. Every
// step is written the slow, obvious way: distances from the positions each
// time, one child at a time, a linear walk for every discard, one thread.
// Where it follows a choice the program had to make for itself, a comment
// says so.
//
// usage: oracle_tsp (--map FILE | --random N) --seed S --generations G
//                   [--seeds A] [--children B] [--max-transfer C]
//                   [--cat-init D] [--cat-factor F] [--out FILE]
// Prints the final status line on stdout and counts of the cull's rare
// branches on stderr ("oracle NAME VALUE" lines).

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

struct City {
    double x = 0.0;
    double y = 0.0;
};

struct Member {
    std::vector<int32_t> tour;
    double fitness = 0.0;
    int32_t weight = 0;
};

// The program's own generator: the same sequence on every platform.
class Generator {
public:
    void Seed(uint32_t seed) { state = seed; }
    int Next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }

private:
    uint32_t state = 1;
};

struct Settings {
    int seedCount = 12;
    int childCount = 36;
    int maxTransfer = 10;
    int catastropheInit = 800;
    double catastropheFactor = 3.6;
};

// How often the cull met its rare branches; the tests check that the cases
// meant to reach them do.
struct CullCounts {
    long long culls = 0;
    long long startedAtOrBelowZero = 0;  // W <= 0 before the first discard
    long long uniformDiscards = 0;       // discards made while W <= 0
    long long ranOut = 0;                // culls whose W fell from above 0 to 0
    long long negativeWeights = 0;       // culls with a weight below 0
    long long unfitWeights = 0;          // culls with a weight or total beyond an int
    long long redraws = 0;
    long long largestTotal = 0;          // largest W before a cull's first discard
    long long improvedAtCountdown = 0;   // the countdown's Improve found a better elite
    long long clampedSpans = 0;          // spans that grew past the largest int
};

class Search {
public:
    Search(std::vector<City> cities, std::vector<int32_t> bestTour, const Settings& settings)
        : cities(std::move(cities)), bestTour(std::move(bestTour)), cfg(settings),
          n(static_cast<int>(this->cities.size()))
    {
        eliteTour = this->bestTour;
    }

    void Run(uint32_t seed, long long generations);
    std::string StatusLine() const;
    bool WriteMap(const char* path) const;
    const CullCounts& Counts() const { return counts; }

private:
    double Distance(int a, int b) const
    {
        const double dx = cities[a].x - cities[b].x;
        const double dy = cities[a].y - cities[b].y;
        return std::sqrt(dx * dx + dy * dy);
    }

    void Evaluate(Member& c) const;
    void Improve(Member& c) const;
    void Mutate(const Member& parent, Member& child, int k);
    void Generation();
    void Catastrophe();
    void Cull();

    std::vector<City> cities;
    std::vector<int32_t> bestTour;
    std::vector<int32_t> eliteTour;
    Settings cfg;
    int n;

    double bestFitness = 1.0;
    double averageFitness = 1.0;
    long long generation = 1;
    long long bestGeneration = 1;
    int catastropheCountdown = 800;
    int catastropheCount = 0;
    long long elapsed = 0;
    int countdownSpan = 0;

    uint32_t runSeed = 0;
    Generator rng;
    std::vector<Member> pop;
    std::vector<int32_t> scratch;
    double genBest = 0.0;
    double S = 0.0;
    int bestSlot = 0;
    int m = 0;
    std::time_t start = 0;
    CullCounts counts;
};

// Each inner edge is computed again from the positions rather than read from
// a table: (a - b)^2 and (b - a)^2 are the same double, so the length is the
// one a table of d(max, min) gives.
void Search::Evaluate(Member& c) const
{
    const std::vector<int32_t>& t = c.tour;
    double length = Distance(t[n - 1], t[0]);
    for (int i = 1; i < n; ++i)
        length += Distance(t[i], t[i - 1]);
    c.fitness = length < 0.00001 ? 100000.0 : 1.0 / length;
}

void Search::Improve(Member& c) const
{
    if (n < 3)
        return;
    std::vector<int32_t>& t = c.tour;
    int passes = 0;
    bool exchanged = false;
    do {
        exchanged = false;
        double enter = Distance(t[n - 1], t[0]);
        double enterSwapped = Distance(t[n - 1], t[1]);
        for (int i = 1; i <= n - 2; ++i) {
            const double leave = Distance(t[i + 1], t[i]);
            const double leaveSwapped = Distance(t[i + 1], t[i - 1]);
            if (enterSwapped + leaveSwapped < enter + leave) {
                std::swap(t[i - 1], t[i]);
                exchanged = true;
            }
            enter = Distance(t[i - 1], t[i]);
            enterSwapped = leaveSwapped;
        }
        ++passes;
    } while (passes <= 5 && exchanged);
    Evaluate(c);
}

void Search::Mutate(const Member& parent, Member& child, int k)
{
    if (&parent != &child)
        child.tour = parent.tour;
    std::vector<int32_t>& t = child.tour;
    for (int op = 0; op < k; ++op) {
        const int r = rng.Next();
        if (r % 2 == 0) {
            int a = rng.Next() % n;
            int b = rng.Next() % n;
            if (a == b)
                b = (b + 1) % n;
            if (a <= b) {
                while (a < b) {
                    std::swap(t[a], t[b]);
                    ++a;
                    --b;
                }
            } else {
                b += n;
                while (a < b) {
                    std::swap(t[a % n], t[b % n]);
                    ++a;
                    --b;
                }
            }
        } else {
            const int p = rng.Next() % n;
            int L = rng.Next() % cfg.maxTransfer;
            if (L == 0)
                L = 1;
            // The program's choice for blocks as long as the tour: a block
            // of n cities would wrap onto itself, so L stops at n - 1 (after
            // the draw, which is made in any case).
            if (L > n - 1)
                L = n - 1;
            const int d = rng.Next() % (n - L) + 1;
            const int q = (p + L) % n;
            for (int i = 0; i < d; ++i)
                scratch[i] = t[(q + i) % n];
            for (int i = 0; i < L; ++i)
                scratch[d + i] = t[(p + i) % n];
            for (int i = 0; i < d + L; ++i)
                t[(p + i) % n] = scratch[i];
        }
    }
}

void Search::Run(uint32_t seed, long long generations)
{
    // The batch mode's reproducible seeding: the worker's generator starts
    // from the seed, and catastrophe k starts it again from seed + k (where
    // the window uses the time of day).
    runSeed = seed;
    rng.Seed(seed);
    countdownSpan = cfg.catastropheInit;
    scratch.assign(static_cast<std::size_t>(n), 0);
    const int popSize = cfg.seedCount * (cfg.childCount + 1);
    pop.assign(static_cast<std::size_t>(popSize), Member{});
    for (Member& member : pop)
        member.tour.assign(static_cast<std::size_t>(n), 0);

    start = std::time(nullptr);
    generation = 1;
    catastropheCount = 0;

    pop[0].tour = bestTour;
    Evaluate(pop[0]);
    Improve(pop[0]);
    bestFitness = pop[0].fitness;
    bestGeneration = generation;
    genBest = S = pop[0].fitness;
    catastropheCountdown = cfg.catastropheInit;
    bestSlot = 0;

    for (int i = 1; i < cfg.seedCount; ++i) {
        Mutate(pop[0], pop[i], catastropheCountdown);
        Evaluate(pop[i]);
        S += pop[i].fitness;
        if (pop[i].fitness > genBest) {
            genBest = pop[i].fitness;
            bestSlot = i;
        }
    }
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        bestSlot = 0;
        Improve(pop[0]);
        genBest = pop[0].fitness;
    }
    eliteTour = pop[0].tour;
    bestTour = eliteTour;
    bestFitness = genBest;
    bestGeneration = generation;
    m = cfg.seedCount;
    averageFitness = S / cfg.seedCount;

    for (long long g = 0; g < generations; ++g)
        Generation();
}

void Search::Generation()
{
    // Breeding.
    S = 0.0;
    for (int i = 0; i < cfg.seedCount; ++i) {
        S += pop[i].fitness;
        for (int j = 0; j < cfg.childCount; ++j) {
            const int c = m;
            Mutate(pop[i], pop[c], 1);
            Evaluate(pop[c]);
            S += pop[c].fitness;
            if (pop[c].fitness > genBest) {
                genBest = pop[c].fitness;
                bestSlot = c;
            }
            m += 1;
        }
    }

    averageFitness = S / m;

    // Elite and countdown.
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        eliteTour = pop[0].tour;
        bestSlot = 0;
        if (genBest > bestFitness) {
            bestTour = eliteTour;
            bestFitness = genBest;
            bestGeneration = generation;
        }
        // The program computes the wait in 64 bits and keeps the span within
        // an int: a span kept from an earlier run can be far from a start
        // value read since, and the product can pass the largest int.
        const long long waited = static_cast<long long>(countdownSpan) - catastropheCountdown;
        const double v = std::trunc(static_cast<double>(waited) * cfg.catastropheFactor);
        if (v > countdownSpan) {
            counts.clampedSpans += v > 2147483647.0 ? 1 : 0;
            countdownSpan = v >= 2147483647.0 ? 2147483647 : static_cast<int>(v);
        }
        catastropheCountdown = countdownSpan;
    } else {
        catastropheCountdown -= 1;
        if (catastropheCountdown <= 0) {
            Improve(pop[0]);
            if (pop[0].fitness > genBest) {
                ++counts.improvedAtCountdown;
                catastropheCountdown = countdownSpan;
                genBest = pop[0].fitness;
                eliteTour = pop[0].tour;
                if (genBest > bestFitness) {
                    bestTour = eliteTour;
                    bestFitness = genBest;
                    bestGeneration = generation;
                }
            } else {
                Catastrophe();
            }
        }
    }

    Cull();

    generation += 1;
    elapsed = static_cast<long long>(std::time(nullptr) - start);
}

void Search::Catastrophe()
{
    // The picture log is off in the oracle's runs; with it on, the countdown
    // would be set here and at once overwritten below.
    rng.Seed(runSeed + static_cast<uint32_t>(catastropheCount) + 1u);
    catastropheCount += 1;
    countdownSpan = cfg.catastropheInit;
    catastropheCountdown = cfg.catastropheInit;

    Mutate(pop[0], pop[0], 20);
    Evaluate(pop[0]);
    genBest = pop[0].fitness;
    for (int i = 1; i < cfg.seedCount; ++i) {
        Mutate(pop[0], pop[i], 20);
        Evaluate(pop[i]);
        if (pop[i].fitness > genBest) {
            genBest = pop[i].fitness;
            bestSlot = i;
        }
    }
    if (bestSlot != 0) {
        std::swap(pop[0], pop[bestSlot]);
        bestSlot = 0;
    }
    m = cfg.seedCount;
}

void Search::Cull()
{
    // Weights.
    long long W = 0;
    bool unfit = false;
    bool negative = false;
    if (m > 1) {
        const double q = 1.0 / (S - pop[0].fitness);
        for (int i = 1; i < m; ++i) {
            const double w = q * pop[i].fitness * 10000.0;
            // The program's choice where a weight is not an int (q infinite
            // or huge when polishing raised the elite to about the others'
            // sum): that weight counts 0 and W is taken as 0, so every
            // discard is then a uniform one.
            if (w > -2147483649.0 && w < 2147483648.0) {
                pop[i].weight = static_cast<int32_t>(w);
            } else {
                pop[i].weight = 0;
                unfit = true;
            }
            negative = negative || pop[i].weight < 0;
            W += pop[i].weight;
        }
        if (W > 2147483647LL || W < -2147483647LL)
            unfit = true;
        if (unfit)
            W = 0;
    }
    if (m <= cfg.seedCount)
        return;

    ++counts.culls;
    counts.unfitWeights += unfit ? 1 : 0;
    counts.negativeWeights += negative ? 1 : 0;
    counts.startedAtOrBelowZero += W <= 0 ? 1 : 0;
    if (W > counts.largestTotal)
        counts.largestTotal = W;
    const bool startedAboveZero = W > 0;
    bool ranOut = false;

    while (m > cfg.seedCount) {
        int chosen = 0;
        if (W <= 0) {
            // The program's choice where r = draw mod W has no meaning: the
            // discard falls uniformly on slots 1 .. m - 1.
            ++counts.uniformDiscards;
            ranOut = startedAboveZero;
            chosen = 1 + rng.Next() % (m - 1);
        } else {
            long long r = rng.Next() % W;
            for (int i = 1; i < m; ++i) {
                if (r <= pop[i].weight) {
                    chosen = i;
                    break;
                }
                r -= pop[i].weight;
            }
            if (chosen == 0) {
                ++counts.redraws;
                continue;
            }
        }
        std::swap(pop[chosen], pop[m - 1]);
        W -= pop[m - 1].weight;
        m -= 1;
    }
    counts.ranOut += ranOut ? 1 : 0;
}

std::string Elapsed(long long s)
{
    const long long days = s / 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%lld-%02lld:%02lld:%02lld", days, s / 3600 - days * 24, s / 60 - (s / 3600) * 60,
                  s - (s / 60) * 60);
    return text;
}

std::string Search::StatusLine() const
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%03d个城市 第%08lld代 最优产生于第%08lld代 分数%f 里程%f 灾变倒计数%04d 灾变计数%03d 群体平均分%f 用时%s",
                  n, generation, bestGeneration, bestFitness, 1.0 / bestFitness, catastropheCountdown,
                  catastropheCount, averageFitness, Elapsed(elapsed).c_str());
    return text;
}

bool Search::WriteMap(const char* path) const
{
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%f, %f, %d\n", cities[i].x, cities[i].y, bestTour[i]);
    return std::fclose(f) == 0;
}

// A map file: "x, y, t" per line; t read down the file is the tour.
bool ReadMap(const char* path, std::vector<City>& cities, std::vector<int32_t>& tour)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    City c;
    int t = 0;
    while (std::fscanf(f, "%lf, %lf, %d", &c.x, &c.y, &t) == 3) {
        cities.push_back(c);
        tour.push_back(t);
    }
    const bool atEnd = std::fscanf(f, " ") == EOF || std::feof(f);
    std::fclose(f);
    std::vector<char> seen(cities.size(), 0);
    for (int32_t v : tour) {
        if (v < 0 || static_cast<std::size_t>(v) >= cities.size() || seen[static_cast<std::size_t>(v)])
            return false;
        seen[static_cast<std::size_t>(v)] = 1;
    }
    return atEnd && cities.size() >= 2;
}

// The random map of the batch mode: the map's own generator starts from the
// seed; two draws per city, the first giving y and the second x.
void RandomMap(int count, uint32_t seed, std::vector<City>& cities, std::vector<int32_t>& tour)
{
    Generator g;
    g.Seed(seed);
    for (int i = 0; i < count; ++i) {
        const int r1 = g.Next();
        const int r2 = g.Next();
        cities.push_back(City{(r2 % 9800 + 100) * 0.0001, (r1 % 9800 + 100) * 0.0001});
        tour.push_back(i);
    }
}

int Usage(const char* why)
{
    std::fprintf(stderr, "oracle_tsp: %s\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mapPath = nullptr;
    const char* outPath = nullptr;
    long long randomCount = 0;
    long long seed = -1;
    long long generations = 0;
    Settings cfg;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        if (arg == "--map")
            mapPath = value;
        else if (arg == "--random")
            randomCount = std::atoll(value);
        else if (arg == "--seed")
            seed = std::atoll(value);
        else if (arg == "--generations")
            generations = std::atoll(value);
        else if (arg == "--seeds")
            cfg.seedCount = std::atoi(value);
        else if (arg == "--children")
            cfg.childCount = std::atoi(value);
        else if (arg == "--max-transfer")
            cfg.maxTransfer = std::atoi(value);
        else if (arg == "--cat-init")
            cfg.catastropheInit = std::atoi(value);
        else if (arg == "--cat-factor")
            cfg.catastropheFactor = std::atof(value);
        else if (arg == "--out")
            outPath = value;
        else
            return Usage(("unknown option " + arg).c_str());
    }
    if (argc % 2 == 0)
        return Usage("every option takes a value");
    if (seed < 0 || seed > 4294967295LL || generations < 1)
        return Usage("--seed and --generations are needed");
    if (cfg.seedCount < 1 || cfg.childCount < 0 || cfg.maxTransfer < 1)
        return Usage("seeds >= 1, children >= 0 and max-transfer >= 1 are needed");

    std::vector<City> cities;
    std::vector<int32_t> tour;
    if (mapPath) {
        if (!ReadMap(mapPath, cities, tour))
            return Usage("cannot read the map");
    } else if (randomCount >= 10 && randomCount <= 7500) {
        RandomMap(static_cast<int>(randomCount), static_cast<uint32_t>(seed), cities, tour);
    } else {
        return Usage("give --map FILE or --random 10..7500");
    }

    Search search(std::move(cities), std::move(tour), cfg);
    search.Run(static_cast<uint32_t>(seed), generations);
    std::printf("%s\n", search.StatusLine().c_str());
    if (outPath && !search.WriteMap(outPath))
        return Usage("cannot write the map");
    const CullCounts& c = search.Counts();
    std::fprintf(stderr,
                 "oracle culls %lld\noracle started-at-or-below-zero %lld\noracle uniform-discards %lld\n"
                 "oracle ran-out %lld\n"
                 "oracle negative-weights %lld\noracle unfit-weights %lld\noracle redraws %lld\n"
                 "oracle largest-total %lld\noracle improved-at-countdown %lld\noracle clamped-spans %lld\n",
                 c.culls, c.startedAtOrBelowZero, c.uniformDiscards, c.ranOut, c.negativeWeights, c.unfitWeights,
                 c.redraws, c.largestTotal, c.improvedAtCountdown, c.clampedSpans);
    return 0;
}
