/*
 * Drives the real main window through its menu actions and through mouse and key events sent to
 * its drawing area, then checks the solver, the editor, grabbed pixels, window titles and files.
 * The fixture gives each test a scratch directory with a settings file, which must be written
 * before the window is created, and replaces the message, file and modal dialogs by hooks that
 * record the request and return a prepared answer. The search runs on a worker beside the event
 * loop, so tests poll for a state with a time limit rather than expect it at once, and stop the
 * run before they read final values.
 */
#include "ClientArea.h"
#include "DialogUnits.h"
#include "MainDlg.h"
#include "MapFile.h"
#include "RandCreateDlg.h"
#include "Random.h"
#include "Render.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Opaque colours as QImage::pixel returns them for the RGB32 images that Grab makes.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kCity = qRgb(0, 0, 168);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);

// What the window asked of its message box hook, kept so that a test can check it after the
// command has returned.
struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Whether the wait cursor was shown over the box.
    bool waitCursor;
};

// The stream closes at the end of the function, so the file is complete for whoever opens it next.
void WriteFile(const QString& path, const std::string& bytes)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    out << bytes;
}

// A missing file gives a text no settings file would hold, so a comparison fails with a readable
// message.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
}

// Counts the paints a widget gets: what a repaint request leads to once
// the event loop runs (grab() would paint on the spot instead).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds one for a paint event and zero otherwise.
        paints += event->type() == QEvent::Paint;
        // Returning false passes the event on, so the widget still paints as usual.
        return false;
    }
};

void RunEventLoop()
{
    // Handling one event may post another, such as a paint after an update request, so a single
    // pass might not be enough.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A window in a scratch directory whose dialogs are answered by the test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SolverSettings quiet;
        quiet.pictureLog = false;  // no snapshot files from the runs
        // Must come before CreateWindow, because the window takes its settings from the file as it
        // is created.
        WriteSettings(quiet);
        CreateWindow();
    }

    // Ends the window while the fixture is still whole. `boxes` and the prepared answers are
    // declared after m_dlg and would be destroyed before it, yet the hooks use them; the scratch
    // directory must also exist while a run that is being ended writes its settings.
    void TearDown() override { m_dlg.reset(); }

    void WriteSettings(const SolverSettings& s)
    {
        WriteFile(Path("setting.cfg"), FormatSettingsText(s));
    }

    void CreateWindow()
    {
        // The directory is handed over with its closing slash.
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        KeepProgressDialogsAwayUnderTsan(*m_dlg);
        // Records the box and answers at once, so the command that raised it carries on without a
        // user.
        m_dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons) {
            // Taken at the moment the box would appear; afterwards the command may have restored
            // the cursor.
            boxes.push_back({icon, caption, text, buttons, QApplication::overrideCursor() != nullptr});
            return boxAnswer;
        };
        m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest& request) {
            // Copied before the filter is changed, so the record holds what the window offered and
            // not what the test picked.
            fileRequests.push_back(request);
            if (chosenFilterIndex > 0)
                request.filterIndex = chosenFilterIndex;
            // An empty path is the answer of a cancelled dialog.
            return chosenPath;
        };
        m_dlg->prompts.runModal = [this](QDialog& dialog) {
            ++modalRuns;
            // Without a prepared answer a modal dialog counts as cancelled, so a test that forgets
            // one cannot block.
            return answerModal ? answerModal(dialog) : static_cast<int>(QDialog::Rejected);
        };
        m_dlg->resize(700, 480);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        // The pointer belongs to the window, so it has to be fetched again each time a new one is
        // created.
        client = m_dlg->ClientArea();
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    CTourSolver& Solver() { return m_dlg->Solver(); }

    void SendMouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers)
    {
        // Sent straight to the drawing area and handled before sendEvent returns. Qt does no hit
        // testing on this way, so positions outside the widget can be delivered too, as the drag
        // tests need.
        QMouseEvent event(type, QPointF(pos), QPointF(client->mapToGlobal(pos)), button, buttons, modifiers);
        QApplication::sendEvent(client, &event);
    }
    void Press(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        SendMouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void Release(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt reports the buttons still held after the event, so a release carries none while a
        // press already includes its own.
        SendMouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Click(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Press(pos, modifiers);
        Release(pos, modifiers);
    }
    void Move(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A move is caused by no button; the ones held go into the other argument.
        SendMouse(QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
    }
    // A key event as X11 reports it, with the key's native symbol.
    void SendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 nativeSymbol,
                 const QString& text = QString())
    {
        // The symbol goes into the event's native virtual key, between the scan code and the
        // native modifiers, which stay zero.
        QKeyEvent event(type, key, modifiers, 0, nativeSymbol, 0, text);
        QApplication::sendEvent(client, &event);
    }
    // QTest's key events carry no native symbol, so this takes the path where the Shift modifier
    // alone decides; SendKey is for the tests that tell the two Shift keys apart.
    void ShiftD() { QTest::keyClick(client, Qt::Key_D, Qt::ShiftModifier); }

    // Fractions of the drawing area of a client pixel.
    double Fx(int px) const { return static_cast<double>(px) / client->width(); }
    // The lowest 20 pixels are the status strip and lie outside the map: in a client area 420
    // high, y = 200 is the fraction 0.5.
    double Fy(int py) const { return static_cast<double>(py) / (client->height() - 20); }

    // Paints the widget afresh, so it shows the present state whether or not a repaint was
    // requested.
    QImage Grab() const { return client->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Shift+clicks `n` cities on a zigzag: city i at (60 + 80 i, 80 or 130).
    void PlaceCities(int n)
    {
        // Spaced far enough apart that no click lands on an earlier city. The last city placed is
        // left as the current one.
        for (int i = 0; i < n; ++i)
            Click({60 + 80 * i, 80 + 50 * (i % 2)}, Qt::ShiftModifier);
    }

    // A catastrophe within a few generations, each with its snapshots.
    void ReopenWithSnapshotsEveryFewGenerations()
    {
        SolverSettings s;
        // A short countdown brings the first catastrophe, and with it the first snapshot, after a
        // few generations.
        s.catastropheInit = 5;
        s.pictureLog = true;
        WriteSettings(s);
        // The old window goes before the new one is created, so the two never share the settings
        // file.
        m_dlg.reset();
        CreateWindow();
    }

    // Settings unlike the built-in ones in every value, read by a new window.
    SolverSettings ReopenWithUnusualSettings()
    {
        SolverSettings s;
        // Values that differ from the defaults let a test tell the settings read from the file
        // from built-in ones.
        s.seedCount = 5;
        s.childCount = 7;
        s.maxTransfer = 4;
        s.catastropheInit = 300;
        s.catastropheFactor = 2.5;
        s.pictureLog = false;
        WriteSettings(s);
        m_dlg.reset();
        CreateWindow();
        return s;
    }

    bool StartSearch() { return StartSearchAndWait(*m_dlg); }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> m_dlg;
    // Borrowed from m_dlg and valid only until that window is reset.
    CClientArea* client = nullptr;

    std::vector<ShownBox> boxes;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;
    std::vector<FileDialogRequest> fileRequests;
    QString chosenPath;
    // Zero leaves the filter that the window proposed.
    int chosenFilterIndex = 0;
    int modalRuns = 0;
    // Stands in for the user in a modal dialog: it may press the dialog's buttons and returns the
    // result.
    std::function<int(QDialog&)> answerModal;
};

// ---- Start-up, menu, About box ----

TEST_F(MainWindowTest, StartsWithTheTemplateTitleNoMarksHiddenTrendAndSeriesHandedToTheSolver)
{
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio");
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    EXPECT_EQ(m_dlg->Editor().HoverCity(), -1);
    EXPECT_FALSE(m_dlg->ShowsBackground());
    EXPECT_FALSE(m_dlg->Action(ID_BG_SHOW)->isChecked());
    EXPECT_FALSE(m_dlg->TrendDlg().isVisible());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_FALSE(m_dlg->windowIcon().isNull());
    EXPECT_TRUE(Solver().HasSeries());
    // The trend window reads the solver's series and names them.
    TrendSnapshot best, average;
    // Checked first, because calling an empty std::function throws.
    ASSERT_TRUE(static_cast<bool>(m_dlg->TrendDlg().m_readSeries));
    m_dlg->TrendDlg().m_readSeries(best, average);
    EXPECT_EQ(best.name, "最优分");
    EXPECT_EQ(average.name, "平均分");
    EXPECT_GT(best.bucketCapacity, 0);
    // The hook is in place although the fixture's settings have the picture log off, so switching
    // the log on needs no new window.
    EXPECT_TRUE(static_cast<bool>(Solver().pictureLogHook));
    // The executable's directory becomes the current one.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

TEST_F(MainWindowTest, FirstSizeIsTheTemplatesAndShowsTheWholeStatusTextOfALongRunWhateverTheFont)
{
    // Status texts of a run on the largest random map after more than a day.
    SolverView run;
    run.cityCount = 7500;
    std::vector<std::string> texts;
    // One day with 1:02:03, and nine days with 23:59:59: the short and the long form of a time
    // beyond a day.
    for (const int64_t seconds : {86400 + 3723, 9 * 86400 + 86399}) {
        run.generation = 12345678;
        run.bestGeneration = 12345001;
        // Fitness is one over the tour length, so this is a tour of length 66. The extreme case
        // below uses 7500 times the unit square's diagonal, 7500 * 1.41421 = 10606.6.
        run.bestFitness = 1.0 / 66.0;
        run.averageFitness = 1.0 / 67.5;
        run.catastropheCountdown = 800;
        run.catastropheCount = 12;
        run.elapsed = seconds;
        texts.push_back(FormatStatusLine(run));
        run.generation = 99999999;
        run.bestGeneration = 99999999;
        // A countdown's span grown to what an int holds; the longest tour
        // 7500 cities can make has five digits.
        run.bestFitness = 1.0 / 10606.6;
        run.catastropheCountdown = 2147483647;
        run.catastropheCount = 999;
        texts.push_back(FormatStatusLine(run));
    }
    // The status line has a font of its own, so the desktop font changes the size of the dialog
    // units but not the width of the text; a small desktop font is therefore the hard case.
    const QFontMetrics statusFont(TavrioFont());

    const QFont desktopFont = QApplication::font();
    QFont small(QStringLiteral("AR PL UMing CN"));
    small.setPointSize(7);
    QFont scaled = desktopFont;
    scaled.setPointSizeF(desktopFont.pointSizeF() * 1.5);
    const std::pair<const char*, QFont> fonts[] = {{"desktop", desktopFont}, {"small", small}, {"scaled", scaled}};
    // The fixture's window is not needed here; each pass builds its own so that it is laid out
    // with the font just set.
    m_dlg.reset();
    for (const auto& [name, font] : fonts) {
        SCOPED_TRACE(name);
        QApplication::setFont(font);
        // Created directly and not through CreateWindow, which would resize it to 700 x 480 and
        // hide the first size.
        CMainDlg dlg(m_dir.path().toStdString() + "/");
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        const QSize client = dlg.ClientArea()->size();
        // The text starts with a margin, so 10 pixels are added to its measured width.
        for (const std::string& text : texts)
            EXPECT_GE(client.width(), 10 + statusFont.horizontalAdvance(QString::fromStdString(text))) << text;
        // The template's size, wider only where the status text needs it.
        const QSize templateSize = DialogUnitsToPixels(dlg, 0, 0, 466, 255).size();
        EXPECT_EQ(client.height(), templateSize.height());
        EXPECT_GE(client.width(), templateSize.width());
        // A window wider than the template must have the status text as its reason, so the width
        // may not exceed what the last and longest text takes.
        if (client.width() > templateSize.width()) {
            EXPECT_LE(client.width(), 10 + statusFont.horizontalAdvance(QString::fromStdString(texts.back())));
        }
    }
    // The application font is shared by the whole process, so later tests need the old one back.
    QApplication::setFont(desktopFont);
}

TEST_F(MainWindowTest, TrendSeriesHoldTwoBucketsPerDevicePixelOfTheScreensWidth)
{
    // ctest runs this once more on a screen scaled by 2 (QT_SCALE_FACTOR).
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Screen geometry is in logical pixels: 800 of them at a ratio of 2 are 1600 device pixels,
    // which asks for 3200 buckets.
    const int devicePixels = qRound(screen->geometry().width() * screen->devicePixelRatio());
    TrendSnapshot best, average;
    Solver().ReadSeries(best, average);
    EXPECT_EQ(best.bucketCapacity, 2 * devicePixels);
    EXPECT_EQ(average.bucketCapacity, 2 * devicePixels);
    // Only the second ctest run sets the variable; this shows that the scale really took effect
    // there.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        EXPECT_EQ(devicePixels, 2 * screen->geometry().width());
    }
}

TEST_F(MainWindowTest, MenuHoldsEveryItemInOrderWithItsCommand)
{
    // Text and command of each item; 0 marks a separator, kSubmenu a submenu.
    constexpr int kSubmenu = -1;
    // The visible texts are compared exactly, including the & marks that set the access keys, so a
    // change to the menu has to be repeated here.
    const std::vector<std::pair<QString, std::vector<std::pair<QString, int>>>> expected = {
        {"地图(&M)",
         {{"打开地图(&I)", ID_MAP_OPEN},
          {"导入TSPLIB(&T)", ID_MAP_IMPORT_TSPLIB},
          {"导入坐标(&O)...", ID_MAP_IMPORT_COORDINATES},
          {"保存地图(&S)", ID_MAP_SAVE},
          {"保存图片(&P)", ID_MAP_SAVE_PICTURE},
          {"录制动画(&A)...", ID_MAP_RECORD},
          {"导出TSPLIB(&X)", ID_MAP_EXPORT_TSPLIB},
          {"导出路线(&E)...", ID_MAP_EXPORT_ROUTE},
          {"", 0},
          {"随机生成(&R)", ID_MAP_RANDOM},
          {"", 0},
          {"删除当前城市坐标(&D)", ID_MAP_DELETE_CITY},
          {"清空地图(&C)", ID_MAP_CLEAR},
          {"", 0},
          {"退出(&Q)", ID_APP_QUIT}}},
        {"计算(&C)",
         {{"启动计算(&B)", ID_CALC_START},
          {"终止计算(&E)", ID_CALC_STOP},
          {"暂停计算(&P)", ID_CALC_PAUSE},
          {"单步(&T)", ID_CALC_STEP},
          {"速度(&V)", kSubmenu},

          {"", 0},
          {"最近邻路径(&N)", ID_CALC_NEAREST_NEIGHBOUR},
          {"贪心路径(&G)", ID_CALC_GREEDY},
          {"空间填充曲线路径(&F)", ID_CALC_SPACE_FILLING_CURVE},
          {"", 0},
          {"2-opt优化(&O)", ID_CALC_TWO_OPT},
          {"Or-opt优化(&R)", ID_CALC_OR_OPT},
          {"Lin-Kernighan优化(&K)", ID_CALC_LIN_KERNIGHAN},
          {"迭代Lin-Kernighan(&I)", ID_CALC_ITERATED_LIN_KERNIGHAN}}},
        {"统计(&S)", {{"显示趋势图(&T)", ID_STAT_TREND}, {"下界(&L)", ID_STAT_BOUND}, {"图片日志(&P)", ID_STAT_PICTURE_LOG}}},
        {"背景(&B)", {{"设定背景图像(&S)", ID_BG_SET}, {"", 0}, {"显示背景图像(&V)", ID_BG_SHOW}}},
        {"帮助(&H)", {{"关于Tavrio(&A)", ID_HELP_ABOUT}}},
    };
    const QList<QAction*> popups = m_dlg->menuBar()->actions();
    // The sizes are asserted before the loops use the expected table and the real menu with the
    // same index.
    ASSERT_EQ(popups.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t p = 0; p < expected.size(); ++p) {
        SCOPED_TRACE(expected[p].first.toStdString());
        EXPECT_EQ(popups[p]->text(), expected[p].first);
        const QList<QAction*> items = popups[p]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[p].second.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const auto& [text, id] = expected[p].second[i];
            EXPECT_EQ(items[i]->isSeparator(), id == 0);
            if (id == 0)
                continue;
            EXPECT_EQ(items[i]->text(), text);
            EXPECT_EQ(items[i]->menu() != nullptr, id == kSubmenu);
            // A submenu entry carries no command of its own, so the checks of command and state do
            // not apply to it.
            if (id == kSubmenu)
                continue;
            EXPECT_EQ(items[i]->data().toInt(), id);
            EXPECT_TRUE(items[i]->isEnabled());
            EXPECT_EQ(items[i]->isCheckable(), id == ID_BG_SHOW || id == ID_CALC_PAUSE || id == ID_MAP_RECORD ||
                                                   id == ID_STAT_PICTURE_LOG);
            // Nothing is checked at the start. That includes the picture log only because the
            // fixture's settings have it off.
            EXPECT_FALSE(items[i]->isChecked());
        }
    }

    // The speeds are exclusive, full speed first and chosen.
    const QMenu* speed = popups[1]->menu()->actions().at(4)->menu();
    // The speed menu is found by position, as the fifth entry of the second menu, so an item put
    // before it moves it.
    ASSERT_NE(speed, nullptr);
    const std::vector<std::pair<QString, int>> speeds = {
        {"全速(&F)", ID_CALC_SPEED_FULL}, {"每秒100代", ID_CALC_SPEED_100}, {"每秒10代", ID_CALC_SPEED_10}, {"每秒1代", ID_CALC_SPEED_1}};
    const QList<QAction*> items = speed->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(speeds.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->text(), speeds[i].first);
        EXPECT_EQ(items[i]->data().toInt(), speeds[i].second);
        EXPECT_TRUE(items[i]->isCheckable());
        EXPECT_EQ(items[i]->isChecked(), i == 0);
        ASSERT_NE(items[i]->actionGroup(), nullptr);
        EXPECT_TRUE(items[i]->actionGroup()->isExclusive());
    }
}

TEST_F(MainWindowTest, AboutBoxShowsItsTextsAndClosesWithOk)
{
    QString caption;
    QStringList labels;
    // Runs in place of the modal loop. It must look at the labels here, while the dialog still
    // exists, and keep copies for the checks after the command.
    answerModal = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label->text();
            // No text is cut, whatever the desktop's font.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_TRUE(dialog.rect().contains(label->geometry()));
        }
        // The button is found by its object name; a missing one is recorded as a failure and not
        // dereferenced.
        auto* ok = dialog.findChild<QPushButton*>("IDOK");
        EXPECT_TRUE(ok && ok->isDefault());
        if (ok) {
            EXPECT_EQ(ok->text(), "确定");
            ok->click();
        }
        // The click has set the result by now; without a button it stays at the value for
        // rejected.
        return dialog.result();
    };
    m_dlg->Action(ID_HELP_ABOUT)->trigger();
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(caption, "关于 Tavrio");
    EXPECT_TRUE(labels.contains("Voyanta Version 1.0"));
    EXPECT_TRUE(labels.contains("1.移动鼠标到城市并点击左键可选择城市\n2.shift+左键=移动城市\n3.shift+D=删除当前城市"));
}

// ---- Map editing ----

TEST_F(MainWindowTest, ShiftClickAddsACityAtThePointerAndSelectsIt)
{
    Click({100, 120}, Qt::ShiftModifier);
    ASSERT_EQ(Solver().CityCount(), 1);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 0);
    EXPECT_DOUBLE_EQ(Solver().View().cities[0].x, Fx(100));
    EXPECT_DOUBLE_EQ(Solver().View().cities[0].y, Fy(120));

    // The map view marks it as current: green ring, red core.
    const QImage image = Grab();
    // The mark covers three pixels to each side of the city: red in the middle, green at the
    // offset of 3, and map background again at 4.
    EXPECT_EQ(image.pixel(100, 120), kRed);
    EXPECT_EQ(image.pixel(97, 117), kGreen);
    EXPECT_EQ(image.pixel(96, 116), kWhite);

    // A plain click elsewhere leaves no city current; the square stays.
    Click({300, 200});
    // Only a click without Shift can leave the map unchanged here; with Shift the same empty spot
    // would get a city.
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    EXPECT_EQ(Solver().CityCount(), 1);
    EXPECT_EQ(Grab().pixel(100, 120), kCity);
}

TEST_F(MainWindowTest, AClickUpToTwoPixelsAwaySelectsAndFourPixelsAwayDoesNot)
{
    Click({200, 150}, Qt::ShiftModifier);
    struct Case {
        int dx, dy;
        int selected;
    };
    // Offset from the city and the index expected afterwards, -1 for none. Every click sets the
    // selection anew, so the order of the cases does not matter.
    const Case cases[] = {{0, 0, 0},  {2, 2, 0},   {-2, -2, 0}, {2, -2, 0},
                          {4, 0, -1}, {0, 4, -1},  {-4, 0, -1}, {0, -4, -1}, {4, 4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Click({200 + c.dx, 150 + c.dy});
        EXPECT_EQ(m_dlg->Editor().CurCity(), c.selected);
    }
    EXPECT_EQ(Solver().CityCount(), 1);
}

TEST_F(MainWindowTest, ShiftClickOnACitySelectsTheHighestIndexWithoutAdding)
{
    Click({200, 150}, Qt::ShiftModifier);
    Click({300, 150}, Qt::ShiftModifier);
    // Added through the solver, because a Shift+click one pixel from a city selects that city and
    // adds none.
    Solver().AddCity(Fx(201), Fy(151));  // overlaps the first city's hit box
    Click({200, 150}, Qt::ShiftModifier);
    EXPECT_EQ(Solver().CityCount(), 3);
    // Cities 0 and 2 both lie under the pointer; the later one wins.
    EXPECT_EQ(m_dlg->Editor().CurCity(), 2);
}

TEST_F(MainWindowTest, ShiftDWalksDownTheIndicesDeletingEachCurrentCity)
{
    Click({100, 100}, Qt::ShiftModifier);
    Click({200, 100}, Qt::ShiftModifier);
    Click({300, 100}, Qt::ShiftModifier);
    ASSERT_EQ(m_dlg->Editor().CurCity(), 2);

    // Deleting lowers the current index by one, from 2 to 1, so pressing again removes the city
    // before it.
    ShiftD();
    EXPECT_EQ(Solver().CityCount(), 2);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);
    EXPECT_DOUBLE_EQ(Solver().View().cities[1].x, Fx(200));
    ShiftD();
    ShiftD();
    EXPECT_EQ(Solver().CityCount(), 0);
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    // Nothing current: nothing deleted, the index keeps falling.
    Click({100, 100}, Qt::ShiftModifier);
    // The plain click on an empty spot leaves the index at -1; Shift+D then lowers it to -2
    // without touching the one city.
    Click({400, 100});
    ShiftD();
    EXPECT_EQ(Solver().CityCount(), 1);
    EXPECT_EQ(m_dlg->Editor().CurCity(), -2);

    // D without Shift deletes nothing.
    Click({100, 100});
    QTest::keyClick(client, Qt::Key_D);
    EXPECT_EQ(Solver().CityCount(), 1);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 0);
    // The menu command is the same action as Shift+D.
    m_dlg->Action(ID_MAP_DELETE_CITY)->trigger();
    EXPECT_EQ(Solver().CityCount(), 0);
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
}

TEST_F(MainWindowTest, RightShiftAddsAndDeletesNothingWhereKeysCarryTheirNativeSymbol)
{
    // Right Shift alone: a click on an empty spot adds nothing.
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, CLeftShiftTracker::kShiftR);
    // The event says that Shift is held, but the keys seen so far say it is the right one, which
    // does not count.
    Click({100, 100}, Qt::ShiftModifier);
    EXPECT_EQ(Solver().CityCount(), 0);
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);

    // Left Shift as well: it adds.
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, CLeftShiftTracker::kShiftL);
    // Both Shift keys are down now; the left one is enough.
    Click({100, 100}, Qt::ShiftModifier);
    Click({200, 100}, Qt::ShiftModifier);
    EXPECT_EQ(Solver().CityCount(), 2);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);

    // Left released, right still held: Shift+D and Shift+drag do nothing.
    SendKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, CLeftShiftTracker::kShiftL);
    // The native symbol is the one for a capital D. An event that names its key leaves the
    // tracker's knowledge of the two Shift keys in force.
    SendKey(QEvent::KeyPress, Qt::Key_D, Qt::ShiftModifier, 0x44, "D");
    SendKey(QEvent::KeyRelease, Qt::Key_D, Qt::ShiftModifier, 0x44, "D");
    EXPECT_EQ(Solver().CityCount(), 2);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);
    // Pressed right on city 1, so only the missing left Shift keeps the drag from moving it.
    Press({200, 100}, Qt::ShiftModifier);
    Move({250, 150}, Qt::LeftButton, Qt::ShiftModifier);
    Release({250, 150}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Solver().View().cities[1].x, Fx(200));

    // Left pressed again: Shift+D deletes the current city.
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, CLeftShiftTracker::kShiftL);
    // Shift+D needs a current city; the press on city 1 above has left it current.
    SendKey(QEvent::KeyPress, Qt::Key_D, Qt::ShiftModifier, 0x44, "D");
    EXPECT_EQ(Solver().CityCount(), 1);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 0);
}

TEST_F(MainWindowTest, WithoutANativeSymbolTheShiftModifierStandsIn)
{
    // First a key with a known symbol, so the tracker has seen the right Shift and its release
    // before the nameless press comes.
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, CLeftShiftTracker::kShiftR);
    SendKey(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, CLeftShiftTracker::kShiftR);
    // The next Shift press comes from a platform that names no key.
    SendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0);
    // With no symbol to go by, the modifier in the event is all there is, and the click adds a
    // city.
    Click({100, 100}, Qt::ShiftModifier);
    EXPECT_EQ(Solver().CityCount(), 1);
    // A click without the modifier never counts as Shift.
    Click({200, 100});
    EXPECT_EQ(Solver().CityCount(), 1);
}

TEST_F(MainWindowTest, ShiftDragMovesTheCityToThePointerAndANewCityFollowsPastTheEdge)
{
    // One press both adds the city and starts dragging it, so the moves that follow need no second
    // press.
    Press({100, 100}, Qt::ShiftModifier);
    Move({150, 130}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Solver().View().cities[0].x, Fx(150));
    EXPECT_DOUBLE_EQ(Solver().View().cities[0].y, Fy(130));
    // The new city holds the mouse: it follows outside the window.
    const QPoint outside(client->width() + 30, -10);
    // The fractions are not clamped: a pointer 30 pixels right of the area gives x above 1, and
    // one 10 pixels above it gives y below 0.
    Move(outside, Qt::LeftButton, Qt::ShiftModifier);
    Release(outside, Qt::ShiftModifier);
    EXPECT_GT(Solver().View().cities[0].x, 1.0);
    EXPECT_LT(Solver().View().cities[0].y, 0.0);

    // An existing city is dragged only inside the client area.
    Click({300, 200}, Qt::ShiftModifier);
    // This press finds the city that the click before it added, so it counts as an existing one.
    Press({300, 200}, Qt::ShiftModifier);
    Move({320, 210}, Qt::LeftButton, Qt::ShiftModifier);
    // The move outside is ignored, and the city stays at the last point inside, (320, 210).
    Move({client->width() + 30, 210}, Qt::LeftButton, Qt::ShiftModifier);
    Release({client->width() + 30, 210}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(Solver().View().cities[1].x, Fx(320));
    EXPECT_DOUBLE_EQ(Solver().View().cities[1].y, Fy(210));
}

TEST_F(MainWindowTest, DragWithoutShiftOnlyMovesTheHoverMark)
{
    Click({100, 100}, Qt::ShiftModifier);
    Click({200, 100}, Qt::ShiftModifier);
    Press({100, 100});
    EXPECT_EQ(m_dlg->Editor().CurCity(), 0);
    // One pixel below city 1 is within the hit box. City 0 stays in place although it was pressed,
    // because Shift is not held.
    Move({200, 101}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Solver().View().cities[0].x, Fx(100));
    EXPECT_EQ(m_dlg->Editor().HoverCity(), 1);
    Release({200, 101});

    // The hovered city shows a red ring with a green core.
    const QImage image = Grab();
    // The hover mark has the current mark's colours the other way round.
    EXPECT_EQ(image.pixel(200, 100), kGreen);
    EXPECT_EQ(image.pixel(197, 97), kRed);

    Move({400, 300}, Qt::NoButton);
    EXPECT_EQ(m_dlg->Editor().HoverCity(), -1);
}

TEST_F(MainWindowTest, AShiftClickInTheStatusStripAddsACityAtOneOrBelow)
{
    // Five pixels above the lower edge is inside the strip, so y is (height - 5) / (height - 20),
    // a little over 1, and is stored unclamped.
    Click({50, client->height() - 5}, Qt::ShiftModifier);
    ASSERT_EQ(Solver().CityCount(), 1);
    EXPECT_GT(Solver().View().cities[0].y, 1.0);
}

TEST_F(MainWindowTest, ClearAsksAndEmptiesTheMapOnlyOnOk)
{
    Click({100, 100}, Qt::ShiftModifier);
    Click({200, 100}, Qt::ShiftModifier);
    // The first answer refuses, which must leave both cities; the second accepts. The selection
    // keeps its index even though the map is empty, unlike after an open or a save, which set it
    // to -1.
    boxAnswer = QMessageBox::Cancel;
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].caption, "清空");
    EXPECT_EQ(boxes[0].text, "是否删除所有城市坐标?");
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(Solver().CityCount(), 2);

    boxAnswer = QMessageBox::Ok;
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    EXPECT_EQ(Solver().CityCount(), 0);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);  // left as it was
    EXPECT_EQ(Grab().pixel(100, 100), kWhite);
}

TEST_F(MainWindowTest, ResizingKeepsEveryCityAtItsFractionOfTheDrawingArea)
{
    Click({350, 200}, Qt::ShiftModifier);
    const double x = Solver().View().cities[0].x;
    const double y = Solver().View().cities[0].y;
    m_dlg->resize(900, 600);
    // Gives the layout time to pass the new size on to the drawing area.
    QTest::qWait(50);
    ASSERT_EQ(client->width(), 900);
    // Compared exactly: resizing changes only the conversion to pixels and never the stored
    // fraction.
    EXPECT_EQ(Solver().View().cities[0].x, x);
    // The cast cuts off the fraction of a pixel, as the checked drawing position requires.
    const int px = static_cast<int>(client->width() * x);
    const int py = static_cast<int>((client->height() - 20) * y);
    Click({px + 20, py + 20});  // deselect so the plain square shows
    EXPECT_EQ(Grab().pixel(px, py), kCity);
}

// ---- Computation ----

TEST_F(MainWindowTest, StartWithFewerThanTwoCitiesShowsTheErrorAndSetsNoTimer)
{
    for (int cities = 0; cities < 2; ++cities) {
        SCOPED_TRACE(cities);
        // Each pass checks its own box only.
        boxes.clear();
        m_dlg->Action(ID_CALC_START)->trigger();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].text, "启动计算失败!\n至少需要两个城市。");
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
        EXPECT_FALSE(boxes[0].waitCursor);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(m_dlg->IsRefreshing());
        EXPECT_FALSE(m_dlg->TrendDlg().isVisible());
        EXPECT_EQ(m_dlg->windowTitle(), "Tavrio");
        // Prepares the next pass: the first runs with no city, the second with one. A city added
        // after the second pass is not tested.
        Click({100 + 100 * cities, 100}, Qt::ShiftModifier);
    }
}

TEST_F(MainWindowTest, TitleShowsTheTemplateCaptionThenTheRunThenTheProblemName)
{
    PlaceCities(8);
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio");

    ASSERT_TRUE(StartSearch());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(m_dlg->IsRefreshing());
    EXPECT_TRUE(m_dlg->TrendDlg().isVisible());
    // The title changes only at the first tick of the refresh timer.
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio");
    // The generation, then the time as days-hours:minutes:seconds.
    const QRegularExpression running(QStringLiteral("^第\\d+代 用时\\d+-\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.match(m_dlg->windowTitle()).hasMatch(); }, 60000))
        << m_dlg->windowTitle().toStdString();

    // Starting again launches no second worker and keeps refreshing.
    m_dlg->Action(ID_CALC_START)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(m_dlg->IsRefreshing());

    // Stopping ends the refresh and sets the problem's name as title, while the trend window stays
    // open for reading.
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Solver().IsRunning());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
    EXPECT_TRUE(m_dlg->TrendDlg().isVisible());
    TrendSnapshot best, average;
    Solver().ReadSeries(best, average);
    EXPECT_GT(best.sampleTotal, 0);
    // Long enough for a tick that was still pending to show itself by putting the run's title
    // back.
    QTest::qWait(250);
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
}

TEST_F(MainWindowTest, StopWhenNothingRunsGivesTheProblemNameWithoutError)
{
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
}

TEST_F(MainWindowTest, ShowTrendWorksAtAnyTime)
{
    m_dlg->Action(ID_STAT_TREND)->trigger();
    EXPECT_TRUE(m_dlg->TrendDlg().isVisible());
    // Closing only hides the trend window: the same object is shown again below.
    m_dlg->TrendDlg().close();
    EXPECT_FALSE(m_dlg->TrendDlg().isVisible());
    m_dlg->Action(ID_STAT_TREND)->trigger();
    EXPECT_TRUE(m_dlg->TrendDlg().isVisible());
}

TEST_F(MainWindowTest, EditsAndMapCommandsAreRefusedWhileTheSearchRuns)
{
    PlaceCities(6);
    Click({60, 80});
    ASSERT_EQ(m_dlg->Editor().CurCity(), 0);
    // A path and an accepting dialog stand ready, so a command that slipped through would leave a
    // file, a request or a modal run behind.
    chosenPath = Path("refused.map");
    answerModal = [](QDialog& dialog) {
        dialog.accept();
        return static_cast<int>(QDialog::Accepted);
    };
    ASSERT_TRUE(StartSearch());

    // An empty spot gets no city during a run, but the click still clears the selection.
    Click({400, 300}, Qt::ShiftModifier);  // empty spot
    EXPECT_EQ(Solver().CityCount(), 6);
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    Click({140, 130});  // selecting still works
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);
    // Neither deletes the city nor walks the index down; a refused deletion leaves the editor as
    // it was.
    ShiftD();
    m_dlg->Action(ID_MAP_DELETE_CITY)->trigger();
    EXPECT_EQ(m_dlg->Editor().CurCity(), 1);
    Press({140, 130}, Qt::ShiftModifier);
    Move({250, 250}, Qt::LeftButton, Qt::ShiftModifier);
    Release({250, 250}, Qt::ShiftModifier);
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    m_dlg->Action(ID_MAP_OPEN)->trigger();
    m_dlg->Action(ID_MAP_SAVE)->trigger();
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_EQ(modalRuns, 0);
    EXPECT_FALSE(QFile::exists(chosenPath));

    m_dlg->Action(ID_CALC_STOP)->trigger();
    // Read after the stop. City 1 must still be at its first place in spite of the attempted drag.
    const SolverView view = Solver().View();
    ASSERT_EQ(view.cities.size(), 6u);
    EXPECT_DOUBLE_EQ(view.cities[1].x, Fx(140));
    EXPECT_DOUBLE_EQ(view.cities[1].y, Fy(130));
}

TEST_F(MainWindowTest, EveryChangeOfTheViewAsksForARepaintAndACancelDoesNot)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(kRed);
    ASSERT_TRUE(red.save(Path("red.png")));
    // The number after each position is an entry of the tour, here city 1 and then city 0.
    WriteFile(Path("two.map"), "0.1, 0.2, 1\n0.5, 0.5, 0\n");
    m_dlg->TrendDlg().show();
    PaintCounter mapPaints(client), trendPaints(&m_dlg->TrendDlg());
    // (what is done, whether the map repaints, whether the trend window must)
    const struct {
        const char* what;
        std::function<void()> action;
        // For the map the flag is exact, so a cancelled command must cause no paint at all. For
        // the trend window only true is checked; false claims nothing.
        bool map, trend;
    } cases[] = {
        {"open", [&] { chosenPath = Path("two.map"); m_dlg->Action(ID_MAP_OPEN)->trigger(); }, true, false},
        {"cancelled open", [&] { chosenPath.clear(); m_dlg->Action(ID_MAP_OPEN)->trigger(); }, false, false},
        {"clear", [&] { boxAnswer = QMessageBox::Ok; m_dlg->Action(ID_MAP_CLEAR)->trigger(); }, true, false},
        {"background set", [&] { chosenPath = Path("red.png"); m_dlg->Action(ID_BG_SET)->trigger(); }, true, false},
        {"background shown", [&] { m_dlg->Action(ID_BG_SHOW)->trigger(); }, true, false},
        {"timer tick", [&] { m_dlg->TickForTest(); }, true, true},
        {"stop", [&] { m_dlg->Action(ID_CALC_STOP)->trigger(); }, true, true},
    };
    // The cases build on each other: the clear empties the map that the open loaded, and the
    // background is shown only after one was set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Paints still pending from the case before are worked off before the counters go to zero,
        // or they would be counted here.
        RunEventLoop();
        mapPaints.paints = trendPaints.paints = 0;
        c.action();
        RunEventLoop();
        EXPECT_EQ(mapPaints.paints > 0, c.map);
        if (c.trend) {
            EXPECT_GT(trendPaints.paints, 0);
        }
    }
    EXPECT_EQ(Solver().CityCount(), 0);  // the map opened, then cleared
}

// ---- Close and exit ----

TEST_F(MainWindowTest, ClosingWritesTheSettingsInForceEvenWithoutARun)
{
    const SolverSettings inForce = ReopenWithUnusualSettings();
    // With the file gone, finding it again proves that closing wrote it.
    QFile::remove(Path("setting.cfg"));
    EXPECT_TRUE(m_dlg->close());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(ReadFile(Path("setting.cfg")), FormatSettingsText(inForce));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, TheExitCommandStopsARunningSearchAndWritesTheSettingsInForce)
{
    const SolverSettings inForce = ReopenWithUnusualSettings();
    PlaceCities(6);
    ASSERT_TRUE(StartSearch());
    // An edit during the run is replaced by the values read at its start.
    WriteSettings(SolverSettings{});
    // Ends the run, closes the window and writes the settings. The file has meanwhile been given
    // the defaults, so finding the unusual values again shows that those in force were written.
    m_dlg->Action(ID_APP_QUIT)->trigger();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_FALSE(Solver().IsRunning());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(ReadFile(Path("setting.cfg")), FormatSettingsText(inForce));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, WithThePictureLogOnARunInTheWindowWritesSnapshotsIntoTheWorkingDirectory)
{
    ReopenWithSnapshotsEveryFewGenerations();
    PlaceCities(6);
    ASSERT_TRUE(StartSearch());
    // The window keeps repainting while the worker draws the snapshots.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Path("最优分000.bmp")); }, 60000));
    // The first picture existing does not mean that the others of its set are finished, so the
    // worker gets a little more time.
    QTest::qWait(150);
    m_dlg->Action(ID_CALC_STOP)->trigger();
    const QImage map(Path("路径000.bmp"));
    // The snapshot has a size of its own and does not follow the window, which is 700 wide here.
    EXPECT_EQ(map.size(), QSize(880, 660));
    EXPECT_TRUE(QFile::exists(Path("平均分000.bmp")));
}

TEST_F(MainWindowTest, ThePictureLogItemShowsAndSwitchesTheSettingAndWaitsWhileARunLasts)
{
    // Valid only for this window; after the reopening below the action has to be fetched again.
    QAction* item = m_dlg->Action(ID_STAT_PICTURE_LOG);
    EXPECT_FALSE(item->isChecked());
    SolverSettings expected;
    expected.pictureLog = true;
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    // The switch is written to the file at once, without waiting for a run or for the window to
    // close.
    EXPECT_EQ(ReadFile(Path("setting.cfg")), FormatSettingsText(expected));
    item->trigger();
    expected.pictureLog = false;
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(ReadFile(Path("setting.cfg")), FormatSettingsText(expected));

    // A window opened on a file that says TRUE shows it checked.
    ReopenWithSnapshotsEveryFewGenerations();
    EXPECT_TRUE(m_dlg->Action(ID_STAT_PICTURE_LOG)->isChecked());
    // Answers in place of the real disk, so how full the test machine is has no influence.
    m_dlg->diskRoom = [](const std::string&) { return std::optional<DiskRoom>(); };
    PlaceCities(4);
    ASSERT_TRUE(StartSearch());
    EXPECT_FALSE(m_dlg->Action(ID_STAT_PICTURE_LOG)->isEnabled());
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(m_dlg->Action(ID_STAT_PICTURE_LOG)->isEnabled());
    EXPECT_TRUE(m_dlg->Action(ID_STAT_PICTURE_LOG)->isChecked());
}

TEST_F(MainWindowTest, ShortOfDiskRoomTheRunTakesNoSnapshotAndTheWindowSaysSoOnce)
{
    ReopenWithSnapshotsEveryFewGenerations();
    constexpr uint64_t GiB = uint64_t(1) << 30;
    // Reports fixed figures, half a GiB against a hundred, so that the log holds back whatever the
    // real disk offers.
    m_dlg->diskRoom = [](const std::string&) { return std::optional<DiskRoom>(DiskRoom{GiB / 2, 100 * GiB}); };
    PlaceCities(6);
    ASSERT_TRUE(StartSearch());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 60000));
    // Three catastrophes would have meant three sets of pictures; with one warning shown, the
    // later ones must have been passed over in silence.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Solver().View().catastropheCount >= 3; }, 60000));
    QTest::qWait(150);
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_GE(Solver().View().catastropheCount, 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].text, "磁盘空间不足，图片日志已暂停。");
    // The paused log may leave no picture behind, not even a partial first one.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.bmp"}, QDir::Files).isEmpty());
}

TEST_F(MainWindowTest, CommandsARunRefusesAreDisabledWithTheReasonWhileItLasts)
{
    const int refused[] = {ID_MAP_OPEN,          ID_MAP_IMPORT_TSPLIB,        ID_MAP_SAVE,
                           ID_MAP_EXPORT_TSPLIB, ID_MAP_EXPORT_ROUTE,         ID_MAP_RANDOM,
                           ID_MAP_DELETE_CITY,   ID_MAP_CLEAR,                ID_CALC_NEAREST_NEIGHBOUR,
                           ID_CALC_GREEDY,       ID_CALC_SPACE_FILLING_CURVE, ID_CALC_TWO_OPT,
                           ID_CALC_OR_OPT,       ID_STAT_PICTURE_LOG};
    // These work during a run: they control it, or show and save without changing the map.
    const int kept[] = {ID_CALC_START, ID_CALC_STOP, ID_CALC_PAUSE, ID_CALC_STEP,   ID_MAP_SAVE_PICTURE,
                        ID_MAP_RECORD, ID_STAT_TREND, ID_BG_SET,    ID_HELP_ABOUT, ID_APP_QUIT};
    auto expectRunning = [&](bool running) {
        for (const int id : refused) {
            EXPECT_EQ(m_dlg->Action(id)->isEnabled(), !running) << id;
            // Compares two truths: the reason has to be there while something runs and has to be
            // gone afterwards.
            EXPECT_EQ(m_dlg->Action(id)->toolTip() == "计算进行中，此命令暂不可用。", running) << id;
            EXPECT_EQ(m_dlg->Action(id)->statusTip() == "计算进行中，此命令暂不可用。", running) << id;
        }
        for (const int id : kept)
            EXPECT_TRUE(m_dlg->Action(id)->isEnabled()) << id;
    };
    expectRunning(false);
    // A fixed seed gives the same 300 cities each time. Next is divided by 32767 to bring it into
    // the unit square.
    CRandom random(5);
    for (int i = 0; i < 300; ++i)
        Solver().AddCity(random.Next() / 32767.0, random.Next() / 32767.0);

    {
        SCOPED_TRACE("search");
        ASSERT_TRUE(StartSearch());
        expectRunning(true);
        m_dlg->Action(ID_CALC_STOP)->trigger();
        expectRunning(false);
    }
    {
        SCOPED_TRACE("tour method");
        m_dlg->Action(ID_CALC_TWO_OPT)->trigger();
        // The method must still be at work here, which is what the many cities are for; on a tiny
        // map it could be over already.
        ASSERT_TRUE(m_dlg->HeuristicRun().Busy());
        expectRunning(true);
        // The event loop has to run for the window to learn of the end and to enable its commands
        // again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dlg->HeuristicRun().Busy(); }, 20000));
        expectRunning(false);
    }
}

TEST_F(MainWindowTest, AStepThatCannotStartLeavesNothingPaused)
{
    // A single city makes the start fail, which is the case wanted.
    Click({100, 100}, Qt::ShiftModifier);
    m_dlg->Action(ID_CALC_STEP)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "启动计算失败!\n至少需要两个城市。");
    // The step sets a pause so that the run holds after one generation. When no run starts, the
    // pause has to be taken back, in the menu as well as in the run control.
    EXPECT_FALSE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    EXPECT_FALSE(Solver().runControl.IsPaused());

    // The next start runs on instead of holding after its first generation.
    PlaceCities(5);
    ASSERT_TRUE(StartSearch());
    // More than one generation shows that the run was not held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Solver().View().generation > 5; }, 60000));
    m_dlg->Action(ID_CALC_STOP)->trigger();
}

TEST_F(MainWindowTest, AStepWhoseWorkerIsLateStillHoldsAfterItsFirstGeneration)
{
    PlaceCities(6);
    // The worker's first clock reading, for its seed, comes before it runs:
    // held there past the start's 100 ms, the step reports a failed start.
    std::atomic<bool> held{false};
    Solver().runOptions.clock = [&] {
        // exchange returns the old value, so only the first reading sleeps, and the 400 ms are
        // well past the time the start waits.
        if (!held.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return std::time_t(0);
    };
    m_dlg->Action(ID_CALC_STEP)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    // Only the first line, without the one about two cities: the start gave up waiting, but the
    // worker is still on its way.
    EXPECT_EQ(boxes[0].text, "启动计算失败!");
    EXPECT_TRUE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Solver().runControl.WorkerWaits() == CRunControl::Wait::Paused; }, 20000));
    // Time in which a worker that was not held would go further.
    QTest::qWait(200);
    // The counter reads 2 after the first generation, so the late worker did exactly one.
    EXPECT_EQ(Solver().View().generation, 2);
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_FALSE(Solver().IsBusy());
}

TEST_F(MainWindowTest, AStopThatTimesOutKeepsTheRunTheTimerAndTheWindow)
{
    // A snapshot hook that hangs the worker at its first catastrophe.
    ReopenWithSnapshotsEveryFewGenerations();
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    Solver().pictureLogHook = [&](CTourSolver&, int32_t) {
        // Only the first call hangs until `release` is set; later ones pass through and are just
        // counted. The atomics live in this body, so the run has to end before it does.
        if (++entered == 1)
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    PlaceCities(6);
    ASSERT_TRUE(StartSearch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load() == 1; }, 60000));

    // The worker sits in the hook and cannot answer the stop, so the request runs into its time
    // limit.
    m_dlg->Action(ID_CALC_STOP)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(boxes[0].text, "停止计算失败!");
    // The arrow over the box: nothing waits while the user reads it.
    EXPECT_FALSE(boxes[0].waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_dlg->IsRefreshing());
    EXPECT_TRUE(Solver().IsRunning());

    // Closing needs the run to end first. As it does not, close returns false and window, timer
    // and run all stay.
    EXPECT_FALSE(m_dlg->close());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "停止计算失败!");
    EXPECT_FALSE(boxes[1].waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->IsRefreshing());

    // Both stop requests were withdrawn: the search goes on to its next
    // catastrophe.
    release = true;
    // A second entry is possible only if the worker left the first one and went on searching, so
    // neither stop request lingers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entered.load() >= 2; }, 60000));
    EXPECT_TRUE(Solver().IsRunning());
    // The worker answers again, so this stop succeeds and adds no third box.
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
}

// ---- Pause, single step, speed ----

namespace {

// Cuts the status line before its time, which differs from run to run. If the mark is missing,
// find gives npos and the whole line is kept.
std::string WithoutElapsed(const std::string& status) { return status.substr(0, status.find(" 用时")); }

// A missing file reads as empty, so callers that compare two files must also check that one is not
// empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The path in the file system's own encoding, as the map writer and the forked program need it.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Runs a program with its output in `outPath`; its exit status, or -1.
// (A plain fork: the thread checker cannot follow the way QProcess starts one.)
int RunProgram(const std::vector<std::string>& args, const std::string& outPath)
{
    // The pointers lead into the strings of `args`, which outlive the call. execv takes them as
    // non-const, hence the cast.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child makes only system calls: the argument list was built before the fork, because
    // another thread may have held the allocator's lock at that moment.
    if (pid == 0) {
        // Only standard output goes to the file. The child leaves by _exit, so it runs none of the
        // parent's exit handlers; 120 and 121 tell a failed redirection from a failed exec.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0)
            ::_exit(120);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    int status = 0;
    // A signal may interrupt the wait; then it is simply repeated.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A program ended by a signal has no exit status and gives -1, which no test takes for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Thirty clicks on the step command must give what the batch mode computes in thirty generations,
// from the same map, settings and seed. A difference would mean that pausing changes the order in
// which random numbers are drawn.
TEST_F(MainWindowTest, StepsFromIdleGiveTheToursAndStatusLineOfTheBatchModesGenerations)
{
    // Catastrophes within a few generations, so the steps cross re-seeds.
    SolverSettings settings;
    settings.seedCount = 3;
    settings.childCount = 4;
    settings.catastropheInit = 3;
    settings.catastropheFactor = 1.0;
    settings.pictureLog = false;
    WriteSettings(settings);
    m_dlg.reset();
    CreateWindow();
    CRandom rng(17);
    ASSERT_TRUE(GenerateRandomMap(Solver(), 40, rng));
    {
        const SolverView v = Solver().View();
        // Saving and opening again makes the window start from the file's rounded coordinates, the
        // same numbers that the batch run will read.
        ASSERT_EQ(WriteMapFile(Local(Path("start.map")), v.cities, v.bestTour).kind, MapFileProblem::Kind::None);
    }
    ASSERT_TRUE(m_dlg->OpenMapFile(Path("start.map")));
    // The same number is given to the batch run as --seed.
    Solver().runOptions.seed = 23;

    constexpr int kSteps = 30;
    for (int step = 1; step <= kSteps; ++step) {
        // The first step starts the worker and goes through the helper for starting commands; the
        // later ones only let a held worker do one more generation.
        if (step == 1)
            ASSERT_TRUE(RunStartingCommand(*m_dlg, [&] { m_dlg->Action(ID_CALC_STEP)->trigger(); }));
        else
            m_dlg->Action(ID_CALC_STEP)->trigger();
        // Waits until the worker is held again and has published its generation, so that no click
        // falls into a step still under way. Step 30 ends at generation 31.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Solver().runControl.WorkerWaits() == CRunControl::Wait::Paused &&
                       Solver().View().generation == step + 1;
            },
            20000))
            << step;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    // Makes sure that the steps really crossed a re-seed; without one the comparison would cover
    // less than intended.
    EXPECT_GT(Solver().Counters().catastropheCount, 0);
    const std::string status = Solver().FormatStatusLine();
    m_dlg->Action(ID_CALC_STOP)->trigger();
    ASSERT_FALSE(Solver().IsRunning());
    {
        const SolverView v = Solver().View();
        ASSERT_EQ(WriteMapFile(Local(Path("window.map")), v.cities, v.bestTour).kind, MapFileProblem::Kind::None);
    }

    // The batch mode beside the same settings, from the same map and seed.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(TAVRIO_EXE), Path("tavrio")));
    // The program was copied into the scratch directory because it looks for its settings beside
    // itself, where the window's file lies.
    const std::vector<std::string> args = {Local(Path("tavrio")), "--batch", "--map", Local(Path("start.map")),
                                           "--seed", "23", "--generations", std::to_string(kSteps),
                                           "--out", Local(Path("batch.map"))};
    EXPECT_EQ(RunProgram(args, Local(Path("printed.txt"))), 0);
    // Removes the line end that the program prints after the status.
    const std::string printed = QString::fromUtf8(ReadAll(Path("printed.txt"))).trimmed().toStdString();
    EXPECT_EQ(WithoutElapsed(printed), WithoutElapsed(status));
    const QByteArray tour = ReadAll(Path("window.map"));
    // Keeps two missing or empty files from passing as equal.
    EXPECT_FALSE(tour.isEmpty());
    EXPECT_EQ(ReadAll(Path("batch.map")), tour);
}

TEST_F(MainWindowTest, WhilePausedTheTitleIsMarkedAndTheTimeStandsStill)
{
    PlaceCities(8);
    // Shared with the solver, which may outlive this body when an assertion fails.
    const auto clock = std::make_shared<std::atomic<std::time_t>>(1000);
    std::atomic<std::time_t>& now = *clock;
    // The lambda holds a shared pointer of its own, so the clock lives as long as the solver may
    // ask for it.
    Solver().runOptions.clock = [clock] { return clock->load(); };
    ASSERT_TRUE(StartSearch());
    // The run began at 1000, so it has now lasted 10 seconds.
    now = 1010;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Solver().View().elapsed == 10; }, 20000));

    m_dlg->Action(ID_CALC_PAUSE)->trigger();
    EXPECT_TRUE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Solver().runControl.WorkerWaits() == CRunControl::Wait::Paused; },
                                20000));
    // Read only after the worker is held, so the number cannot change under the checks that
    // follow.
    const int64_t held = Solver().View().generation;
    const QString paused = QStringLiteral("第%1代 用时0-00:00:10 (已暂停)").arg(held);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dlg->windowTitle() == paused; }, 60000))
        << m_dlg->windowTitle().toStdString();
    const std::string status = Solver().FormatStatusLine();
    EXPECT_NE(status.find(" 用时0-00:00:10"), std::string::npos);
    EXPECT_TRUE(m_dlg->IsRefreshing());

    // Time passes while paused; a step then publishes a generation, whose
    // time leaves the pause out.
    now = 1500;
    // By now 490 seconds have passed in the pause. One step moves the generation on by one and
    // must still show 10 seconds.
    m_dlg->Action(ID_CALC_STEP)->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Solver().runControl.WorkerWaits() == CRunControl::Wait::Paused &&
                   Solver().View().generation == held + 1;
        },
        20000));
    const QString stepped = QStringLiteral("第%1代 用时0-00:00:10 (已暂停)").arg(held + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dlg->windowTitle() == stepped; }, 60000))
        << m_dlg->windowTitle().toStdString();
    EXPECT_NE(Solver().FormatStatusLine().find(" 用时0-00:00:10"), std::string::npos);

    // Released, the run goes on from the time it had: the pause is left out.
    m_dlg->Action(ID_CALC_PAUSE)->trigger();
    EXPECT_FALSE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Solver().View().generation > held + 1; }, 20000));
    // The clock stands at 1500, and 1500 - 1000 - 490 = 10.
    EXPECT_EQ(Solver().View().elapsed, 10);
    const QRegularExpression running(QStringLiteral("^第\\d+代 用时0-00:00:10$"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.match(m_dlg->windowTitle()).hasMatch(); }, 60000))
        << m_dlg->windowTitle().toStdString();
    // Three seconds after the pause ended: 1503 - 1000 - 490 = 13.
    now = 1503;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Solver().View().elapsed == 13; }, 20000));
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, StopCloseAndDestructionEndAPausedRun)
{
    PlaceCities(6);
    // Waits for the worker to report that it is held by the pause, not merely for the menu item to
    // be checked.
    const auto heldAfterStart = [this] {
        return QTest::qWaitFor(
            [&] { return Solver().runControl.WorkerWaits() == CRunControl::Wait::Paused; }, 20000);
    };
    // Checked while idle, the pause holds the next run after its first generation.
    m_dlg->Action(ID_CALC_PAUSE)->trigger();
    ASSERT_TRUE(StartSearch());
    ASSERT_TRUE(heldAfterStart());
    EXPECT_EQ(Solver().View().generation, 2);

    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Solver().IsBusy());
    EXPECT_FALSE(m_dlg->IsRefreshing());
    EXPECT_EQ(m_dlg->windowTitle(), "Tavrio问题");
    // A stop ends the run but not the user's choice to pause, so the next run is held as well.
    EXPECT_TRUE(m_dlg->Action(ID_CALC_PAUSE)->isChecked());

    ASSERT_TRUE(StartSearch());
    ASSERT_TRUE(heldAfterStart());
    // Removed so that its return shows that closing ended the paused run and wrote the settings.
    QFile::remove(Path("setting.cfg"));
    EXPECT_TRUE(m_dlg->close());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Solver().IsBusy());
    EXPECT_TRUE(QFile::exists(Path("setting.cfg")));

    // Destroying the window ends the run too: the worker writes the settings
    // as its run ends.
    CreateWindow();
    PlaceCities(6);
    ASSERT_TRUE(RunStartingCommand(*m_dlg, [&] { m_dlg->Action(ID_CALC_STEP)->trigger(); }));
    ASSERT_TRUE(heldAfterStart());
    QFile::remove(Path("setting.cfg"));
    // No stop or close comes first: the destructor itself has to wake the held worker and wait for
    // its end, or the file would not be there on the next line.
    m_dlg.reset();
    EXPECT_TRUE(QFile::exists(Path("setting.cfg")));
}

TEST_F(MainWindowTest, SpeedsSetThePaceAndAStopEndsTheSlowestWaitAtOnce)
{
    // The command and its pause between generations in milliseconds, 1000 divided by the rate,
    // with zero for full speed. The slowest comes last because the run below uses the speed that
    // is left chosen.
    const std::pair<int, int> paces[] = {
        {ID_CALC_SPEED_100, 10}, {ID_CALC_SPEED_10, 100}, {ID_CALC_SPEED_FULL, 0}, {ID_CALC_SPEED_1, 1000}};
    for (const auto& [id, milliseconds] : paces) {
        m_dlg->Action(id)->trigger();
        EXPECT_EQ(Solver().runControl.Interval(), std::chrono::milliseconds(milliseconds));
        // Choosing one speed must uncheck the others.
        for (const auto& [other, unused] : paces)
            EXPECT_EQ(m_dlg->Action(other)->isChecked(), other == id);
    }

    PlaceCities(8);
    ASSERT_TRUE(StartSearch());
    // Makes sure that the stop finds the worker inside its one-second wait and not at work.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Solver().runControl.WorkerWaits() == CRunControl::Wait::Interval; }, 20000));
    const int64_t generation = Solver().View().generation;
    m_dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Solver().IsBusy());
    // Ended in its wait: no generation came after the stop.
    EXPECT_EQ(Solver().View().generation, generation);
}

// ---- Map files ----

TEST_F(MainWindowTest, SaveThenOpenRoundTripsTheMapThroughTheFileDialog)
{
    Click({70, 90}, Qt::ShiftModifier);
    Click({350, 200}, Qt::ShiftModifier);
    Click({600, 50}, Qt::ShiftModifier);
    // A copy taken before the save, since the map is cleared in between.
    const std::vector<CityPos> saved = Solver().View().cities;

    chosenPath = Path("tour.map");
    m_dlg->Action(ID_MAP_SAVE)->trigger();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_TRUE(fileRequests[0].save);
    EXPECT_EQ(fileRequests[0].filters, QStringList{"地图文件 (*.map)"});
    EXPECT_EQ(fileRequests[0].defaultSuffix, "map");
    EXPECT_EQ(fileRequests[0].initialName, "*.map");
    // Saving drops the selection, and opening does so too.
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    ASSERT_TRUE(QFile::exists(chosenPath));
    EXPECT_TRUE(boxes.empty());

    boxAnswer = QMessageBox::Ok;
    m_dlg->Action(ID_MAP_CLEAR)->trigger();
    boxes.clear();
    ASSERT_EQ(Solver().CityCount(), 0);

    Click({350, 200});
    m_dlg->Action(ID_MAP_OPEN)->trigger();
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_FALSE(fileRequests[1].save);
    EXPECT_TRUE(fileRequests[1].mustExist);
    EXPECT_EQ(fileRequests[1].filters, QStringList{"地图文件 (*.map)"});
    EXPECT_EQ(fileRequests[1].defaultSuffix, "map");
    EXPECT_EQ(fileRequests[1].initialName, "*.map");
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    ASSERT_EQ(Solver().CityCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The file keeps six decimals, so a coordinate may be off by half a unit of the sixth,
        // 5e-7.
        EXPECT_NEAR(Solver().View().cities[i].x, saved[i].x, 5e-7);
        EXPECT_NEAR(Solver().View().cities[i].y, saved[i].y, 5e-7);
        EXPECT_EQ(Solver().View().bestTour[i], i);
    }
    EXPECT_TRUE(boxes.empty());
    // The loaded map is drawn at once.
    EXPECT_EQ(Grab().pixel(350, 200), kCity);
}

TEST_F(MainWindowTest, OpeningARefusedFileSaysWhyAndKeepsTheMap)
{
    Click({100, 100}, Qt::ShiftModifier);
    Click({200, 100}, Qt::ShiftModifier);
    // A folder with a map's name exists but cannot be read as a file, which gives another error
    // than a missing path.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.map"));
    // (file, its text or nothing to leave it missing, the reason's line)
    const struct {
        const char* name;
        const char* text;
        QString reason;
    } cases[] = {
        {"bad.map", "0.1, 0.2, 0\nthis is no map\n", "第2行不是有效的城市行"},
        {"blank-lines.map", "0.1, 0.2, 1\n\n\n0.3, 0.4, 1\n", "第4行的路径序号无效"},
        {"empty.map", "  \n", "文件中没有城市"},
        {"missing.map", nullptr, QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"folder.map", nullptr, QString::fromLocal8Bit(std::strerror(EISDIR))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // No text means that the path is used as it is, missing or a folder.
        if (c.text)
            WriteFile(Path(c.name), c.text);
        chosenPath = Path(c.name);
        m_dlg->Action(ID_MAP_OPEN)->trigger();
        // The old two cities must survive, so a file may be taken over only once all of it has
        // been read.
        EXPECT_EQ(Solver().CityCount(), 2);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].text, "打开地图失败!\n" + c.reason);
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    }
    // The command line's open reports on its own, without a box.
    boxes.clear();
    EXPECT_FALSE(m_dlg->OpenMapFile(Path("missing.map")));
    EXPECT_TRUE(boxes.empty());

    // An empty path is a cancelled dialog: no box, and the map stays.
    chosenPath.clear();
    m_dlg->Action(ID_MAP_OPEN)->trigger();
    m_dlg->Action(ID_MAP_SAVE)->trigger();
    EXPECT_EQ(Solver().CityCount(), 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, ASaveThatFailsSaysWhy)
{
    PlaceCities(3);
    // A missing folder and a folder in the file's place fail for root too.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.map"));
    // The path and the system error whose text the box must show.
    const std::pair<QString, int> cases[] = {{Path("no/such/dir/tour.map"), ENOENT}, {Path("folder.map"), EISDIR}};
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        chosenPath = path;
        m_dlg->Action(ID_MAP_SAVE)->trigger();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].text, "保存地图失败!\n" + QString::fromLocal8Bit(std::strerror(error)));
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    }
    EXPECT_EQ(Solver().CityCount(), 3);
    // The failed save must not have replaced the folder by a file.
    EXPECT_TRUE(QFileInfo(Path("folder.map")).isDir());
}

TEST_F(MainWindowTest, OpenMapFileLoadsTheCitiesAndTourOfAWellFormedFile)
{
    // Line k names the city visited k-th, not the place of city k: 2, 0, 1 is the tour 2, 0, 1.
    // Read the other way it would be 1, 2, 0, which the checks below would catch.
    WriteFile(Path("three.map"), "0.100000, 0.200000, 2\n0.500000, 0.500000, 0\n0.900000, 0.300000, 1\n");
    Click({100, 100}, Qt::ShiftModifier);
    ASSERT_TRUE(m_dlg->OpenMapFile(Path("three.map")));
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    ASSERT_EQ(Solver().CityCount(), 3);
    EXPECT_EQ(Solver().View().bestTour[0], 2);
    EXPECT_EQ(Solver().View().bestTour[1], 0);
    EXPECT_EQ(Solver().View().bestTour[2], 1);
    EXPECT_DOUBLE_EQ(Solver().View().cities[2].x, 0.9);
}

// ---- Random map ----

TEST_F(MainWindowTest, RandomMapReplacesTheCitiesWithTheChosenNumberInsideTheMargin)
{
    Click({100, 100}, Qt::ShiftModifier);
    QString shownDefault;
    answerModal = [&](QDialog& dialog) {
        // Reads the number offered before the dialog is confirmed unchanged, so the map must get
        // just as many cities.
        shownDefault = dialog.findChild<QLineEdit*>("IDC_CITY_COUNT")->text();
        dialog.findChild<QPushButton*>("IDOK")->click();
        return dialog.result();
    };
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    EXPECT_EQ(shownDefault, "500");
    ASSERT_EQ(Solver().CityCount(), 500);
    EXPECT_EQ(m_dlg->Editor().CurCity(), 0);  // left as it was
    const SolverView v = Solver().View();
    for (int i = 0; i < 500; ++i) {
        const CityPos& c = v.cities[i];
        // The cities keep off the edge of the map; the tiny allowance is for rounding at the
        // limits.
        ASSERT_GE(c.x, 0.01 - 1e-12);
        ASSERT_LE(c.x, 0.9899 + 1e-12);
        ASSERT_GE(c.y, 0.01 - 1e-12);
        ASSERT_LE(c.y, 0.9899 + 1e-12);
    }
}

TEST_F(MainWindowTest, RandomMapKeepsTheMapWhenTheEntryIsRefusedOrCancelled)
{
    Click({100, 100}, Qt::ShiftModifier);
    answerModal = [&](QDialog& dialog) {
        // One above the upper limit. The entry is refused with a box and the dialog is not
        // accepted, so its result still says rejected.
        dialog.findChild<QLineEdit*>("IDC_CITY_COUNT")->setText("7501");
        dialog.findChild<QPushButton*>("IDOK")->click();
        return dialog.result();
    };
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].text, "Please enter an integer between 10 and 7500.");
    EXPECT_EQ(Solver().CityCount(), 1);

    // Cancel is the other way out, and it leaves the single city alone as well.
    answerModal = [&](QDialog& dialog) {
        dialog.findChild<QPushButton*>("IDCANCEL")->click();
        return dialog.result();
    };
    m_dlg->Action(ID_MAP_RANDOM)->trigger();
    EXPECT_EQ(Solver().CityCount(), 1);
}

// ---- Background ----

TEST_F(MainWindowTest, BackgroundDialogOffersNoIconFormatsAndKeepsTheFilterAfterCancel)
{
    Click({100, 100}, Qt::ShiftModifier);
    chosenFilterIndex = 2;  // the user picks the second type, then cancels
    m_dlg->Action(ID_BG_SET)->trigger();
    ASSERT_EQ(fileRequests.size(), 1u);
    // A reference into the vector: the second request below may move the elements, so it is used
    // only before that.
    const FileDialogRequest& first = fileRequests[0];
    EXPECT_FALSE(first.save);
    EXPECT_TRUE(first.mustExist);
    // Filters are counted from 1, and this is the one proposed before the test's choice took
    // effect.
    EXPECT_EQ(first.filterIndex, 1);
    ASSERT_GE(first.filters.size(), 2);
    EXPECT_TRUE(first.filters.contains("PNG (*.png)"));
    for (const QString& filter : first.filters) {
        EXPECT_FALSE(filter.contains("*.ico") || filter.contains("*.cur") || filter.contains("*.wmf") ||
                     filter.contains("*.emf") || filter.contains("*.*"))
            << filter.toStdString();
    }
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    // The choice is kept although the path was empty; the next dialog then opens with it.
    EXPECT_EQ(m_dlg->BackgroundFilterIndex(), 2);

    chosenFilterIndex = 0;
    m_dlg->Action(ID_BG_SET)->trigger();
    ASSERT_EQ(fileRequests.size(), 2u);
    EXPECT_EQ(fileRequests[1].filterIndex, 2);
    EXPECT_EQ(m_dlg->BackgroundFilterIndex(), 2);
}

TEST_F(MainWindowTest, BackgroundShowsOnlyWhenSwitchedOnAndANonPictureClearsIt)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(Path("red.png")));
    // The middle of the drawing area without the status strip.
    const QPoint middle(client->width() / 2, (client->height() - 20) / 2);

    chosenPath = Path("red.png");
    m_dlg->Action(ID_BG_SET)->trigger();
    EXPECT_FALSE(m_dlg->Background().isNull());
    EXPECT_EQ(Grab().pixel(middle), kWhite);  // loaded, not shown

    m_dlg->Action(ID_BG_SHOW)->trigger();
    EXPECT_TRUE(m_dlg->ShowsBackground());
    EXPECT_TRUE(m_dlg->Action(ID_BG_SHOW)->isChecked());
    QImage image = Grab();
    EXPECT_EQ(image.pixel(middle), kRed);
    // The small picture is stretched to the corners. The last map row is height - 21, directly
    // above the 20 rows of the strip.
    EXPECT_EQ(image.pixel(0, 0), kRed);
    EXPECT_EQ(image.pixel(client->width() - 1, client->height() - 21), kRed);
    EXPECT_EQ(image.pixel(middle.x(), client->height() - 2), kWhite);  // status strip

    WriteFile(Path("junk.png"), "no picture in here");
    chosenPath = Path("junk.png");
    // A file that is no picture removes the background without a message. Showing stays switched
    // on, yet the map is white again.
    m_dlg->Action(ID_BG_SET)->trigger();
    EXPECT_TRUE(m_dlg->Background().isNull());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Grab().pixel(middle), kWhite);

    m_dlg->Action(ID_BG_SHOW)->trigger();
    EXPECT_FALSE(m_dlg->ShowsBackground());
    EXPECT_FALSE(m_dlg->Action(ID_BG_SHOW)->isChecked());
}

TEST_F(MainWindowTest, WindowIconIsBuiltIntoTheProgramInEverySize)
{
    // Every size must come from a picture of its own: QIcon never enlarges.
    for (int size : {16, 22, 24, 32, 48, 64, 72, 96, 128, 256})
        EXPECT_EQ(m_dlg->windowIcon().pixmap(size).size(), QSize(size, size)) << size;
}

// ---- Picture of the map view ----

TEST_F(MainWindowTest, SavePictureIsRefusedSilentlyWhileNoCityIsDrawn)
{
    chosenPath = Path("view.png");
    m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
    // With no city the command ends before it asks for a file name.
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(QFile::exists(chosenPath));
}

TEST_F(MainWindowTest, SavePictureWritesTheMapViewAsShownAtTheWindowsSize)
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(kRed);
    m_dlg->SetBackgroundForTest(red);
    Solver().AddCity(0.25, 0.5);
    Solver().AddCity(0.75, 0.5);
    // The first city's pixel, at a quarter of the width and half of the height.
    const QPoint city(client->width() / 4, (client->height() - 20) / 2);
    // Lies above the line between the two cities, so neither tour nor marks cover it and the
    // background alone gives its colour.
    const QPoint empty(client->width() / 2, (client->height() - 20) / 4);

    // (background shown, file name, colour of an empty map spot)
    const struct {
        bool showBackground;
        const char* name;
        QRgb emptySpot;
    } cases[] = {{false, "plain.png", kWhite}, {true, "background.png", kRed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The command toggles, so it is triggered only when the state is not yet the wanted one.
        if (m_dlg->ShowsBackground() != c.showBackground)
            m_dlg->Action(ID_BG_SHOW)->trigger();
        ASSERT_EQ(m_dlg->ShowsBackground(), c.showBackground);
        fileRequests.clear();
        chosenPath = Path(c.name);
        m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
        ASSERT_EQ(fileRequests.size(), 1u);
        EXPECT_TRUE(fileRequests[0].save);
        EXPECT_EQ(fileRequests[0].filters, (QStringList{"PNG (*.png)", "SVG (*.svg)", "PDF (*.pdf)"}));
        EXPECT_EQ(fileRequests[0].defaultSuffix, "png");

        // A PNG may load in another pixel format; the conversion makes it comparable with what
        // Grab returns.
        const QImage saved = QImage(chosenPath).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), client->size());
        EXPECT_EQ(saved.pixel(city), kCity);
        EXPECT_EQ(saved.pixel(empty), c.emptySpot);
        EXPECT_EQ(saved, Grab());  // pixel for pixel what the window shows
    }
}

TEST_F(MainWindowTest, APictureSaveThatFailsSaysWhyAsAnUnprivilegedUserToo)
{
    Solver().AddCity(0.5, 0.5);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.png"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("locked"));
    // The folder can be entered and listed but not written into.
    QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const std::pair<QString, int> cases[] = {
        {Path("no/such/dir/view.png"), ENOENT}, {Path("folder.png"), EISDIR}, {Path("locked/view.png"), EACCES}};
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.toStdString());
        boxes.clear();
        chosenPath = path;
        const QString expected = "保存图片失败!\n" + QString::fromLocal8Bit(std::strerror(error));
        // Root writes into any folder: the save then runs as "nobody".
        if (::geteuid() == 0 && error == EACCES) {
            // The privileges are given up in a child process, because the test process needs its
            // own back for the tests that follow.
            const pid_t child = ::fork();
            if (child == 0) {
                // The user id goes last: once it is given up, the process may no longer change its
                // groups.
                const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                                     ::setresuid(65534, 65534, 65534) == 0;
                if (!dropped)
                    ::_exit(3);
                // The copied window saves under the lesser rights. The exit status reports back: 0
                // for the expected box and no file, 1 for anything else, 3 if the rights could not
                // be dropped.
                m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
                ::_exit(boxes.size() == 1 && boxes[0].text == expected && !QFile::exists(path) ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
            // The child has done the checks for this case; saving here as root would succeed.
            continue;
        }
        m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].text, expected);
    }
    EXPECT_TRUE(QFileInfo(Path("folder.png")).isDir());
}

TEST_F(MainWindowTest, CancellingThePictureDialogWritesNothing)
{
    Solver().AddCity(0.5, 0.5);
    chosenPath.clear();
    m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
    EXPECT_EQ(fileRequests.size(), 1u);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.png"}, QDir::Files).isEmpty());
}

}  // namespace

// ---- TSPLIB ----

namespace {

QString TsplibData(const char* name) { return QString::fromUtf8(TAVRIO_TEST_DATA "/tsplib/") + name; }

}  // namespace

TEST_F(MainWindowTest, ImportedInstanceShowsItsGapUntilTheMapIsEdited)
{
    // Replaces the fixture's hook, which can name only one file, to choose an instance together
    // with its tour.
    m_dlg->prompts.fileDialog = [](QWidget*, FileDialogRequest& request) {
        EXPECT_TRUE(request.multiple);
        // The tour is named first on purpose: the import has to sort the two files out by itself.
        request.selected = {TsplibData("berlin52.opt.tour"), TsplibData("berlin52.tsp")};
        return request.selected.first();
    };
    // Gives the reset to -1 something to change.
    m_dlg->Editor().SetCurCityForTest(3);
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    EXPECT_EQ(m_dlg->Editor().CurCity(), -1);
    ASSERT_EQ(Solver().CityCount(), 52);
    const std::string status = m_dlg->StatusWords().StatusText(Solver().View());
    // The optimal tour was imported with the map, so its length equals the optimum and the gap is
    // zero.
    EXPECT_EQ(status.substr(status.find(" TSPLIB")), " TSPLIB 7542 / 7542 (+0.00%)");
    // rfind from position 0 finds the text only at the very start, so the gap is appended and the
    // usual status line stays whole.
    EXPECT_EQ(status.rfind(Solver().FormatStatusLine(), 0), 0u);
    EXPECT_TRUE(boxes.empty());

    // The optimum belongs to the published coordinates, so one moved city makes the gap
    // meaningless and it disappears.
    Solver().MoveCity(0, 0.5, 0.5);
    EXPECT_EQ(m_dlg->StatusWords().StatusText(Solver().View()), Solver().FormatStatusLine());
}

TEST_F(MainWindowTest, ImportWidensANarrowWindowForTheGapAsFarAsTheScreenHasRoom)
{
    const QRect screen = m_dlg->screen()->availableGeometry();
    // Narrow, and away from the left edge, so the window may have to move as well as grow.
    m_dlg->setGeometry(screen.left() + 150, screen.top() + 40, 500, 400);
    chosenPath = TsplibData("pr1002.tsp");
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    ASSERT_EQ(Solver().CityCount(), 1002);
    const std::string status = m_dlg->StatusWords().StatusText(Solver().View());
    ASSERT_NE(status.find(" TSPLIB"), std::string::npos);

    // Wider, kept on the screen, and showing the whole text unless the
    // screen has no more room.
    const QRect frame = m_dlg->frameGeometry();
    EXPECT_GT(frame.width(), 500);
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_EQ(m_dlg->height(), 400);
    // Either the whole text fits or the window already takes up the full width of the screen.
    EXPECT_TRUE(frame.width() == screen.width() || m_dlg->ClientArea()->width() >= StatusStripWidth(status));

    // Importing again finds nothing more to do.
    const QRect widened = m_dlg->geometry();
    // A second import must not add to the width again.
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    EXPECT_EQ(m_dlg->geometry(), widened);
}

TEST_F(MainWindowTest, OpeningAMapOfAHundredThousandCitiesWidensTheWindowForItsStatusText)
{
    // A grid of 320 x 313 points, visited row by row.
    std::string text;
    // The last index, 99999, falls into row 312, so x stays below 0.97 and y below 0.95, inside
    // the unit square.
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(0.01 + 0.003 * (i % 320)) + ", " + std::to_string(0.01 + 0.003 * (i / 320)) + ", " +
                std::to_string(i) + "\n";
    WriteFile(Path("huge.map"), text);
    const QRect screen = m_dlg->screen()->availableGeometry();
    m_dlg->setGeometry(screen.left() + 150, screen.top() + 40, 500, 400);
    ASSERT_TRUE(m_dlg->OpenMapFile(Path("huge.map")));
    ASSERT_EQ(Solver().CityCount(), 100000);

    const QRect frame = m_dlg->frameGeometry();
    EXPECT_GT(frame.width(), 500);
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_EQ(m_dlg->height(), 400);
    const std::string status = m_dlg->StatusWords().StatusText(Solver().View());
    EXPECT_TRUE(frame.width() == screen.width() || client->width() >= StatusStripWidth(status));
}

TEST_F(MainWindowTest, ARunWhoseStatusTextOutgrowsTheStripWidensTheWindowButNeverNarrowsIt)
{
    // The countdown's span grows to ten digits at the first improvement.
    SolverSettings s;
    // Multiplying the span by 1e9 runs past the range of an int, so it is held at 2147483647 and
    // the status line gets its longest countdown.
    s.catastropheInit = 50;
    s.catastropheFactor = 1e9;
    s.pictureLog = false;
    WriteSettings(s);
    const QRect screen = m_dlg->screen()->availableGeometry();

    // (window width, whether the run must widen it)
    const std::pair<int, bool> cases[] = {{300, true}, {screen.width(), false}};
    // A narrow window has to grow for the text; one as wide as the screen must keep its width.
    for (const auto& [width, widens] : cases) {
        SCOPED_TRACE(width);
        m_dlg.reset();
        CreateWindow();
        CRandom random(11);
        for (int i = 0; i < 30; ++i)
            Solver().AddCity(random.Next() / 32767.0, random.Next() / 32767.0);
        // `width` is the frame's, which may have a border.
        const int border = m_dlg->frameGeometry().width() - m_dlg->width();
        // setGeometry sets the size without the frame, so the border is taken off the width and
        // half of it is added on the left.
        m_dlg->setGeometry(screen.left() + border / 2, screen.top() + 40, width - border, 400);
        const int before = m_dlg->frameGeometry().width();
        ASSERT_TRUE(StartSearch());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Solver().View().catastropheCountdown > 1000000000; }, 60000));
        // Leaves time for a refresh tick, so that the window can notice the longer text.
        QTest::qWait(250);
        const std::string status = m_dlg->StatusWords().StatusText(Solver().View());
        m_dlg->Action(ID_CALC_STOP)->trigger();
        // Only the first four digits are compared, since the countdown goes on falling from
        // 2147483647.
        ASSERT_NE(status.find("灾变倒计数2147"), std::string::npos) << status;
        const QRect frame = m_dlg->frameGeometry();
        EXPECT_TRUE(screen.contains(frame));
        EXPECT_EQ(m_dlg->height(), 400);
        EXPECT_TRUE(frame.width() == screen.width() || client->width() >= StatusStripWidth(status));
        if (widens)
            EXPECT_GT(frame.width(), before);
        else
            EXPECT_EQ(frame.width(), before);
    }
}

TEST_F(MainWindowTest, ImportingSomethingElseShowsTheReasonAndKeepsTheMap)
{
    PlaceCities(3);
    // A valid map in the program's own format, which is still no TSPLIB file.
    WriteFile(Path("plain.map"), "0.1, 0.2, 0\n");
    chosenPath = Path("plain.map");
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    EXPECT_EQ(Solver().CityCount(), 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // The refused file must not leave an instance behind, or the status line would show a gap for
    // the wrong map.
    EXPECT_FALSE(m_dlg->Tsplib().has_value());
}

TEST_F(MainWindowTest, ExportedInstanceImportsBackWithTheSameCitiesAndTour)
{
    chosenPath = TsplibData("eil51.tsp");
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    ASSERT_EQ(Solver().CityCount(), 51);
    const SolverView before = Solver().View();

    chosenPath = Path("copy.tsp");
    m_dlg->Action(ID_MAP_EXPORT_TSPLIB)->trigger();
    // One chosen name gives two files, the cities in .tsp and the tour beside it in .tour.
    ASSERT_TRUE(QFile::exists(Path("copy.tsp")));
    ASSERT_TRUE(QFile::exists(Path("copy.tour")));

    PlaceCities(2);  // a different map in between
    m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest& request) {
        request.selected = {Path("copy.tsp"), Path("copy.tour")};
        return request.selected.first();
    };
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    const SolverView after = Solver().View();
    ASSERT_EQ(after.cities.size(), before.cities.size());
    for (std::size_t i = 0; i < after.cities.size(); ++i) {
        // Compared exactly: the export has to write the coordinates so that reading them back
        // loses nothing.
        EXPECT_EQ(after.cities[i].x, before.cities[i].x);
        EXPECT_EQ(after.cities[i].y, before.cities[i].y);
    }
    EXPECT_EQ(after.bestTour, before.bestTour);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, TheGapFollowsTheBestTourDuringAndAfterARun)
{
    chosenPath = TsplibData("berlin52.tsp");  // the file's own order, far from the optimum
    m_dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
    ASSERT_TRUE(m_dlg->Tsplib().has_value());
    // A reference into the window's instance. It holds through the run because nothing here edits
    // the map or imports another one.
    const TsplibInstance& instance = *m_dlg->Tsplib();
    const int64_t start = *instance.Length(Solver().View().bestTour);
    // The length and the gap shown for a view, and the ones its tour has.
    const auto check = [&](const SolverView& view) {
        // Worked out from the same view that the status text is made from, so a tour found in
        // between cannot make the two disagree.
        const int64_t length = *instance.Length(view.bestTour);
        const std::string status = m_dlg->StatusWords().StatusText(view);
        // The distance from the optimum 7542 in percent, always with a sign: a length of 7620
        // gives 78 * 100 / 7542, shown as +1.03%.
        const std::string gap = QString::asprintf("%+.2f%%", (length - 7542) * 100.0 / 7542).toStdString();
        EXPECT_EQ(status.substr(status.find(" TSPLIB")), " TSPLIB " + std::to_string(length) + " / 7542 (" + gap + ")");
        return length;
    };
    EXPECT_EQ(check(Solver().View()), start);
    ASSERT_TRUE(StartSearch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *instance.Length(Solver().View().bestTour) < start; }, 60000));
    // This view may be newer than the one the wait saw, but the best tour only gets shorter, so it
    // is still below the start.
    EXPECT_LT(check(Solver().View()), start);
    m_dlg->Action(ID_CALC_STOP)->trigger();
    ASSERT_FALSE(Solver().IsRunning());
    EXPECT_LT(check(Solver().View()), start);
    EXPECT_TRUE(boxes.empty());
}
