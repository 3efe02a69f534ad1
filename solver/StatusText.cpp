/*
 * Words a run's counters as a status line and a title. The values are first turned into an array
 * of finished strings, and FillFields then puts them into a pattern, so the wording is separate
 * from the number formats. The solver's members copy the counters out of the hand-over and pass
 * that copy to the free functions of the same name.
 */
#include "NumberText.h"
#include "TourSolver.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The format must take exactly one int64_t. Its width is a minimum: "%03" turns 7 into "007" but
// leaves 1234 whole.
std::string Padded(const char* format, int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string FormatElapsed(int64_t s)
{
    // Each unit is the whole count less what the larger units cover: 90061 s is 1 day, 25 - 24 = 1
    // hour, 1501 - 1500 = 1 minute and 1 second, giving "1-01:01:01".
    const int64_t days = s / 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 "-%02" PRId64 ":%02" PRId64 ":%02" PRId64, days, s / 3600 - days * 24,
                  s / 60 - (s / 3600) * 60, s - (s / 60) * 60);
    return text;
}

std::array<std::string, 9> StatusLineFields(int32_t cityCount, const RunCounters& v)
{
    // The order fixes which placeholder shows which value. The fifth is the reciprocal of the
    // fitness: 0.002 shows as 500.000000.
    return {Padded("%03" PRId64, cityCount),
            Padded("%08" PRId64, v.generation),
            Padded("%08" PRId64, v.bestGeneration),
            FormatFixed6(v.bestFitness),
            FormatFixed6(1.0 / v.bestFitness),
            Padded("%04" PRId64, v.catastropheCountdown),
            Padded("%03" PRId64, v.catastropheCount),
            FormatFixed6(v.averageFitness),
            FormatElapsed(v.elapsed)};
}

std::array<std::string, 2> TitleFields(const RunCounters& v)
{
    return {std::to_string(v.generation), FormatElapsed(v.elapsed)};
}

std::string FillFields(const std::string& pattern, const std::string* fields, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%1" gives index 0. A character below "1" gives a negative difference that wraps to a
        // huge index, so it fails the test below and the "%" is copied as it stands, as is one at
        // the pattern's end.
        const std::size_t n = i + 1 < pattern.size() ? static_cast<std::size_t>(pattern[i + 1] - '1') : count;
        if (pattern[i] == '%' && n < count) {
            // Inserted text is not scanned again, so a "%" inside a field stays literal.
            text += fields[n];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::string FormatStatusLine(const SolverView& v)
{
    const auto fields = StatusLineFields(v.cityCount, v);
    return FillFields("%1个城市 第%2代 最优产生于第%3代 分数%4 里程%5 灾变倒计数%6 灾变计数%7 群体平均分%8 用时%9",
                      fields.data(), fields.size());
}

std::string FormatTitle(const SolverView& v)
{
    const auto fields = TitleFields(v);
    return FillFields("第%1代 用时%2", fields.data(), fields.size());
}

std::string CTourSolver::FormatStatusLine() const
{
    SolverView v;
    m_handOver.ReadCounters(v);
    // The leading :: is needed: the plain name would find this member, which takes no argument.
    return ::FormatStatusLine(v);
}

std::string CTourSolver::FormatTitle() const
{
    SolverView v;
    m_handOver.ReadCounters(v);
    return ::FormatTitle(v);
}
