/*
 * Checks the texts a CTourSolver builds for its status line and title, and the elapsed time they
 * contain. The tests bring the solver into a known state through city edits or published
 * RunCounters and then compare the formatted text, whole or in part. A scoped locale with a
 * decimal comma shows that the numbers keep their point whatever the process locale is.
 */
#include "TourSolver.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

TEST(StatusText, ElapsedTimeAsDaysAndClock)
{
    // 93784 seconds are 86400 for one day, 7200 for two hours, 180 for three minutes and 4 left
    // over. The day count is not padded.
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
    ShowWorkedExample(s);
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
    RunCounters counters = s.Counters();
    // The distance shown is the reciprocal of the best score: 1 / 100000 gives 0.000010, as 1 /
    // 0.05 gives 20 in the worked example.
    counters.bestFitness = 100000.0;
    s.PublishForTest({counters});
    const std::string line = s.FormatStatusLine();
    // A search backwards from position 0 can match at the start alone. Three digits are a minimum
    // width: 5 becomes 005, while 1234 is not cut.
    EXPECT_EQ(line.rfind("1234个城市", 0), 0u);
    EXPECT_NE(line.find("里程0.000010 "), std::string::npos);
}

namespace {

// Puts a locale with a decimal comma in force for the life of the object and
// restores the one before, however the test ends. Where none is installed it
// builds one into a scratch folder, which needs localedef and the locale
// sources (Debian: the locales package).
class CommaDecimalLocale {
public:
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returns.
    CommaDecimalLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        // Saved before the first early return, since the destructor restores the variable on every
        // path. The optional tells an unset variable from an empty one.
        if (const char* path = std::getenv("LOCPATH"))
            m_previousLocPath = path;
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name))
                return;
        char pattern[] = "/tmp/tavrio-locale-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        // Set before localedef runs, so the folder is removed even when the build fails.
        m_built = pattern;
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + m_built + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", m_built.c_str(), 1);
        // Comes after LOCPATH is set, because that is where the C library looks for the freshly
        // built locale.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_previousLocPath)
            ::setenv("LOCPATH", m_previousLocPath->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        if (!m_built.empty())
            std::filesystem::remove_all(m_built);
    }
    // The constructor cannot report failure, so callers ask here whether the comma really applies.
    bool InForce() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string m_previous;
    std::optional<std::string> m_previousLocPath;
    std::string m_built;
};

}  // namespace

TEST(StatusText, NumbersIgnoreTheUserLocale)
{
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    {
        CommaDecimalLocale locale;
        ASSERT_TRUE(locale.InForce()) << "no locale with a decimal comma: install the locales package";
        CTourSolver s("/nonexistent/");
        s.AddCity(0, 0);
        s.AddCity(0.5, 0);
        RunCounters counters = s.Counters();
        counters.averageFitness = 0.25;
        s.PublishForTest({counters});
        const std::string line = s.FormatStatusLine();
        EXPECT_NE(line.find("分数1.000000 里程1.000000 "), std::string::npos) << line;
        EXPECT_NE(line.find("群体平均分0.250000 "), std::string::npos) << line;
    }
    // Stands outside the block, so the destructor has already put the old locale back.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cLocale);
}
