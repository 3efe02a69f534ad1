#include "ClientArea.h"
#include "MainDlg.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

#if defined(__SANITIZE_THREAD__)
#define TAVRIO_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIO_UNDER_TSAN 1
#endif
#endif

// Showing the progress dialog over a large map makes Qt hand work to its
// own thread pool, whose hand-over ThreadSanitizer cannot see in a Qt built
// without it; the small-map tests check our own hand-over there.
#ifdef TAVRIO_UNDER_TSAN
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "Qt's thread pool is invisible to ThreadSanitizer"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

namespace {

std::vector<CityPos> RandomCities(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.05, 0.95);
    std::vector<CityPos> cities(static_cast<std::size_t>(n));
    for (CityPos& c : cities)
        c = CityPos{u(gen), u(gen)};
    return cities;
}

std::vector<int32_t> ShuffledTour(int n, unsigned seed)
{
    std::vector<int32_t> tour(static_cast<std::size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    std::shuffle(tour.begin(), tour.end(), std::mt19937(seed));
    return tour;
}

const int kMethodCommands[] = {ID_CALC_NEAREST_NEIGHBOUR, ID_CALC_GREEDY, ID_CALC_SPACE_FILLING_CURVE,
                               ID_CALC_TWO_OPT, ID_CALC_OR_OPT};

// A window in a scratch directory whose dialogs never wait for a person.
class HeuristicCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SolverSettings quiet;
        quiet.pictureLog = false;
        std::ofstream(QFile::encodeName(m_dir.filePath("setting.cfg")).toStdString(), std::ios::binary)
            << FormatSettingsText(quiet);
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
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

    void TearDown() override { m_dlg.reset(); }

    CTourSolver& Solver() { return m_dlg->m_solver; }
    CHeuristicRun& Run() { return m_dlg->m_heuristicRun; }

    void LoadMap(int n, unsigned seed)
    {
        ASSERT_TRUE(Solver().ReplaceMap(RandomCities(n, seed), ShuffledTour(n, seed)));
    }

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
    int boxes = 0;
};

// Lets the event loop run until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

double Length(const SolverView& v)
{
    return TourLength(v.cities, v.bestTour);
}

}  // namespace

TEST_F(HeuristicCommandsTest, EachCommandInstallsItsTourAsBestAndEliteResetsTheCountersAndRepaints)
{
    LoadMap(300, 1);
    m_dlg->m_nCurCity = 7;
    for (int id : kMethodCommands) {
        SCOPED_TRACE(id);
        Solver().generation = 55;
        Solver().bestGeneration = 44;
        Solver().elapsed = 33;
        const SolverView before = Solver().View();
        const QImage shown = Grab();
        m_dlg->Action(id)->trigger();
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::BusyCursor);
        WaitUntilDone();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        const SolverView after = Solver().View();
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
            ASSERT_TRUE(RunTourMethod(id == ID_CALC_TWO_OPT ? TourMethod::TwoOpt : TourMethod::OrOpt, before.cities,
                                      0, expected));
            EXPECT_LT(Length(after), Length(before));
        }
        EXPECT_EQ(after.bestTour, expected);
        EXPECT_EQ(after.eliteTour, expected);
        // Scored as the search scores: the status line shows the new length.
        Chromosome c;
        c.tour = expected.data();
        Solver().Evaluate(c);
        EXPECT_EQ(after.bestFitness, c.fitness);
        EXPECT_EQ(after.generation, 1);
        EXPECT_EQ(after.bestGeneration, 1);
        EXPECT_EQ(after.elapsed, 0);
        EXPECT_EQ(after.cities.size(), before.cities.size());
        EXPECT_TRUE(WaitFor([&] { return Grab() != shown; }, 2000));
    }
    EXPECT_EQ(boxes, 0);
}

TEST_F(HeuristicCommandsTest, CommandsAreRefusedSilentlyWhileTheSearchRuns)
{
    LoadMap(200, 2);
    ASSERT_TRUE(StartSearchAndWait(*m_dlg));
    for (int id : kMethodCommands)
        m_dlg->Action(id)->trigger();
    const bool methodRan = Run().Busy();
    m_dlg->OnCalcStop();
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
    ASSERT_TRUE(WaitFor([&] { return Run().ProgressDialog() && Run().ProgressDialog()->isVisible(); }, 5000));
    QPushButton* cancel = Run().ProgressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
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
    SKIP_UNDER_TSAN();
    LoadMap(60000, 4);
    const SolverView before = Solver().View();
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());

    // A press with Shift on a city picks it (a hit test only reads; so many
    // cities leave no spot in the middle without one), and the drag and the
    // delete that follow are refused.
    QWidget* client = m_dlg->ClientArea();
    const QPoint at = client->rect().center() - QPoint(0, 20);
    m_dlg->OnLButtonDown(at, Qt::ShiftModifier);
    ASSERT_GE(m_dlg->m_nCurCity, 0);
    m_dlg->OnMouseMove(at + QPoint(40, 30), Qt::LeftButton, Qt::ShiftModifier);
    m_dlg->OnLButtonUp();
    EXPECT_GE(m_dlg->m_nCurCity, 0);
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
    EXPECT_EQ(Solver().cityCount, 60000);

    Run().Cancel();
    WaitUntilDone();
    const SolverView after = Solver().View();
    ASSERT_EQ(after.cities.size(), before.cities.size());
    for (std::size_t i = 0; i < after.cities.size(); ++i)
        ASSERT_TRUE(after.cities[i].x == before.cities[i].x && after.cities[i].y == before.cities[i].y) << i;
    EXPECT_EQ(after.bestTour, before.bestTour);
}

TEST_F(HeuristicCommandsTest, AStepWhileAMethodRunsIsRefusedAndTheNextStartRunsFreely)
{
    SKIP_UNDER_TSAN();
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
    EXPECT_TRUE(WaitFor([&] { return Solver().View().generation > 10; }, 20000))
        << "held at " << Solver().View().generation;
    m_dlg->OnCalcStop();
    EXPECT_EQ(boxes, 0);
}

TEST_F(HeuristicCommandsTest, ClosingTheWindowWhileAMethodRunsEndsItWithoutInstallingAnything)
{
    SKIP_UNDER_TSAN();
    LoadMap(60000, 5);
    m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
    ASSERT_TRUE(Run().Busy());
    EXPECT_TRUE(m_dlg->close());
    EXPECT_FALSE(Run().Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
