// Recording the map view from the window: 地图 → 录制动画.
#include "ClientArea.h"
#include "FilmFrames.h"
#include "MainDlg.h"
#include "MapRecording.h"
#include "Render.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <vector>

namespace {

struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

// A window in a scratch directory whose dialogs are answered by the test.
class MapRecordingTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::ofstream(QFile::encodeName(m_dir.filePath("setting.cfg")).toStdString()) << "图片日志 = FALSE\n";
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        m_dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons) {
            boxes.push_back({icon, caption, text});
            return QMessageBox::Ok;
        };
        m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest& request) {
            requests.push_back(request);
            request.filterIndex = chosenFilter;
            return chosenPath;
        };
        // Wide enough for the status line, so a run does not widen the window.
        m_dlg->resize(900, 360);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        for (int i = 0; i < 25; ++i)
            Solver().AddCity(0.05 + 0.9 * i / 25, 0.1 + 0.8 * ((i * 7) % 25) / 25);
        Solver().runOptions.seed = 3;
    }
    void TearDown() override
    {
        if (m_dlg)
            m_dlg->Action(ID_CALC_STOP)->trigger();
        m_dlg.reset();
    }

    CTourSolver& Solver() { return m_dlg->Solver(); }
    QAction* Item() { return m_dlg->Action(ID_MAP_RECORD); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // What the map view shows now.
    QImage Shown() const { return m_dlg->ClientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QSize ViewSize() const { return m_dlg->ClientArea()->size(); }
    bool ReadsBack() const { return kReadsBackWebp || std::string(GetParam()) != ".webp"; }

    // A short run to its end (too short for the start command's check);
    // the test refreshes the window as its timer would.
    void RunGenerations(int64_t generations)
    {
        Solver().generationLimit = generations;
        Solver().Launch();
        Solver().Join();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> m_dlg;
    std::vector<ShownBox> boxes;
    std::vector<FileDialogRequest> requests;
    QString chosenPath;
    int chosenFilter = 1;
};

}  // namespace

TEST_P(MapRecordingTest, EveryRefreshAddsTheViewsPixelsUntilUnchecked)
{
    chosenPath = Path(QStringLiteral("film") + GetParam());
    Item()->trigger();
    ASSERT_TRUE(Item()->isChecked());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].filters.size(), 2);
    const QSize size = ViewSize();

    m_dlg->Editor().SetCurCityForTest(4);
    m_dlg->TickForTest();
    const QImage first = Shown();
    RunGenerations(15);
    m_dlg->TickForTest();
    const QImage middle = Shown();
    RunGenerations(40);
    m_dlg->TickForTest();
    m_dlg->TickForTest();  // nothing new: the frame before lasts longer
    const QImage last = Shown();
    EXPECT_NE(first, middle);
    Item()->trigger();
    EXPECT_FALSE(Item()->isChecked());
    m_dlg->TickForTest();  // no longer recorded
    EXPECT_TRUE(boxes.empty());
    if (!ReadsBack())
        return;

    const Decoded d = Decode(chosenPath);
    EXPECT_EQ(d.size, size);
    ASSERT_EQ(d.frames.size(), 3u);
    EXPECT_TRUE(d.frames[0] == first);
    EXPECT_TRUE(d.frames[1] == middle);
    EXPECT_TRUE(d.frames[2] == last);
    EXPECT_EQ(d.delays[0], 100);
    EXPECT_EQ(d.delays[2], 200);
}

// The picture under the map is part of the view; a resized window keeps the
// film's size and shows the view as painted at that size.
TEST_P(MapRecordingTest, TheBackgroundPictureShowsAndTheSizeStays)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, 255 - y * 5, (x * y) & 255));
    m_dlg->SetBackgroundForTest(picture);
    m_dlg->Action(ID_BG_SHOW)->trigger();
    chosenPath = Path(QStringLiteral("picture") + GetParam());
    Item()->trigger();
    const QSize size = ViewSize();
    const QSize windowSize = m_dlg->size();
    m_dlg->TickForTest();
    const QImage first = Shown();
    m_dlg->resize(420, 300);
    QTest::qWait(50);
    ASSERT_NE(ViewSize(), size);
    RunGenerations(10);
    m_dlg->TickForTest();
    Item()->trigger();
    // Back at its first size, the window shows what the last frame holds.
    m_dlg->resize(windowSize);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewSize() == size; }, 60000));
    const QImage last = Shown();
    if (!ReadsBack())
        return;

    const Decoded d = Decode(chosenPath);
    ASSERT_EQ(d.frames.size(), 2u);
    for (const QImage& frame : d.frames)
        EXPECT_EQ(frame.size(), size);
    if (std::string(GetParam()) == ".webp") {
        EXPECT_TRUE(d.frames[0] == first);
        EXPECT_TRUE(d.frames[1] == last);
    } else {
        // The GIF reduces the picture's colours, never the drawing's.
        for (const auto& [frame, want] : {std::pair{d.frames[0], first}, std::pair{d.frames[1], last}})
            for (const QPoint p : {QPoint(size.width() / 2, size.height() - 19), QPoint(0, size.height() - 1)})
                EXPECT_EQ(frame.pixel(p), want.pixel(p)) << p.x() << ", " << p.y();
    }
}

TEST_P(MapRecordingTest, AFailedWriteShowsOneBoxStopsTheRecordingAndTheSearchGoesOn)
{
    chosenPath = Path(QStringLiteral("full") + GetParam());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), chosenPath));
    Item()->trigger();
    ASSERT_TRUE(Item()->isChecked());
    ASSERT_TRUE(StartSearchAndWait(*m_dlg));
    // Each tick waits for a new generation, so that each has a new frame
    // to write.
    for (int i = 0; i < 5; ++i) {
        const int64_t shown = Solver().View().generation;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Solver().View().generation != shown; }, 20000));
        m_dlg->TickForTest();
    }
    if (std::string(GetParam()) == ".webp")
        Item()->trigger();  // WebP is written when finished
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].caption, "错误");
    // The device is full: the reason says so.
    EXPECT_EQ(boxes[0].text, "保存动画失败!\n" + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(Item()->isChecked());
    m_dlg->TickForTest();
    Item()->trigger();  // asks afresh; cancelled here
    chosenPath.clear();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Solver().IsRunning());
    EXPECT_TRUE(m_dlg->IsRefreshing());
}

INSTANTIATE_TEST_SUITE_P(Formats, MapRecordingTest, ::testing::Values(".gif", ".webp"),
                         [](const auto& info) { return std::string(info.param + 1); });

using MapRecordingCommand = MapRecordingTest;

TEST_F(MapRecordingCommand, CancellingTheDialogLeavesItUnchecked)
{
    chosenPath.clear();
    Item()->trigger();
    EXPECT_FALSE(Item()->isChecked());
    m_dlg->TickForTest();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*.gif", "*.webp"}, QDir::Files).size(), 0);
}

// A name without either extension takes the chosen filter's.
TEST_F(MapRecordingCommand, ANameWithoutExtensionTakesTheFiltersOne)
{
    for (int filter : {1, 2}) {
        chosenFilter = filter;
        chosenPath = Path(QStringLiteral("plain%1").arg(filter));
        Item()->trigger();
        m_dlg->TickForTest();
        Item()->trigger();
    }
    EXPECT_TRUE(QFile::exists(Path("plain1.gif")));
    EXPECT_TRUE(QFile::exists(Path("plain2.webp")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MapRecordingCommand, AFileThatCannotBeCreatedShowsTheBoxAndStaysUnchecked)
{
    chosenPath = Path("no/such/folder/film.gif");
    Item()->trigger();
    EXPECT_FALSE(Item()->isChecked());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "保存动画失败!\n" + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(MapRecordingCommand, ClosingTheWindowFinishesTheFile)
{
    chosenPath = Path("closed.gif");
    Item()->trigger();
    m_dlg->TickForTest();
    EXPECT_TRUE(m_dlg->close());
    const Decoded d = Decode(chosenPath);
    EXPECT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// The window's view always paints; a frame the encoder refuses has no
// system reason, and the box says so in the program's own words.
TEST(MapRecording, AFrameTheEncoderRefusesEndsTheFilmWithOneBoxInTheProgramsWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList shown;
    int ended = 0;
    CMapRecording film([](QSize) { return QImage(); }, [&](const QString& text) { shown << text; },
                       [&] { ++ended; });
    const QString path = dir.filePath("refused.gif");
    ASSERT_TRUE(film.Begin(path, QSize(40, 30), 100));
    film.Frame();
    EXPECT_FALSE(film.IsOpen());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(shown, QStringList{"保存动画失败!\n动画编码失败。"});
    EXPECT_FALSE(QFile::exists(path));
    film.Frame();
    film.End();
    EXPECT_EQ(shown.size(), 1);
}
