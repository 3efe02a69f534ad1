#include "AnimationWriter.h"
#include "FilmFrames.h"
#include "PixelChecks.h"
#include "RunRecorder.h"
#include "SolverSettings.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace {

bool CanReadBack(const std::string& path)
{
    return kReadsBackWebp || CAnimationWriter::FormatOf(path) != CAnimationWriter::Format::Webp;
}

// A solver over scattered cities in a scratch folder, picture log off.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<CTourSolver> solver;

    Fixture()
    {
        GlobalSettings() = SolverSettings{};
        std::ofstream(dir.filePath("setting.cfg").toStdString()) << "图片日志 = FALSE\n";
        solver = std::make_unique<CTourSolver>(dir.path().toStdString() + "/");
        for (int i = 0; i < 40; ++i)
            solver->AddCity(0.02 + 0.96 * i / 40, 0.1 + 0.8 * ((i * 17) % 40) / 40);
        solver->runOptions.seed = 9;
    }
    std::string File(const char* name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }
};

class RunRecorderTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Frames at 0, K, 2K, ... generations and at the end when that falls
// between; each equals the map painted from the state it was taken in.
TEST_P(RunRecorderTest, FramesFollowTheGenerationsAndShowTheirState)
{
    struct Case {
        int64_t generations;
        int64_t every;
        std::vector<int64_t> recorded;  // completed generations; -1: after the run
    };
    const Case cases[] = {
        {50, 10, {0, 10, 20, 30, 40, 50}},
        {45, 10, {0, 10, 20, 30, 40, -1}},
        {3, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string path = f.File((std::string("run") + GetParam()).c_str());
        CAnimationWriter writer;
        ASSERT_TRUE(writer.Begin(path, QSize(880, 660), 100));
        int failures = 0;
        CRunRecorder recorder(writer, c.every, [&failures] { ++failures; });
        recorder.Install(*f.solver);
        // The status line of every state the recorder is shown, read on the
        // worker as it is.
        std::map<int64_t, std::string> states;
        auto hook = f.solver->generationHook;
        f.solver->generationHook = [&](CTourSolver& s, int64_t completed) {
            states[completed] = s.FormatStatusLine();
            hook(s, completed);
        };
        const std::vector<CityPos> cities = f.solver->View().cities;
        f.solver->generationLimit = c.generations;
        f.solver->Launch();
        f.solver->Join();
        ASSERT_TRUE(recorder.Finish(*f.solver));
        EXPECT_EQ(failures, 0);
        states[-1] = f.solver->FormatStatusLine();
        // Finish takes the recorder off the solver: a later run would find
        // the film closed and report a failure.
        f.solver->generationLimit = 2;
        f.solver->Launch();
        f.solver->Join();
        EXPECT_EQ(failures, 0);
        if (!CanReadBack(path))
            continue;

        const Decoded d = Decode(QString::fromStdString(path));
        ASSERT_EQ(d.frames.size(), c.recorded.size()) << c.generations << " every " << c.every;
        for (std::size_t i = 0; i < d.frames.size(); ++i) {
            EXPECT_EQ(d.frames[i].size(), QSize(880, 660));
            EXPECT_EQ(d.delays[i], 100);
            // The strip below the map holds that state's own line, and the
            // squares stand where the cities are.
            SCOPED_TRACE(testing::Message() << "frame " << i << " of " << c.generations << " every " << c.every);
            EXPECT_TRUE(TextAt(d.frames[i], 10, 660 - 15, QString::fromStdString(states.at(c.recorded[i])), kBlack, 15));
            for (const CityPos& city : cities)
                EXPECT_EQ(d.frames[i].pixel(static_cast<int>(city.x * 880), static_cast<int>(city.y * 640)), kCity);
        }
    }
}

// A write that fails stops the film and is told once; the search runs on.
TEST_P(RunRecorderTest, AFailedWriteIsToldOnceAndTheSearchGoesOn)
{
    Fixture f;
    const QString link = f.dir.filePath(QStringLiteral("full") + GetParam());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    CAnimationWriter writer;
    ASSERT_TRUE(writer.Begin(QFile::encodeName(link).toStdString(), QSize(880, 660), 100));
    int failures = 0;
    CRunRecorder recorder(writer, 1, [&failures] { ++failures; });
    recorder.Install(*f.solver);
    f.solver->generationLimit = 30;
    f.solver->Launch();
    f.solver->Join();
    EXPECT_FALSE(recorder.Finish(*f.solver));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(f.solver->View().generation, 31);
}

INSTANTIATE_TEST_SUITE_P(Formats, RunRecorderTest, ::testing::Values(".gif", ".webp"),
                         [](const auto& info) { return std::string(info.param + 1); });

// The batch mode's options as a user types them.
TEST(BatchRecording, TheBatchModeFilmsARun)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(TAVRIO_EXE), dir.filePath("tavrio"));
    std::ofstream(dir.filePath("setting.cfg").toStdString()) << "图片日志 = FALSE\n";
    for (const char* name : {"run.gif", "run.webp"}) {
        QProcess batch;
        batch.setWorkingDirectory(dir.path());
        batch.start(dir.filePath("tavrio"), {"--batch", "--random", "30", "--seed", "4", "--generations", "40",
                                             "--record", name, "--record-every", "8"});
        ASSERT_TRUE(batch.waitForFinished(60000));
        EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
        EXPECT_TRUE(batch.readAllStandardOutput().startsWith("030个城市 第00000041代"));
        EXPECT_GT(QFileInfo(dir.filePath(name)).size(), 0);
        if (!CanReadBack(name))
            continue;
        const Decoded d = Decode(dir.filePath(name));
        ASSERT_EQ(d.frames.size(), 6u) << name;  // 0, 8, ..., 40
        for (std::size_t i = 0; i < d.frames.size(); ++i) {
            EXPECT_EQ(d.frames[i].size(), QSize(880, 660));
            EXPECT_EQ(d.delays[i], 100);
        }
        EXPECT_FALSE(d.frames.front() == d.frames.back());
    }
}

// A run stopped as it starts is filmed too: one frame, of the start.
TEST(BatchRecording, ARunOfNoGenerationFilmsItsStart)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(TAVRIO_EXE), dir.filePath("tavrio"));
    std::ofstream(dir.filePath("setting.cfg").toStdString()) << "图片日志 = FALSE\n";
    // Where XDG_RUNTIME_DIR is unset (cron, containers) Qt has a note to
    // make; the batch mode keeps stderr for real errors.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const char* name : {"start.gif", "start.webp"}) {
        QProcess batch;
        batch.setProcessEnvironment(environment);
        batch.setWorkingDirectory(dir.path());
        batch.start(dir.filePath("tavrio"),
                    {"--batch", "--random", "30", "--seed", "4", "--generations", "0", "--record", name});
        ASSERT_TRUE(batch.waitForFinished(60000));
        EXPECT_EQ(batch.exitCode(), 0);
        EXPECT_EQ(batch.readAllStandardError().toStdString(), "");
        EXPECT_TRUE(batch.readAllStandardOutput().startsWith("030个城市 第00000001代"));
        if (!CanReadBack(name))
            continue;
        const Decoded d = Decode(dir.filePath(name));
        ASSERT_EQ(d.frames.size(), 1u) << name;
        EXPECT_EQ(d.frames[0].size(), QSize(880, 660));
    }
}
