/*
 * Triggers the tour commands of a real main window and checks what they leave behind in the
 * solver, the picture, the cursor and the title. The fixture builds the window over a scratch
 * directory with its prompts replaced by counting stubs. A test loads a map, takes a solver
 * snapshot, triggers an action and compares a later snapshot with the first. One-shot methods are
 * followed until the run is no longer busy, while the iterated search is watched through the shown
 * view until it is stopped, closed or ends by itself. Waiting goes through QTest::qWait, which
 * keeps the event loop turning so that timers, repaints and queued results still arrive.
 */
#include "ClientArea.h"
#include "RandomCities.h"
#include "MainDlg.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "ThreadSanitizer.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

namespace {

// The order matters to the first test, where a method starts from the tour the one before it
// installed. Or-opt must still shorten the 2-opt result and Lin-Kernighan the Or-opt result, since
// that test asks for a strictly shorter tour. The iterated command is left out because it is
// followed in its own tests.
const int kMethodCommands[] = {ID_CALC_NEAREST_NEIGHBOUR, ID_CALC_GREEDY, ID_CALC_SPACE_FILLING_CURVE,
                               ID_CALC_TWO_OPT, ID_CALC_OR_OPT, ID_CALC_LIN_KERNIGHAN};

// A window in a scratch directory whose dialogs never wait for a person.
class HeuristicCommandsTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests may use the
    // window without checking it for null.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SolverSettings quiet;
        quiet.pictureLog = false;
        // The stream is a temporary, closed at the end of this statement, so the whole settings
        // text is on disk before the window is built on the same directory.
        std::ofstream(QFile::encodeName(m_dir.filePath("setting.cfg")).toStdString(), std::ios::binary)
            << FormatSettingsText(quiet);
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        KeepProgressDialogsAwayUnderTsan(*m_dlg);
        // The three stubs answer at once and add to the counter. A command that asks something
        // therefore cannot hang the test, and it shows up as a nonzero count.
        m_dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                           QMessageBox::StandardButtons) {
            ++boxes;
            return QMessageBox::Ok;
        };
        m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest&) {
            ++boxes;
            return QString();
        };
        m_dlg->prompts.runModal = [this](QDialog&) {
            ++boxes;
            return static_cast<int>(QDialog::Rejected);
        };
        m_dlg->resize(700, 480);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    // The stubs write to the counter through the fixture, and that member would be destroyed
    // before the window if this were left to the destructor. Dropping the window here keeps both
    // the counter and the directory alive until it is gone.
    void TearDown() override { m_dlg.reset(); }

    CTourSolver& Solver() { return m_dlg->Solver(); }
    CHeuristicRun& Run() { return m_dlg->HeuristicRun(); }

    // The seed fixes both the cities and the starting order, so a test gets the same map on every
    // run. A failed assertion leaves only this helper, not the test that called it.
    void LoadMap(int n, unsigned seed)
    {
        ASSERT_TRUE(Solver().ReplaceMap(RandomMapCities(n, seed), ShuffledTour(n, seed)));
    }

    // Allows 6000 waits of 10 ms, about a minute, before the test fails. The last processEvents
    // handles what was still queued when the run stopped being busy.
    void WaitUntilDone()
    {
        for (int i = 0; i < 6000 && Run().Busy(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(Run().Busy());
        QApplication::processEvents();
    }

    QImage Grab() const { return m_dlg->ClientArea()->grab().toImage(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> m_dlg;
    // Number of times the window asked for a message box, a file or a modal dialog. Tests of
    // refused commands expect it to stay 0, which is what makes a refusal silent.
    int boxes = 0;
};

// Lets the event loop run until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    // The limit counts the waits asked for, not the clock. With 20 ms the condition is tested at
    // 0, 10 and 20 and then once more for the result, so it must be cheap and free of side
    // effects.
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

// Adds up the tour from the city positions, independently of the stored fitness. Shorter is better
// here, while a better tour has a higher fitness.
double Length(const SolverView& v)
{
    return TourLength(v.cities, v.bestTour);
}

}  // namespace

// The expected tour is computed by calling the same method directly on the snapshot taken before
// the command. This works only while the methods are deterministic for equal input.
TEST_F(HeuristicCommandsTest, EachCommandInstallsItsTourAsBestAndEliteResetsTheCountersAndRepaints)
{
    LoadMap(300, 1);
    // The nearest neighbour command starts from the current city, so this must match the 7 given
    // to the direct call below.
    m_dlg->Editor().SetCurCityForTest(7);
    for (int id : kMethodCommands) {
        SCOPED_TRACE(id);
        // The previous pass left the counters at 1, 1 and 0. Without fresh odd values a command
        // that forgot to reset them would go unnoticed.
        RunCounters counters = Solver().Counters();
        counters.generation = 55;
        counters.bestGeneration = 44;
        counters.elapsed = 33;
        Solver().PublishForTest({counters});
        const SolverView before = Solver().View();
        const QImage shown = Grab();
        m_dlg->Action(id)->trigger();
        // With no override cursor set, the plain arrow stands in, so the check fails with a
        // readable value instead of dereferencing null.
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::BusyCursor);
        WaitUntilDone();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        const SolverView after = Solver().View();
        // The copy is the starting order for the improving methods in the default branch, which
        // receive no other tour.
        std::vector<int32_t> expected = before.bestTour;
        switch (id) {
        case ID_CALC_NEAREST_NEIGHBOUR:
            ASSERT_TRUE(NearestNeighbourTour(before.cities, 7, expected));
            break;
        case ID_CALC_GREEDY:
            ASSERT_TRUE(GreedyTour(before.cities, expected));
            break;
        case ID_CALC_SPACE_FILLING_CURVE:
            ASSERT_TRUE(SpaceFillingCurveTour(before.cities, expected));
            break;
        default:
            ASSERT_TRUE(RunTourMethod(id == ID_CALC_TWO_OPT  ? TourMethod::TwoOpt
                                      : id == ID_CALC_OR_OPT ? TourMethod::OrOpt
                                                             : TourMethod::LinKernighan,
                                      before.cities, 0, expected));
            EXPECT_LT(Length(after), Length(before));
        }
        EXPECT_EQ(after.bestTour, expected);
        EXPECT_EQ(after.eliteTour, expected);
        // Scored as the search scores: the status line shows the new length.
        Chromosome c;
        // This is a raw pointer into the expected vector, which must not be resized or destroyed
        // before the scoring is done.
        c.tour = expected.data();
        Solver().Evaluate(c);
        EXPECT_EQ(after.bestFitness, c.fitness);
        EXPECT_EQ(after.generation, 1);
        EXPECT_EQ(after.bestGeneration, 1);
        EXPECT_EQ(after.elapsed, 0);
        EXPECT_EQ(after.cities.size(), before.cities.size());
        EXPECT_TRUE(WaitFor([&] { return Grab() != shown; }, 60000));
    }
    EXPECT_EQ(boxes, 0);
}

TEST_F(HeuristicCommandsTest, CommandsAreRefusedSilentlyWhileTheSearchRuns)
{
    LoadMap(200, 2);
    ASSERT_TRUE(StartSearchAndWait(*m_dlg));
    for (int id : kMethodCommands)
        m_dlg->Action(id)->trigger();
    m_dlg->Action(ID_CALC_ITERATED_LIN_KERNIGHAN)->trigger();
    // Read before the stop and checked only after the wait. A method that had wrongly started
    // could be finished by then, and a later look would miss it.
    const bool methodRan = Run().Busy();
    m_dlg->Action(ID_CALC_STOP)->trigger();
    ASSERT_FALSE(Solver().IsBusy());
    // Nothing lands behind the search's back: whatever a method started
    // would have finished and been installed by the end of this wait.
    const SolverView stopped = Solver().View();
    WaitUntilDone();
    EXPECT_FALSE(methodRan);
    const SolverView later = Solver().View();
    EXPECT_EQ(later.bestTour, stopped.bestTour);
    EXPECT_EQ(later.generation, stopped.generation);
    EXPECT_EQ(later.bestFitness, stopped.bestFitness);
    EXPECT_EQ(boxes, 0);
}

TEST_F(HeuristicCommandsTest, CancellingTheProgressDialogLeavesTheMapAsItWas)
{
    SKIP_UNDER_TSAN();
    // 2-opt from a random order of many cities takes seconds.
    LoadMap(60000, 3);
    const SolverView before = Solver().View();
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());
    // The dialog comes only after half a second.
    EXPECT_EQ(Run().ProgressDialog(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Run().ProgressDialog() && Run().ProgressDialog()->isVisible(); }, 60000));
    QPushButton* cancel = Run().ProgressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    // The click only asks for the end of the run. The worker may need a moment to notice, hence
    // the wait before the snapshot.
    QTest::mouseClick(cancel, Qt::LeftButton);
    WaitUntilDone();
    const SolverView after = Solver().View();
    EXPECT_EQ(after.bestTour, before.bestTour);
    EXPECT_EQ(after.eliteTour, before.eliteTour);
    EXPECT_EQ(after.bestFitness, before.bestFitness);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HeuristicCommandsTest, WhileAMethodRunsTheCitiesStayAndTheSearchDoesNotStart)
{
    LoadMap(60000, 4);
    const SolverView before = Solver().View();
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());

    // A press with Shift on a city picks it (a hit test only reads; so many
    // cities leave no spot in the middle without one), and the drag and the
    // delete that follow are refused.
    QWidget* client = m_dlg->ClientArea();
    const QPoint at = client->rect().center() - QPoint(0, 20);
    // The events are built by hand because a drag needs Shift and the held button in the move
    // event too, which QTest::mouseMove cannot give. sendEvent delivers them before it returns.
    const auto send = [client](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), QPointF(client->mapToGlobal(pos)), button, buttons, Qt::ShiftModifier);
        QApplication::sendEvent(client, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Without a picked city the drag and the delete would have nothing to act on, and their
    // refusal would prove nothing.
    ASSERT_GE(m_dlg->Editor().CurCity(), 0);
    send(QEvent::MouseMove, at + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_GE(m_dlg->Editor().CurCity(), 0);
    // Should one of these commands get through, it would show below as a dialog, a running search,
    // a different city count or a moved city.
    m_dlg->Action(ID_MAP_DELETE_CITY)->trigger();
    QTest::mouseClick(client, Qt::LeftButton, Qt::ShiftModifier, QPoint(13, 17));
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    m_dlg->Action(ID_MAP_OPEN)->trigger();
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    EXPECT_FALSE(m_dlg->OpenMapFile(m_dir.filePath("none.map")));
    m_dlg->Action(ID_CALC_GREEDY)->trigger();
    m_dlg->Action(ID_CALC_START)->trigger();
    EXPECT_FALSE(Solver().IsBusy());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(Solver().CityCount(), 60000);

    Run().Cancel();
    WaitUntilDone();
    const SolverView after = Solver().View();
    ASSERT_EQ(after.cities.size(), before.cities.size());
    // The comparison is exact since no city may have moved at all. Asserting ends the test at the
    // first difference instead of reporting up to 60000 of them.
    for (std::size_t i = 0; i < after.cities.size(); ++i)
        ASSERT_TRUE(after.cities[i].x == before.cities[i].x && after.cities[i].y == before.cities[i].y) << i;
    EXPECT_EQ(after.bestTour, before.bestTour);
}

TEST_F(HeuristicCommandsTest, AStepWhileAMethodRunsIsRefusedAndTheNextStartRunsFreely)
{
    LoadMap(60000, 6);
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());
    m_dlg->Action(ID_CALC_STEP)->trigger();
    EXPECT_FALSE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    EXPECT_FALSE(Solver().runControl.IsPaused());
    EXPECT_FALSE(Solver().IsBusy());
    Run().Cancel();
    WaitUntilDone();

    // No step was kept for later, which would hold the next run after its
    // second generation.
    LoadMap(30, 7);
    ASSERT_TRUE(StartSearchAndWait(*m_dlg));
    // Passing generation 10 is well beyond the second, where a leftover step would hold the run.
    EXPECT_TRUE(WaitFor([&] { return Solver().View().generation > 10; }, 20000))
        << "held at " << Solver().View().generation;
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_EQ(boxes, 0);
}

// Nothing waits between the close and the checks, so the close itself must end the run and restore
// the cursor. The fixture still owns the closed window, which is why it can be queried.
TEST_F(HeuristicCommandsTest, ClosingTheWindowWhileAMethodRunsEndsItWithoutInstallingAnything)
{
    LoadMap(60000, 5);
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());
    EXPECT_TRUE(m_dlg->close());
    EXPECT_FALSE(Run().Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// The kicks the title of an iterated run gives; -1 when it gives none.
long long TitleKicks(const QString& title)
{
    // The pattern is anchored at both ends, so the plain window title gives -1. A title with 扰动12次
    // and the time 0-00:00:03 gives 12.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^迭代Lin-Kernighan 扰动(\\d+)次 用时\\d+-\\d\\d:\\d\\d:\\d\\d$")).match(title);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The status strip along the bottom of the client area.
QImage StatusStrip(const QImage& client)
{
    // For an image 400 pixels high this is rows 380 to 399.
    return client.copy(0, client.height() - 20, client.width(), 20);
}

}  // namespace

// Two views are compared: ShownView is what the window displays and moves with the search, while
// the solver's own view must stay as it was until the stop.
TEST_F(HeuristicCommandsTest, TheIteratedSearchIsShownWhileItRunsAndStoppingInstallsItsBestTour)
{
    LoadMap(200, 6);
    RunCounters counters = Solver().Counters();
    counters.generation = 55;
    counters.bestGeneration = 44;
    counters.elapsed = 33;
    Solver().PublishForTest({counters});
    const SolverView before = Solver().View();
    const QImage strip = StatusStrip(Grab());
    m_dlg->Action(ID_CALC_ITERATED_LIN_KERNIGHAN)->trigger();
    ASSERT_TRUE(Run().Iterating());
    EXPECT_TRUE(m_dlg->IsRefreshing());
    // No busy cursor: the window stays usable until the user stops the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The map and its status strip follow the search's best tour; the
    // solver's own tour and counters stay until it is stopped.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->ShownView().bestTour != before.bestTour; }, 20000));
    SolverView shown = m_dlg->ShownView();
    EXPECT_LT(Length(shown), Length(before));
    EXPECT_GT(shown.bestFitness, before.bestFitness);
    EXPECT_EQ(Solver().View().bestTour, before.bestTour);
    // Only the tour and its fitness come from the running search; the generation shown is still
    // the 55 published above.
    EXPECT_EQ(shown.generation, 55);
    EXPECT_TRUE(WaitFor([&] { return StatusStrip(Grab()) != strip; }, 60000));

    // The title counts the kicks as they are made.
    ASSERT_TRUE(WaitFor([&] { return TitleKicks(m_dlg->windowTitle()) > 0; }, 20000)) << m_dlg->windowTitle().toStdString();
    const long long kicks = TitleKicks(m_dlg->windowTitle());
    EXPECT_TRUE(WaitFor([&] { return TitleKicks(m_dlg->windowTitle()) > kicks; }, 20000));

    // Taken again right before the stop, because the search has gone on since the first look and
    // the installed tour must be at least as good as the latest one shown.
    shown = m_dlg->ShownView();
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_FALSE(Run().Busy());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
    const SolverView after = Solver().View();
    // The best tour, never one the window showed a shorter one than.
    EXPECT_LE(Length(after), Length(shown) + 1e-9);
    EXPECT_EQ(after.eliteTour, after.bestTour);
    Chromosome c;
    // Scoring wants a mutable pointer but must only read through it, as the snapshot is const.
    c.tour = const_cast<int32_t*>(after.bestTour.data());
    Solver().Evaluate(c);
    EXPECT_EQ(after.bestFitness, c.fitness);
    EXPECT_EQ(after.generation, 1);
    EXPECT_EQ(after.bestGeneration, 1);
    EXPECT_EQ(after.elapsed, 0);
    // Nothing is painted over it afterwards.
    EXPECT_EQ(m_dlg->ShownView().bestTour, after.bestTour);
    // Gives late progress updates time to arrive, so one that replaced the installed tour would be
    // caught.
    QTest::qWait(200);
    EXPECT_EQ(Solver().View().bestTour, after.bestTour);
    EXPECT_EQ(boxes, 0);
}

TEST_F(HeuristicCommandsTest, WhileTheIteratedSearchRunsEditsTheSearchAndTheOtherCommandsAreRefused)
{
    LoadMap(150, 7);
    // Gives the delete command a city to act on, so that the unchanged count of 150 means it was
    // refused.
    m_dlg->Editor().SetCurCityForTest(5);
    m_dlg->Action(ID_CALC_ITERATED_LIN_KERNIGHAN)->trigger();
    ASSERT_TRUE(Run().Iterating());

    QWidget* client = m_dlg->ClientArea();
    QTest::mouseClick(client, Qt::LeftButton, Qt::ShiftModifier, QPoint(13, 17));
    m_dlg->Action(ID_MAP_DELETE_CITY)->trigger();
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    m_dlg->Action(ID_MAP_OPEN)->trigger();
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    EXPECT_FALSE(m_dlg->OpenMapFile(m_dir.filePath("none.map")));
    // The iterated command is among them: triggering it again must leave the run going, neither
    // stopping it nor asking anything.
    for (int id : {ID_CALC_GREEDY, ID_CALC_LIN_KERNIGHAN, ID_CALC_ITERATED_LIN_KERNIGHAN, ID_CALC_START})
        m_dlg->Action(id)->trigger();
    EXPECT_FALSE(Solver().IsBusy());
    EXPECT_TRUE(Run().Iterating());
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(Solver().CityCount(), 150);

    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_FALSE(Run().Busy());
    EXPECT_EQ(Solver().View().cities.size(), 150u);
    // Once stopped, the search may start from the installed tour.
    m_dlg->Action(ID_CALC_START)->trigger();
    EXPECT_TRUE(WaitFor([&] { return Solver().IsRunning(); }, 20000));
    // Stop is asked repeatedly until it reports success, so the search has ended before the window
    // is torn down.
    ASSERT_TRUE(WaitFor([&] { return Solver().Stop(); }, 20000));
}

TEST_F(HeuristicCommandsTest, ClosingTheWindowDuringTheIteratedSearchWaitsForItAndInstallsNothing)
{
    LoadMap(200, 8);
    const SolverView before = Solver().View();
    m_dlg->Action(ID_CALC_ITERATED_LIN_KERNIGHAN)->trigger();
    ASSERT_TRUE(Run().Iterating());
    // Closed while it has something better to hand back.
    ASSERT_TRUE(WaitFor([&] { return m_dlg->ShownView().bestTour != before.bestTour; }, 20000));
    EXPECT_TRUE(m_dlg->close());
    EXPECT_FALSE(Run().Busy());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    // Lets anything still queued after the close run, so a tour installed late would show in the
    // snapshot.
    QTest::qWait(100);
    const SolverView after = Solver().View();
    EXPECT_EQ(after.bestTour, before.bestTour);
    EXPECT_EQ(after.bestFitness, before.bestFitness);
}

TEST_F(HeuristicCommandsTest, OnAMapTooSmallToKickTheIteratedSearchEndsByItselfAndInstallsItsTour)
{
    // A crossed tour of four cities: the search can only try every tour.
    ASSERT_TRUE(Solver().ReplaceMap({{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}}, {0, 3, 1, 2}));
    const SolverView before = Solver().View();
    RunCounters counters = Solver().Counters();
    counters.generation = 55;
    Solver().PublishForTest({counters});
    m_dlg->Action(ID_CALC_ITERATED_LIN_KERNIGHAN)->trigger();
    // No stop is triggered here; the run has to leave the busy state on its own.
    ASSERT_TRUE(WaitFor([&] { return !Run().Busy(); }, 20000));
    QApplication::processEvents();
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
    const SolverView after = Solver().View();
    // The cities are the corners of a square with side 0.8. The loaded order 0, 3, 1, 2 uses both
    // diagonals and two sides, about 3.863, while the way around the square is 4 times 0.8, or
    // 3.2.
    EXPECT_NEAR(Length(after), 3.2, 1e-9);
    EXPECT_LT(Length(after), Length(before));
    EXPECT_EQ(after.generation, 1);
}
