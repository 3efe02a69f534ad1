#include "NumberText.h"
#include "TourSolver.h"

#include <cinttypes>
#include <cstdio>

std::string FormatElapsed(int64_t s)
{
    const int64_t days = s / 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 "-%02" PRId64 ":%02" PRId64 ":%02" PRId64, days, s / 3600 - days * 24,
                  s / 60 - (s / 3600) * 60, s - (s / 60) * 60);
    return text;
}

std::string FormatStatusLine(const SolverView& v)
{
    char head[128];
    std::snprintf(head, sizeof head, "%03d个城市 第%08" PRId64 "代 最优产生于第%08" PRId64 "代 分数", v.cityCount,
                  v.generation, v.bestGeneration);
    char countdown[64];
    std::snprintf(countdown, sizeof countdown, " 灾变倒计数%04d 灾变计数%03d 群体平均分", v.catastropheCountdown,
                  v.catastropheCount);
    return std::string(head) + FormatFixed6(v.bestFitness) + " 里程" + FormatFixed6(1.0 / v.bestFitness) + countdown +
           FormatFixed6(v.averageFitness) + " 用时" + FormatElapsed(v.elapsed);
}

std::string FormatTitle(const SolverView& v)
{
    char text[64];
    std::snprintf(text, sizeof text, "第%" PRId64 "代 用时", v.generation);
    return std::string(text) + FormatElapsed(v.elapsed);
}

std::string CTourSolver::FormatStatusLine() const
{
    SolverView v;
    m_handOver.ReadCounters(v);
    return ::FormatStatusLine(v);
}

std::string CTourSolver::FormatTitle() const
{
    SolverView v;
    m_handOver.ReadCounters(v);
    return ::FormatTitle(v);
}
