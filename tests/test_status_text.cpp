#include "TourSolver.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(StatusText, ElapsedTimeAsDaysAndClock)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0-00:00:00"}, {59, "0-00:00:59"}, {93784, "1-02:03:04"},
        {86399, "0-23:59:59"}, {86400, "1-00:00:00"}, {864000, "10-00:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatElapsed(seconds), text) << seconds;
}

TEST(StatusText, StatusLineAndTitleOfTheWorkedExample)
{
    CTourSolver s("/nonexistent/");
    for (int i = 0; i < 500; ++i)
        s.AddCity(0, 0);
    s.generation = 1234;
    s.bestGeneration = 1200;
    s.bestFitness = 0.05;
    s.catastropheCountdown = 800;
    s.catastropheCount = 0;
    s.averageFitness = 0.04;
    s.elapsed = 93784;
    EXPECT_EQ(s.FormatStatusLine(),
              "500个城市 第00001234代 最优产生于第00001200代 分数0.050000 里程20.000000 灾变倒计数0800 灾变计数000 "
              "群体平均分0.040000 用时1-02:03:04");
    EXPECT_EQ(s.FormatTitle(), "第1234代 用时1-02:03:04");
}

TEST(StatusText, FreshSolverAndWideValues)
{
    CTourSolver s("/nonexistent/");
    for (int i = 0; i < 5; ++i)
        s.AddCity(0, 0);
    EXPECT_EQ(s.FormatStatusLine(),
              "005个城市 第00000001代 最优产生于第00000001代 分数1.000000 里程1.000000 灾变倒计数0800 灾变计数000 "
              "群体平均分1.000000 用时0-00:00:00");
    for (int i = 5; i < 1234; ++i)
        s.AddCity(0, 0);
    s.bestFitness = 100000.0;
    const std::string line = s.FormatStatusLine();
    EXPECT_EQ(line.rfind("1234个城市", 0), 0u);
    EXPECT_NE(line.find("里程0.000010 "), std::string::npos);
}

TEST(StatusText, NumbersIgnoreTheUserLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    CTourSolver s("/nonexistent/");
    s.AddCity(0, 0);
    EXPECT_NE(s.FormatStatusLine().find("分数1.000000"), std::string::npos);
    std::setlocale(LC_ALL, "C");
}
