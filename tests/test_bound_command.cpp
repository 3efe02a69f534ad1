/*
 * Drives the main window through its lower-bound command and checks the bound and percentage gap
 * that follow the status line. The fixture opens a window on a temporary folder, and the tests
 * load seeded maps, trigger menu actions and let the event loop run until the background run is no
 * longer busy. The status text is then parsed back into numbers and compared with a gap worked out
 * from the tour the solver holds. Message boxes and file dialogs are replaced by recorders, so an
 * unexpected one shows up in a list instead of blocking the test.
 */
#include "ClientArea.h"
#include "RandomCities.h"
#include "MainDlg.h"
#include "Render.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "ThreadSanitizer.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <regex>

namespace {

// Polls in steps of 10 ms and processes events in between, so queued signals and timers can run
// while the test waits. The counter adds up nominal steps, not clock time, so slow event handlers
// can stretch the wait beyond ms.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    // Asked once more after the loop, so a condition that comes true in the last step still
    // counts. The callback therefore runs several times and must have no side effects.
    return done();
}

// The suffix's bound and percent; false when the status text has none.
bool ParseSuffix(const std::string& status, double& bound, double& percent)
{
    // Anchored at the end of the text: " 下界12.5 差距≤3.20%" gives 12.5 and 3.20, while a line ending
    // in " 最优" does not match.
    static const std::regex suffix(" 下界([0-9.]+) 差距≤([0-9.]+)%$");
    std::smatch m;
    if (!std::regex_search(status, m, suffix))
        return false;
    // The outputs are written only after a match, so a caller's values survive a false return.
    bound = std::stod(m[1]);
    percent = std::stod(m[2]);
    return true;
}

class BoundCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SolverSettings quiet;
        quiet.pictureLog = false;
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // on disk before the window is built on the folder.
        std::ofstream(QFile::encodeName(m_dir.filePath("setting.cfg")).toStdString(), std::ios::binary)
            << FormatSettingsText(quiet);
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        KeepProgressDialogsAwayUnderTsan(*m_dlg);
        // Answers at once with OK, which keeps a modal box from stopping the test.
        m_dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                           QMessageBox::StandardButtons) {
            messages.push_back(text);
            return QMessageBox::Ok;
        };
        m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest&) {
            messages.push_back("file dialog");
            return QString();
        };
        m_dlg->resize(700, 480);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    // Members are destroyed in reverse order, so without this reset the window would outlive the
    // messages list that its callbacks write to.
    void TearDown() override { m_dlg.reset(); }

    CTourSolver& Solver() { return m_dlg->Solver(); }
    CBoundRun& Run() { return m_dlg->BoundRun(); }
    std::string Status() { return m_dlg->StatusWords().StatusText(Solver().View()); }

    // One seed serves both the cities and the starting tour, so a run can be repeated. A failed
    // assertion here leaves this helper, not the calling test.
    void LoadMap(int n, unsigned seed)
    {
        ASSERT_TRUE(Solver().ReplaceMap(RandomMapCities(n, seed), ShuffledTour(n, seed)));
    }

    void ComputeBound()
    {
        m_dlg->Action(ID_STAT_BOUND)->trigger();
        ASSERT_TRUE(WaitFor([&] { return !Run().Busy(); }, 120000));
        // Handles events still queued at the moment Busy turns false.
        QApplication::processEvents();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> m_dlg;
    std::vector<QString> messages;
};

}  // namespace

TEST_F(BoundCommandTest, SuffixShowsTheBoundAndFollowsTheTourShown)
{
    LoadMap(120, 1);
    EXPECT_EQ(m_dlg->Action(ID_STAT_BOUND)->text(), "下界(&L)");
    const std::string plain = Status();
    m_dlg->Action(ID_STAT_BOUND)->trigger();
    // The override cursor is a null pointer when none is set; the arrow stands in for it so that
    // the check fails instead of crashing.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::BusyCursor);
    ASSERT_TRUE(WaitFor([&] { return !Run().Busy(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    double bound = 0.0, shuffledGap = 0.0;
    std::string status = Status();
    ASSERT_TRUE(ParseSuffix(status, bound, shuffledGap)) << status;
    EXPECT_EQ(status.rfind(plain, 0), 0u) << "the suffix follows the status line";
    // A random order of 120 cities is several times the optimum.
    EXPECT_GT(shuffledGap, 200.0);
    const double shuffled = TourLength(Solver().View().cities, Solver().View().bestTour);
    // The gap is measured against the bound: a bound of 5 and a tour of 15 give 200 percent. The
    // tolerance is there because bound and gap are read back from printed text.
    EXPECT_NEAR(shuffledGap, (shuffled - bound) / bound * 100.0, 0.02);

    // A method, then the search, shorten the tour; the gap follows.
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->HeuristicRun().Busy(); }, 60000));
    QApplication::processEvents();
    double again = 0.0, polishedGap = 0.0;
    ASSERT_TRUE(ParseSuffix(Status(), again, polishedGap)) << Status();
    // The bound belongs to the cities, not to the tour, so a shorter tour must leave it exactly
    // equal.
    EXPECT_EQ(again, bound);
    EXPECT_LT(polishedGap, 20.0);
    const double polished = TourLength(Solver().View().cities, Solver().View().bestTour);
    EXPECT_NEAR(polishedGap, (polished - bound) / bound * 100.0, 0.02);

    ASSERT_TRUE(StartSearchAndWait(*m_dlg));
    QTest::qWait(300);
    // No wait follows the stop, so the search has to be at rest by the time the action returns.
    m_dlg->Action(ID_CALC_STOP)->trigger();
    ASSERT_FALSE(Solver().IsRunning());
    double searchedGap = 0.0;
    ASSERT_TRUE(ParseSuffix(Status(), again, searchedGap)) << Status();
    const double searched = TourLength(Solver().View().cities, Solver().View().bestTour);
    // Equality is allowed because the short search may find nothing better.
    EXPECT_LE(searched, polished);
    EXPECT_NEAR(searchedGap, (searched - bound) / bound * 100.0, 0.02);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BoundCommandTest, OptimalTinyTourReadsOptimalAndTheSuffixGoesWithTheMap)
{
    LoadMap(9, 2);
    ComputeBound();
    ASSERT_TRUE(m_dlg->Bound());
    double bound = 0.0, gap = 0.0;
    ASSERT_TRUE(ParseSuffix(Status(), bound, gap)) << Status();
    // The shuffled order must be worse than the bound here, so that the optimal tour put in next
    // visibly changes the suffix.
    EXPECT_GT(gap, 0.0);

    ASSERT_TRUE(Solver().ReplaceTour(m_dlg->Bound()->bound.optimalTour));
    const std::string optimal = Status();
    // Compares the tail in bytes: the blank and two three-byte UTF-8 characters make 7.
    EXPECT_EQ(optimal.substr(optimal.size() - std::string(" 最优").size()), " 最优") << optimal;

    // Any change of the cities takes the suffix away.
    Solver().MoveCity(0, 0.5, 0.5);
    EXPECT_EQ(Status(), Solver().FormatStatusLine());
    ASSERT_TRUE(Solver().ReplaceMap(RandomMapCities(10, 2), ShuffledTour(10, 2)));
    EXPECT_EQ(Status(), Solver().FormatStatusLine());
    EXPECT_TRUE(messages.empty());
}

TEST_F(BoundCommandTest, CancellingTheProgressDialogLeavesEverythingAsItWas)
{
    SKIP_UNDER_TSAN();
    // A bound of a small map first: cancelling a later one keeps it.
    LoadMap(30, 4);
    ComputeBound();
    ASSERT_TRUE(m_dlg->Bound());
    // Copied by value, so the later comparison does not depend on what the window holds by then.
    const MapBound earlier = *m_dlg->Bound();

    // The map is large so that the run outlasts the delay before the progress dialog.
    LoadMap(6000, 3);
    const SolverView before = Solver().View();
    const std::string status = Status();
    m_dlg->Action(ID_STAT_BOUND)->trigger();
    ASSERT_TRUE(Run().Busy());
    EXPECT_EQ(Run().ProgressDialog(), nullptr) << "the dialog comes only after half a second";
    ASSERT_TRUE(WaitFor([&] { return Run().ProgressDialog() && Run().ProgressDialog()->isVisible(); }, 10000));
    QPushButton* cancel = Run().ProgressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Run().Busy(); }, 30000));
    QApplication::processEvents();

    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const SolverView after = Solver().View();
    EXPECT_EQ(after.bestTour, before.bestTour);
    EXPECT_EQ(after.bestFitness, before.bestFitness);
    // The status was taken with the large map loaded, so the kept bound of the 30-city map must
    // not appear in it.
    EXPECT_EQ(Status(), status);
    ASSERT_TRUE(m_dlg->Bound());
    EXPECT_EQ(m_dlg->Bound()->bound.value, earlier.bound.value);
    EXPECT_EQ(m_dlg->Bound()->cities.size(), earlier.cities.size());
    EXPECT_TRUE(messages.empty());
}

TEST_F(BoundCommandTest, NarrowWindowWidensForTheSuffix)
{
    // Widening repaints a 300-city map through Qt's thread pool.
    SKIP_UNDER_TSAN();
    const QRect screen = m_dlg->screen()->availableGeometry();
    m_dlg->setGeometry(screen.left() + 150, screen.top() + 40, 500, 400);
    LoadMap(300, 5);
    ComputeBound();
    const std::string status = Status();
    ASSERT_NE(status.find(" 下界"), std::string::npos);
    const QRect frame = m_dlg->frameGeometry();
    EXPECT_GT(frame.width(), 500);
    EXPECT_TRUE(screen.contains(frame));
    // On a narrow screen the strip may still not fit; then filling the full screen width is
    // enough.
    EXPECT_TRUE(frame.width() == screen.width() || m_dlg->ClientArea()->width() >= StatusStripWidth(status));
}

TEST_F(BoundCommandTest, MapTooLargeIsRefusedWithAMessage)
{
    const int n = kBoundMaxCities + 1;
    // The solver itself takes one city more than the limit, so the refusal comes from the bound
    // command.
    ASSERT_TRUE(Solver().ReplaceMap(RandomMapCities(n, 6), ShuffledTour(n, 6)));
    m_dlg->Action(ID_STAT_BOUND)->trigger();
    EXPECT_FALSE(Run().Busy());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QString::number(n))) << messages[0].toStdString();
    EXPECT_FALSE(m_dlg->Bound());
}
