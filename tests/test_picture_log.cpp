/*
 * Checks the snapshots a run writes at its catastrophes: numbered bitmaps of the map and of the
 * two score charts. Some tests publish prepared values and call SavePictureLog directly to examine
 * pixels; others install the hook, let a worker thread run and then count files. Fixture gives
 * each solver its own folder, which is also the current directory, with the settings written
 * before the solver is built. File numbers depend on what the folder already holds, so runs after
 * or beside each other do not overwrite. Free disk space is asked for through a replaceable
 * function, so a full disk can be played.
 */
#include "PixelChecks.h"
#include "Render.h"
#include "SolverSettings.h"
#include "TourSolver.h"
#include "TrendSeries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// The disk the tests run on may be nearly full, where the picture log
// pauses; unless a test gives its own figures, the snapshots have room.
PictureLogOptions WithRoom(PictureLogOptions options = {})
{
    using Query = std::optional<DiskRoom> (*)(const std::string&);
    // target() gives a pointer only when the function object holds a plain function of exactly
    // this type. A lambda from a test gives null and is kept; only the default DiskRoomOf is
    // replaced.
    const Query* query = options.diskRoom.target<Query>();
    if (query && *query == &DiskRoomOf)
        options.diskRoom = [](const std::string&) {
            constexpr uint64_t kGiB = uint64_t(1) << 30;
            return std::optional<DiskRoom>(DiskRoom{64 * kGiB, 128 * kGiB});
        };
    return options;
}

// A solver with its own "setting.cfg", run in a fresh current directory.
struct Fixture {
    // Removed last: the destructor first drops the solver and leaves the folder, and only then are
    // the members destroyed.
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    std::unique_ptr<CTourSolver> solver;

    explicit Fixture(const std::string& settings)
    {
        // The settings are shared by the whole process; without this a test would start with what
        // the one before it left.
        GlobalSettings() = SolverSettings{};
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the solver is built.
        std::ofstream(dir.filePath("setting.cfg").toStdString()) << settings;
        solver = std::make_unique<CTourSolver>(dir.path().toStdString() + "/");
        solver->KeepSeries(64);
        QDir::setCurrent(dir.path());
    }
    ~Fixture()
    {
        solver.reset();
        QDir::setCurrent(previousDir);
    }
    QImage Load(const QString& name) const { return QImage(dir.filePath(name)); }
    int SnapshotFiles() const { return QDir(dir.path()).entryList({"*.bmp"}, QDir::Files).size(); }

    // Starts a run over `cities` scattered cities with the snapshot hook in.
    void LaunchLoggedRun(int cities, int64_t generations, PictureLogOptions options = {})
    {
        // Spreads x evenly and shuffles y: for 12 cities, i * 7 % 12 takes each value from 0 to 11
        // once, so no two cities share a y.
        for (int i = 0; i < cities; ++i)
            solver->AddCity(0.02 + 0.96 * i / cities, 0.1 + 0.8 * ((i * 7) % cities) / cities);
        InstallPictureLog(*solver, WithRoom(std::move(options)));
        solver->runOptions.seed = 5;
        solver->generationLimit = generations;
        solver->Launch();
    }
};

// The setting stops the installed hook; SavePictureLog, called directly, still writes its files.
const char* const kQuietSettings = "图片日志 = FALSE\n";

// A catastrophe at nearly every generation.
std::string CatastropheEveryFewGenerations(bool pictureLog)
{
    // A start value of 1 multiplied by 1.0 stays 1, so catastrophes keep coming and a run of 40
    // generations gives several.
    return std::string("种子数量 = 2\n子女数量 = 2\n最大转移数 = 3\n灾变初始值 = 1\n灾变倍增值 = 1.0\n图片日志 = ") +
           (pictureLog ? "TRUE\n" : "FALSE\n");
}

}  // namespace

TEST(PictureLog, WritesTheMapAndBothChartsAt880By660)
{
    Fixture f(kQuietSettings);
    f.solver->AddCity(0.25, 0.5);
    f.solver->AddCity(0.75, 0.5);
    f.solver->AddCity(0.5, 0.125);
    for (double v : {0.2, 0.3, 0.25, 0.4}) {
        RunReport samples;
        samples.hasSamples = true;
        samples.bestSample = v + 0.5;
        samples.averageSample = v;
        f.solver->PublishForTest(samples);
    }
    SavePictureLog(*f.solver, 0);

    const QImage map = f.Load("路径000.bmp");
    ASSERT_FALSE(map.isNull());
    EXPECT_EQ(map.size(), QSize(880, 660));
    // City (0.25, 0.5) of the 880 x 640 map lies at (220, 320).
    for (QPoint p : {QPoint(218, 318), QPoint(222, 318), QPoint(218, 322), QPoint(222, 322), QPoint(440, 80)})
        EXPECT_EQ(map.pixel(p), kCity) << p.x() << ", " << p.y();
    // A city is a 5 x 5 square, here columns 218 to 222 and rows 318 to 322, so the pixel just
    // past its corner is blank.
    EXPECT_EQ(map.pixel(223, 323), kWhite);
    // Row 320 joins the squares of the cities at 220 and 660, which end at 222 and start at 658;
    // 658 - 223 gives 435 black pixels between.
    EXPECT_EQ(CountInRow(map, 320, 223, 658, kBlack), 435);
    // The status strip: white, separator row 641, text from (10, 645).
    EXPECT_EQ(CountInRow(map, 640, 0, 880, kWhite), 880);
    EXPECT_EQ(CountInRow(map, 641, 0, 880, kBlack), 880);
    EXPECT_TRUE(TextAt(map, 10, 645, QString::fromStdString(f.solver->FormatStatusLine()), kBlack, 15));
    EXPECT_EQ(CountInRow(map, 644, 0, 880, kWhite), 880);

    const QImage average = f.Load("平均分000.bmp");
    ASSERT_FALSE(average.isNull());
    EXPECT_EQ(average.size(), QSize(880, 660));
    EXPECT_EQ(CountInColumn(average, 820, 20, 641, kAxis), 621);  // axis on the right
    EXPECT_EQ(CountInRow(average, 640, 61, 820, kAxis), 759);
    EXPECT_EQ(CountInColumn(average, 60, 20, 640, kAxis), 0);
    EXPECT_FALSE(HasColour(average, kBlue));
    EXPECT_TRUE(TextAt(average, 822, 330, "平均分", kBlack, 14));

    const QImage bestChart = f.Load("最优分000.bmp");
    ASSERT_FALSE(bestChart.isNull());
    EXPECT_EQ(bestChart.size(), QSize(880, 660));
    // Stops at row 600, short of the foot at row 640, where the blue line covers the axis.
    EXPECT_EQ(CountInColumn(bestChart, 60, 20, 600, kAxis), 580);  // axis on the left
    EXPECT_EQ(bestChart.pixel(60, 640), kBlue);                    // the line starts on its foot
    EXPECT_EQ(CountInColumn(bestChart, 820, 20, 640, kAxis), 0);
    EXPECT_TRUE(TextAt(bestChart, 5, 330, "最优分", kBlue, 14));
}

TEST(PictureLog, ShowsNoMarksAndTheEliteTourOnlyAfterTheFirstCatastrophe)
{
    Fixture f(kQuietSettings);
    for (CityPos c : {CityPos{0.2, 0.2}, CityPos{0.8, 0.2}, CityPos{0.8, 0.8}, CityPos{0.2, 0.8}})
        f.solver->AddCity(c.x, c.y);
    // On the worker, as during the run that calls it, with the tours and the
    // count handed over first.
    f.solver->generationHook = [](CTourSolver& s, int64_t) {
        const int32_t best[] = {0, 1, 2, 3};
        const int32_t elite[] = {0, 1, 3, 2};
        // Both pictures get the same elite tour; only the count changes from 0 to 1, so the count
        // alone decides whether it is drawn.
        for (int32_t catastrophe : {0, 1}) {
            RunReport report;
            report.counters.catastropheCount = catastrophe;
            report.bestTour = best;
            report.eliteTour = elite;
            s.PublishForTest(report);
            SavePictureLog(s, catastrophe);
        }
        s.RequestStop();
    };
    f.solver->Launch();
    f.solver->Join();

    const QImage first = f.Load("路径000.bmp");
    const QImage second = f.Load("路径001.bmp");
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // Edge 0 -> 1 of the elite tour at row 128 + 8, from column 176 + 8.
    EXPECT_EQ(CountInRow(first, 136, 190, 700, kElite), 0);
    EXPECT_GT(CountInRow(second, 136, 190, 700, kElite), 100);
    for (const QImage* image : {&first, &second}) {
        EXPECT_FALSE(HasColour(*image, qRgb(255, 0, 0)));
        EXPECT_FALSE(HasColour(*image, qRgb(0, 255, 0)));
    }
}

TEST(PictureLog, AFailedSaveDoesNotKeepTheOthersFromBeingWritten)
{
    Fixture f(kQuietSettings);
    f.solver->AddCity(0.5, 0.5);
    // A folder under the file's name blocks it for every user, root included, which a read-only
    // folder would not.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("路径000.bmp"));  // the map file cannot be created
    SavePictureLog(*f.solver, 0);
    EXPECT_TRUE(QFileInfo(f.dir.filePath("路径000.bmp")).isDir());
    EXPECT_FALSE(f.Load("平均分000.bmp").isNull());
    EXPECT_FALSE(f.Load("最优分000.bmp").isNull());
}

TEST(PictureLog, WithoutSeriesOnlyTheMapHasAFile)
{
    Fixture f(kQuietSettings);
    f.solver = std::make_unique<CTourSolver>(f.dir.path().toStdString() + "/");  // keeps no series
    f.solver->AddCity(0.5, 0.5);
    SavePictureLog(*f.solver, 7);
    EXPECT_FALSE(f.Load("路径007.bmp").isNull());
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("平均分007.bmp")));
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("最优分007.bmp")));
}

TEST(PictureLog, InstalledHookWritesThreeNumberedFilesPerCatastropheOfARun)
{
    Fixture f(CatastropheEveryFewGenerations(true));
    f.LaunchLoggedRun(12, 40);
    f.solver->Join();

    const int catastrophes = f.solver->Counters().catastropheCount;
    ASSERT_GE(catastrophes, 2);
    EXPECT_EQ(f.SnapshotFiles(), 3 * catastrophes);
    for (int k = 0; k < catastrophes; ++k) {
        const QString suffix = QString::asprintf("%03d.bmp", k);
        for (const char* prefix : {"路径", "平均分", "最优分"}) {
            const QImage image = f.Load(QString::fromUtf8(prefix) + suffix);
            EXPECT_EQ(image.size(), QSize(880, 660)) << prefix << suffix.toStdString();
        }
    }
    // The last snapshot's average chart holds the samples of the run so far.
    const QImage average = f.Load(QString::asprintf("平均分%03d.bmp", catastrophes - 1));
    EXPECT_TRUE(HasColour(average, kBlack));
}

TEST(PictureLog, ASecondRunGoesOnAfterTheFirstRunsSnapshotsInsteadOfOverwritingThem)
{
    Fixture f(CatastropheEveryFewGenerations(true));
    f.LaunchLoggedRun(12, 40);
    f.solver->Join();
    const int first = f.solver->Counters().catastropheCount;
    ASSERT_GE(first, 1);
    QFile earliest(f.dir.filePath("路径000.bmp"));
    ASSERT_TRUE(earliest.open(QIODevice::ReadOnly));
    const QByteArray before = earliest.readAll();
    earliest.close();

    f.solver->runOptions.seed = 6;  // another run, which draws another map picture
    f.solver->Launch();
    f.solver->Join();
    // The count starts again with each run, so the files on disk match the sum of both.
    const int second = f.solver->Counters().catastropheCount;
    ASSERT_GE(second, 1);
    EXPECT_EQ(f.SnapshotFiles(), 3 * (first + second));
    for (int k = 0; k < first + second; ++k)
        for (const char* prefix : {"路径", "平均分", "最优分"})
            EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(QString::fromUtf8(prefix) + QString::asprintf("%03d.bmp", k))))
                << prefix << k;
    ASSERT_TRUE(earliest.open(QIODevice::ReadOnly));
    // The same bytes as before the second run: names alone would not show that a file had been
    // written again.
    EXPECT_EQ(earliest.readAll(), before);
}

TEST(PictureLog, TheNextFreeNumberIsOnePastTheHighestSnapshot)
{
    QTemporaryDir dir;
    EXPECT_EQ(FirstFreeSnapshotNumber(dir.path()), 0);
    // Only the three names count, and only files: a folder is no snapshot.
    for (const char* name : {"平均分003.bmp", "最优分1000.bmp.old", "路径x.bmp", "其他007.bmp"})
        QFile(dir.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir(QStringLiteral("路径012.bmp"));
    // Only 平均分003.bmp counts here: the others end in .old, have no number or bear another name,
    // and 012 is a folder.
    EXPECT_EQ(FirstFreeSnapshotNumber(dir.path()), 4);
    QFile(dir.filePath(QStringLiteral("最优分1000.bmp"))).open(QIODevice::WriteOnly);
    // Numbers may grow past three digits; 1000 is read whole and not as 100.
    EXPECT_EQ(FirstFreeSnapshotNumber(dir.path()), 1001);
}

TEST(PictureLog, SnapshotsNeedAGibibyteAndFivePercentOfTheFileSystemFree)
{
    constexpr uint64_t GiB = uint64_t(1) << 30;
    const struct {
        uint64_t free, total;
        // Both limits include their edge: 1 GiB of 20 GiB is exactly five percent and enough,
        // while 64 bytes more in total is not. 50 GiB of 1100 is about 4.5 percent and fails
        // although far above 1 GiB.
        bool enough;
    } cases[] = {
        {2 * GiB, 10 * GiB, true},       {GiB - 1, 10 * GiB, false},     {GiB, 20 * GiB, true},
        {GiB, 20 * GiB + 64, false},     {50 * GiB, 1100 * GiB, false},  {55 * GiB, 1100 * GiB, true},
        {GiB, GiB, true},                {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnoughRoomForSnapshots({c.free, c.total}), c.enough) << c.free << " of " << c.total;
    // The figures of the file system the tests run on.
    const std::optional<DiskRoom> here = DiskRoomOf(QDir::tempPath().toStdString());
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(here->total, 0u);
    EXPECT_LE(here->free, here->total);
    EXPECT_FALSE(DiskRoomOf("/no/such/folder").has_value());
}

TEST(PictureLog, ShortOfRoomTheLogPausesForTheRestOfTheRunAndSaysSoOnce)
{
    Fixture f(CatastropheEveryFewGenerations(true));
    constexpr uint64_t GiB = uint64_t(1) << 30;
    // Shared counters, because the lambdas are copied into the solver's hook and called on its
    // worker thread while the test keeps its own handle.
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto pauses = std::make_shared<std::atomic<int>>(0);
    auto roomMade = std::make_shared<std::atomic<bool>>(false);
    PictureLogOptions options;
    // Room for two snapshots, then the disk is nearly full until room is made.
    options.diskRoom = [asked, roomMade](const std::string&) {
        const bool room = ++*asked <= 2 || *roomMade;
        return std::optional<DiskRoom>(DiskRoom{room ? 100 * GiB : GiB / 2, 200 * GiB});
    };
    options.onPaused = [pauses] { ++*pauses; };
    f.LaunchLoggedRun(12, 60, options);
    f.solver->Join();
    // The third catastrophe starts the pause; a fourth is needed to see that the disk is not asked
    // about again.
    ASSERT_GE(f.solver->Counters().catastropheCount, 4);
    EXPECT_EQ(f.SnapshotFiles(), 6);
    EXPECT_EQ(*pauses, 1);
    EXPECT_EQ(*asked, 3);  // not asked again once paused

    // The next run looks again; the disk is still full.
    f.solver->Launch();
    f.solver->Join();
    EXPECT_EQ(f.SnapshotFiles(), 6);
    // A pause lasts for one run: the next one asks once more, is refused and reports again.
    EXPECT_EQ(*pauses, 2);
    EXPECT_EQ(*asked, 4);

    // With room again, the run after that logs from its first catastrophe on.
    *roomMade = true;
    f.solver->Launch();
    f.solver->Join();
    ASSERT_GE(f.solver->Counters().catastropheCount, 1);
    // The six old files stay, and every catastrophe of this run adds three.
    EXPECT_EQ(f.SnapshotFiles(), 6 + 3 * f.solver->Counters().catastropheCount);
    EXPECT_EQ(*pauses, 2);
}

TEST(PictureLog, ClaimingANumberSkipsEveryNumberOneOfWhoseFilesExists)
{
    QTemporaryDir dir;
    const QStringList all{QStringLiteral("路径"), QStringLiteral("平均分"), QStringLiteral("最优分")};
    QFile(dir.filePath(QStringLiteral("最优分001.bmp"))).open(QIODevice::WriteOnly);
    // A claim creates the files at once, which is why the same call next gives 2: 0 is now taken
    // and 1 is blocked by one old chart.
    EXPECT_EQ(ClaimSnapshotNumber(dir.path(), 0, all), 0);
    EXPECT_EQ(ClaimSnapshotNumber(dir.path(), 0, all), 2);
    EXPECT_EQ(ClaimSnapshotNumber(dir.path(), 5, all), 5);
    // A number given up leaves none of its files behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("路径001.bmp"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 10);
    // -1 marks a folder where no file can be made, rather than an endless search for a free
    // number.
    EXPECT_EQ(ClaimSnapshotNumber(dir.filePath(QStringLiteral("missing")), 0, all), -1);
}

TEST(PictureLog, TwoRunsInOneFolderAtOnceNeverWriteTheSameSnapshot)
{
    // Two runs' catastrophes in turn, as two batch processes in one folder
    // meet them: the second run starts after the first one's first snapshot.
    Fixture f(CatastropheEveryFewGenerations(true));
    CTourSolver other(f.dir.path().toStdString() + "/");
    other.KeepSeries(64);
    for (int i = 0; i < 12; ++i) {
        f.solver->AddCity(0.02 + 0.08 * i, 0.1 + 0.06 * ((i * 7) % 12));
        other.AddCity(0.05 + 0.07 * i, 0.2 + 0.05 * ((i * 5) % 12));
    }
    InstallPictureLog(*f.solver, WithRoom());
    InstallPictureLog(other, WithRoom());
    for (int k = 0; k < 3; ++k) {
        // Called on this thread, without a run. Both solvers pass the same k from 0 to 2, yet the
        // files get six different numbers, because the number depends on the folder.
        f.solver->pictureLogHook(*f.solver, k);
        other.pictureLogHook(other, k);
    }
    EXPECT_EQ(f.SnapshotFiles(), 18);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(f.Load(QString::asprintf("路径%03d.bmp", k)).size(), QSize(880, 660)) << k;
}

TEST(PictureLog, ClaimsFromTwoThreadsSideBySideNeverMeet)
{
    QTemporaryDir dir;
    const QStringList all{QStringLiteral("路径"), QStringLiteral("平均分"), QStringLiteral("最优分")};
    std::vector<int> a, b;
    auto claim = [&](std::vector<int>& mine) {
        int next = 0;
        for (int i = 0; i < 40; ++i) {
            next = ClaimSnapshotNumber(dir.path(), next, all);
            // Keeps the number won, then goes on one past it. Each thread has its own list, so the
            // folder is what they compete for.
            mine.push_back(next++);
        }
    };
    std::thread first(claim, std::ref(a));
    std::thread second(claim, std::ref(b));
    first.join();
    second.join();
    std::vector<int> both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Sorted together, the 80 claims must be 0 to 79; a number won twice would push a later one
    // out of place.
    std::sort(both.begin(), both.end());
    for (int k = 0; k < 80; ++k)
        EXPECT_EQ(both[static_cast<std::size_t>(k)], k);
}

TEST(PictureLog, TheWindowMayPaintWhileTheWorkerTakesSnapshots)
{
    Fixture f(CatastropheEveryFewGenerations(true));
    // Each snapshot waits until a paint has begun on this thread, so the two
    // overlap (the thread sanitizer build checks what they share).
    std::atomic<bool> snapshotting{false};
    std::atomic<int> paintsBegunDuringSnapshots{0};
    int snapshots = 0;
    // Keeps the worker from waiting for ever if no paint comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    f.solver->pictureLogHook = [&](CTourSolver& s, int32_t catastrophe) {
        // Read before the flag goes up. The other way round, a paint could begin in between and be
        // included here, and the loop would then wait for yet another.
        const int before = paintsBegunDuringSnapshots;
        snapshotting = true;
        while (paintsBegunDuringSnapshots == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        SavePictureLog(s, catastrophe);
        snapshotting = false;
        ++snapshots;
    };
    for (int i = 0; i < 30; ++i)
        f.solver->AddCity(0.02 + 0.96 * i / 30, 0.1 + 0.8 * ((i * 7) % 30) / 30);
    f.solver->runOptions.seed = 5;
    f.solver->generationLimit = 60;
    f.solver->Launch();
    QImage canvas(400, 300, QImage::Format_RGB32);
    // Runs while the solver is busy, which includes the time a snapshot waits, so a paint does
    // come to release it.
    do {
        if (snapshotting)
            ++paintsBegunDuringSnapshots;
        QPainter painter(&canvas);
        // As the window reads them: one view, and both series in one piece.
        const SolverView view = f.solver->View();
        PaintMapView(painter, view, FormatStatusLine(view), 400, 300, nullptr, 0, 1);
        painter.fillRect(canvas.rect(), Qt::white);
        TrendSnapshot best, average;
        f.solver->ReadSeries(best, average);
        DrawStyledChart(painter, best, canvas.rect(), kBestChartStyle);
    } while (f.solver->IsBusy());
    f.solver->Join();
    ASSERT_GE(snapshots, 1);
    EXPECT_EQ(snapshots, f.solver->Counters().catastropheCount);
    // Every snapshot waited for at least one new paint; a lower count would mean the 20 seconds
    // ran out.
    EXPECT_GE(paintsBegunDuringSnapshots, snapshots);
    EXPECT_EQ(f.SnapshotFiles(), 3 * f.solver->Counters().catastropheCount);
}

TEST(PictureLog, HookStaysQuietWhenTheSettingIsOff)
{
    Fixture f(CatastropheEveryFewGenerations(false));
    f.LaunchLoggedRun(12, 40);
    f.solver->Join();
    // Catastrophes did happen, so the missing files are due to the setting.
    ASSERT_GE(f.solver->Counters().catastropheCount, 2);
    EXPECT_EQ(f.SnapshotFiles(), 0);
}
