/*
 * Checks that the main window, its dialogs, message boxes, menus, status strip and trend chart
 * show Chinese or English according to the translation installed on the application. The source
 * texts are Chinese, so with no translation installed the window speaks Chinese. A test sets the
 * language first and then builds a window, because texts are fetched as the window is made.
 * Message boxes, file dialogs and modal dialogs go through replaceable prompt functions, which the
 * tests swap to record texts without a user. Installed translators are shared by the whole
 * process, so tests that install one take it out again at their end.
 */
#include "AboutDlg.h"
#include "ClientArea.h"
#include "Language.h"
#include "MainDlg.h"
#include "MapFile.h"
#include "PaintTools.h"
#include "Prompts.h"
#include "RandCreateDlg.h"
#include "Random.h"
#include "Render.h"
#include "Resource.h"
#include "SolverSettings.h"
#include "TsplibInstance.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <fstream>
#include <memory>

namespace {

// A single code unit at or above 0x2E80 is enough. 第 (0x7B2C) and the full-width colon (0xFF1A)
// both count, while Latin letters and the ellipsis (0x2026) stay below. An empty text gives false.
bool HasChinese(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x2E80)
            return true;
    return false;
}

// Every menu, then every item, as the menu bar holds them.
QList<QAction*> MenuActions(const CMainDlg& dlg)
{
    QList<QAction*> all;
    for (QAction* popup : dlg.menuBar()->actions()) {
        all << popup;
        // Each entry of the menu bar must own a menu, since its pointer is used unchecked.
        // Separators are left out because they carry no text to compare.
        for (QAction* item : popup->menu()->actions())
            if (!item->isSeparator())
                all << item;
    }
    return all;
}

// Reaches the translators that are children of the application object, at any depth. The list is a
// copy, so deleting while looping over it does no harm, and with none installed the call does
// nothing.
void RemoveTranslations()
{
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// A window in a scratch directory whose message boxes are recorded.
class Window {
public:
    struct Box {
        QString caption;
        QString text;
    };

    // The settings file has to be on disk before the dialog is constructed. The stream is a
    // temporary that closes at the end of its statement, so the text is fully written by then.
    Window()
    {
        SolverSettings quiet;
        quiet.pictureLog = false;
        std::ofstream(QFile::encodeName(m_dir.filePath("setting.cfg")).toStdString()) << FormatSettingsText(quiet);
        dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        // Installed once the dialog exists, so the recording covers what is raised after
        // construction. The function keeps a pointer to this object, which therefore has to stay
        // where it is.
        dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons) {
            boxes.push_back({caption, text});
            // Questions count as declined: a command that asks before it deletes leaves its data
            // alone.
            return QMessageBox::Cancel;
        };
    }

    // Gives the solver the values that the expected texts below spell out: 500 cities, generation
    // 1234, best in generation 1200, length 20, score 0.05 (1 / 20).
    void SetExampleCounters() { ShowWorkedExample(dlg->Solver()); }

    // Declared before the dialog so that it is destroyed after it: the directory still exists
    // while the window closes down.
    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> dlg;
    std::vector<Box> boxes;
};

// The window's texts in English for the length of a test.
class EnglishWindowTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on in the wrong
    // language. Windows local to a body are gone before TearDown removes the translators.
    void SetUp() override { ASSERT_TRUE(InstallTranslation(*qApp, UiLanguage::English)); }
    void TearDown() override { RemoveTranslations(); }
};

}  // namespace

TEST(ChooseLanguage, EnglishOnlyWhenItComesBeforeAnyChinese)
{
    // The first entry that is English or Chinese decides. German followed by English gives English
    // although Chinese comes later; German alone, "C" and an empty list fall back to Chinese.
    const std::vector<std::pair<QStringList, UiLanguage>> cases = {
        {{"en-US", "en-Latn-US", "en"}, UiLanguage::English},
        {{"en-GB"}, UiLanguage::English},
        {{"zh-CN", "zh-Hans-CN", "zh"}, UiLanguage::Chinese},
        {{"zh-TW"}, UiLanguage::Chinese},
        {{"C"}, UiLanguage::Chinese},
        {{}, UiLanguage::Chinese},
        {{"de", "de-DE", "en", "en-US", "zh", "zh-CN"}, UiLanguage::English},
        {{"zh-CN", "zh", "en", "en-US"}, UiLanguage::Chinese},
        {{"de-DE", "de"}, UiLanguage::Chinese},
    };
    for (const auto& [languages, expected] : cases)
        EXPECT_EQ(ChooseLanguage(languages), expected) << languages.join(',').toStdString();
}

TEST(TakeLanguageOption, TakesTheOptionOutAndRefusesUnknownLanguages)
{
    // In the refused rows chosen and rest are only placeholders, because the loop stops checking
    // after the error text.
    struct Case {
        QStringList arguments;
        bool ok;
        std::optional<UiLanguage> chosen;
        QStringList rest;
    };
    // The option may stand before or after the file name, with a space or an equals sign, and the
    // last of several wins. The program name stays in front. A missing, empty or unknown language
    // is refused.
    const std::vector<Case> cases = {
        {{"tavrio"}, true, std::nullopt, {"tavrio"}},
        {{"tavrio", "a.map"}, true, std::nullopt, {"tavrio", "a.map"}},
        {{"tavrio", "--lang", "en", "a.map"}, true, UiLanguage::English, {"tavrio", "a.map"}},
        {{"tavrio", "a.map", "--lang", "zh"}, true, UiLanguage::Chinese, {"tavrio", "a.map"}},
        {{"tavrio", "--lang=en"}, true, UiLanguage::English, {"tavrio"}},
        {{"tavrio", "--lang", "en", "--lang", "zh"}, true, UiLanguage::Chinese, {"tavrio"}},
        {{"tavrio", "--lang"}, false, std::nullopt, {}},
        {{"tavrio", "--lang", "fr"}, false, std::nullopt, {}},
        {{"tavrio", "--lang="}, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QStringList arguments = c.arguments;
        std::optional<UiLanguage> chosen;
        QString error;
        ASSERT_EQ(TakeLanguageOption(arguments, chosen, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(arguments, c.rest);
    }
}

TEST(ChineseWindow, StatusStripAndTitleAreTheSolversOwnTexts)
{
    // No translation is installed, so the window's wording must come out identical to the solver's
    // own Chinese lines.
    Window w;
    w.SetExampleCounters();
    const SolverView view = w.dlg->Solver().View();
    EXPECT_EQ(w.dlg->StatusWords().StatusText(view), w.dlg->Solver().FormatStatusLine());
    EXPECT_EQ(w.dlg->StatusWords().TitleText(view).toStdString(), w.dlg->Solver().FormatTitle());
    EXPECT_EQ(w.dlg->StatusWords().TitleText(view), QStringLiteral("第1234代 用时1-02:03:04"));
}

TEST_F(EnglishWindowTest, EveryMenuTextIsEnglishWithTheAccessKeyOfItsChineseText)
{
    // The fixture has already installed English. It is taken out so that the first window is built
    // with Chinese texts, and put back for the second; the first keeps its Chinese afterwards.
    RemoveTranslations();
    auto chinese = std::make_unique<Window>();
    ASSERT_TRUE(InstallTranslation(*qApp, UiLanguage::English));
    Window english;
    const QList<QAction*> zh = MenuActions(*chinese->dlg);
    const QList<QAction*> en = MenuActions(*english.dlg);
    // Fatal, because the loop pairs the two lists by index and would read past the shorter one.
    ASSERT_EQ(zh.size(), en.size());
    for (qsizetype i = 0; i < zh.size(); ++i) {
        SCOPED_TRACE(en[i]->text().toStdString());
        EXPECT_TRUE(HasChinese(zh[i]->text()));
        EXPECT_FALSE(HasChinese(en[i]->text()));
        // "地图(&M)" and "&Map" both give Alt+M.
        EXPECT_EQ(QKeySequence::mnemonic(en[i]->text()), QKeySequence::mnemonic(zh[i]->text()));
        // Two texts that both lack an access key would pass the comparison above, so an empty one
        // is ruled out separately.
        EXPECT_FALSE(QKeySequence::mnemonic(en[i]->text()).isEmpty());
    }
    EXPECT_EQ(english.dlg->menuBar()->actions().first()->text(), QStringLiteral("&Map"));
    EXPECT_EQ(english.dlg->Action(ID_CALC_START)->text(), QStringLiteral("&Begin computation"));
}

TEST_F(EnglishWindowTest, MessageBoxesSpeakEnglish)
{
    Window w;
    // One city serves both commands: the clear question is answered with Cancel, so the city is
    // still there when the search is asked to start and finds too few.
    w.dlg->Solver().AddCity(0.5, 0.5);
    w.dlg->Action(ID_MAP_CLEAR)->trigger();
    w.dlg->Action(ID_CALC_START)->trigger();  // one city: the search refuses to start
    ASSERT_EQ(w.boxes.size(), 2u);
    EXPECT_EQ(w.boxes[0].caption, QStringLiteral("Clear"));
    EXPECT_EQ(w.boxes[0].text, QStringLiteral("Delete all cities?"));
    EXPECT_EQ(w.boxes[1].caption, QStringLiteral("Error"));
    EXPECT_EQ(w.boxes[1].text, QStringLiteral("Starting the computation failed!\nAt least two cities are needed."));
    EXPECT_EQ(w.dlg->Solver().CityCount(), 1);  // the question was cancelled
}

TEST_F(EnglishWindowTest, StatusStripAndTitleKeepTheirValuesInEnglishWords)
{
    Window w;
    w.SetExampleCounters();
    const SolverView view = w.dlg->Solver().View();
    EXPECT_EQ(w.dlg->StatusWords().StatusText(view), "500 cities gen 00001234 best in gen 00001200 score 0.050000 length 20.000000 "
                                       "countdown 0800 catastrophes 000 average 0.040000 time 1-02:03:04");
    // The title shows the generation as 1234, the strip pads it to eight digits as 00001234.
    EXPECT_EQ(w.dlg->StatusWords().TitleText(view), QStringLiteral("Generation 1234, time 1-02:03:04"));
    // What scripts and snapshots read stays as it is.
    EXPECT_EQ(w.dlg->Solver().FormatStatusLine(),
              "500个城市 第00001234代 最优产生于第00001200代 分数0.050000 里程20.000000 灾变倒计数0800 灾变计数000 "
              "群体平均分0.040000 用时1-02:03:04");

    // After the stop command the title is the plain name again, without generation and time.
    w.dlg->Action(ID_CALC_STOP)->trigger();
    EXPECT_EQ(w.dlg->windowTitle(), QStringLiteral("Tavrio problem"));
}

TEST_F(EnglishWindowTest, DialogsTrendCaptionAndChartNamesSpeakEnglish)
{
    Window w;
    QStringList texts;
    // Stands in for running the dialog: the texts are collected from the built dialog and it is
    // reported as rejected at once, so the test never waits for a user.
    w.dlg->prompts.runModal = [&texts](QDialog& dialog) {
        texts << dialog.windowTitle();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            texts << label->text();
            // The English texts fit where the Chinese ones stood.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_TRUE(dialog.rect().contains(label->geometry())) << label->text().toStdString();
        }
        for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
            texts << box->title();
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            texts << button->text();
        return static_cast<int>(QDialog::Rejected);
    };
    w.dlg->Action(ID_HELP_ABOUT)->trigger();
    w.dlg->Action(ID_MAP_RANDOM)->trigger();
    EXPECT_TRUE(texts.contains(QStringLiteral("About Tavrio")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Random map")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancel")));
    for (const QString& text : texts)
        EXPECT_FALSE(HasChinese(text)) << text.toStdString();

    CTrendDlg& trend = w.dlg->TrendDlg();
    EXPECT_EQ(trend.windowTitle(), QStringLiteral("Trend chart"));
    // The window names the series with its translation keys and draws
    // them in English.
    TrendSnapshot best, average;
    trend.m_readSeries(best, average);
    EXPECT_EQ(best.name, "最优分");
    // The window as it shows, against itself reading the same series under
    // English names of their own, which no translation changes.
    trend.resize(690, 270);
    // Each call draws the window afresh, through whatever reader is installed at that moment. The
    // common 32-bit format makes the comparison one of pixels.
    const auto shown = [&] { return trend.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // A copy, not a reference: the wrapper below replaces the member and calls this one, and
    // through a reference it would call itself.
    const auto read = trend.m_readSeries;
    ASSERT_TRUE(static_cast<bool>(read));
    const auto named = [&](const std::string& avgName, const std::string& bestName) {
        trend.m_readSeries = [&](TrendSnapshot& best, TrendSnapshot& avg) {
            read(best, avg);
            avg.name = avgName;
            best.name = bestName;
        };
        const QImage image = shown();
        // The wrapper refers to this call's name arguments, so it must be gone before the call
        // returns.
        trend.m_readSeries = read;
        return image;
    };
    const QImage english = shown();
    // Equality alone would also hold if the names were never drawn. The two comparisons after it
    // change one name at a time and expect a different picture, which shows that both names reach
    // the chart.
    EXPECT_EQ(english, named("Average", "Best"));
    EXPECT_NE(english, named("Average", "Top"));
    EXPECT_NE(english, named("Mean", "Best"));
}

namespace {

// A button's text without its access key: "打开(&O)" and "&Open" give
// "打开" and "Open".
QString WithoutAccessKey(QString text)
{
    // The whole "(&O)" goes first. Removing the ampersand first would leave "打开(O)", which this
    // pattern no longer matches.
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(QLatin1Char('&'));
    return text;
}

// Shows a real dialog through the window's prompts and returns the texts of
// its buttons as the user reads them; the dialog is then closed.
QStringList ButtonsOfShownDialog(const std::function<void()>& show)
{
    QStringList texts;
    // The call to show blocks in the dialog's own event loop, so the buttons are read from a timer
    // that fires inside that loop.
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up yet at this tick; the next one, 20 ms later, tries again.
        if (!dialog)
            return;
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                texts << WithoutAccessKey(button->text());
        // Ends the modal loop, which lets show return. The timer stops when it goes out of scope.
        dialog->done(QDialog::Rejected);
    });
    reader.start();
    show();
    return texts;
}

}  // namespace

TEST(QtTexts, MessageBoxButtonsAndFileDialogsSpeakTheWindowsLanguage)
{
    struct Case {
        UiLanguage language;
        QString ok, cancel, open, save;
    };
    const Case cases[] = {{UiLanguage::Chinese, "确定", "取消", "打开", "保存"},
                          {UiLanguage::English, "OK", "Cancel", "Open", "Save"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok.toStdString());
        RemoveTranslations();
        // Chinese is installed explicitly here too: Qt's own button texts are English at the
        // source, so having no translation would not make them Chinese.
        ASSERT_TRUE(InstallTranslation(*qApp, c.language));
        CPrompts prompts;
        const QStringList box = ButtonsOfShownDialog([&] {
            prompts.messageBox(nullptr, QMessageBox::Question, QStringLiteral("Tavrio"), QStringLiteral("?"),
                               QMessageBox::Ok | QMessageBox::Cancel);
        });
        // The whole list is compared, so an extra button or another order fails. The file dialog
        // below is only searched for its two buttons, as it may hold others.
        EXPECT_EQ(box, (QStringList{c.ok, c.cancel})) << box.join('|').toStdString();
        for (const bool save : {false, true}) {
            FileDialogRequest request;
            request.save = save;
            request.filters = QStringList{QStringLiteral("PNG (*.png)")};
            const QStringList dialog = ButtonsOfShownDialog([&] { prompts.fileDialog(nullptr, request); });
            EXPECT_TRUE(dialog.contains(save ? c.save : c.open)) << dialog.join('|').toStdString();
            EXPECT_TRUE(dialog.contains(c.cancel)) << dialog.join('|').toStdString();
        }
    }
    RemoveTranslations();
}

TEST(StatusStrip, TheFirstSizeShowsALongRunOnTheLargestRandomMapWholeInBothLanguages)
{
    for (const UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        SCOPED_TRACE(language == UiLanguage::English ? "English" : "Chinese");
        RemoveTranslations();
        if (language == UiLanguage::English) {
            ASSERT_TRUE(InstallTranslation(*qApp, UiLanguage::English));
        }
        Window w;
        CTourSolver& s = w.dlg->Solver();
        // A fixed seed gives the same map on every run.
        CRandom random(7);
        ASSERT_TRUE(GenerateRandomMap(s, 7500, random));
        // Days into a run: the countdown's span has grown by the factor at
        // every catastrophe (800 x 3.6^11), the random start tour's length
        // (four digits) still stands.
        RunCounters counters = s.Counters();
        // Chosen to be wide: eight digits fill the padded generation fields, and the countdown
        // needs ten digits where the padding provides for four.
        counters.generation = 98765432;
        counters.bestGeneration = 98765001;
        counters.catastropheCountdown = 1053158278;
        counters.catastropheCount = 118;
        // One second short of ten days, 863999 seconds in all.
        counters.elapsed = 9 * 86400 + 86399;
        s.PublishForTest({counters});
        const std::string status = w.dlg->StatusWords().StatusText(s.View());
        // Makes sure the long countdown really reached the text; otherwise the width check could
        // pass on a shorter line.
        ASSERT_NE(status.find("1053158278"), std::string::npos) << status;
        w.dlg->show();
        // The width is measured only once the window is on screen, when its layout has settled at
        // the first size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dlg.get()));
        EXPECT_GE(w.dlg->ClientArea()->width(), StatusStripWidth(status)) << status;
    }
    RemoveTranslations();
}

TEST(TsplibReasons, TheWindowWordsThemInItsLanguageAndTheEnglishMatchesTheBatchModes)
{
    QTemporaryDir dir;
    const std::string header = "NAME : t\nTYPE : TSP\nDIMENSION : 3\n";
    // (file content, the Chinese reason after the file name)
    const std::pair<std::string, QString> cases[] = {
        {header + "EDGE_WEIGHT_TYPE : GEO\nNODE_COORD_SECTION\n1 0 0\n2 1 1\n3 2 0\nEOF\n",
         "第4行：不支持 EDGE_WEIGHT_TYPE GEO：只能导入 EUC_2D、CEIL_2D 和 ATT"},
        {header + "EDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 1\nEOF\n",
         "DIMENSION 为 3，文件却列出 2 个节点"},
        {header + "EDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 x\n3 2 0\nEOF\n",
         "第7行：应为“编号 x y”，却是“2 1 x”"},
        {header + "EDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n1 1 1\n3 2 0\nEOF\n",
         "节点 1 列出了两次"},
    };
    for (const UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        RemoveTranslations();
        if (language == UiLanguage::English) {
            ASSERT_TRUE(InstallTranslation(*qApp, UiLanguage::English));
        }
        for (const auto& [content, chinese] : cases) {
            SCOPED_TRACE(chinese.toStdString());
            const QString path = dir.filePath(QStringLiteral("broken.tsp"));
            // The same file is overwritten for each case, and the temporary stream closes it
            // before the import reads it.
            std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc) << content;
            std::string tsp, tour, english;
            TsplibImport imported;
            // The direct import supplies the batch mode's English reason, which the window's
            // English box must repeat word for word. In Chinese the box holds the path, a colon
            // and the reason from the table.
            ASSERT_TRUE(SplitTsplibSelection({QFile::encodeName(path).toStdString()}, tsp, tour, english));
            ASSERT_FALSE(ImportTsplib(tsp, tour, imported, english));

            // A new window for each case, so exactly one recorded box belongs to this import.
            Window w;
            w.dlg->prompts.fileDialog = [&path](QWidget*, FileDialogRequest&) { return path; };
            w.dlg->Action(ID_MAP_IMPORT_TSPLIB)->trigger();
            ASSERT_EQ(w.boxes.size(), 1u);
            if (language == UiLanguage::English)
                EXPECT_EQ(w.boxes[0].text, QString::fromStdString(english));
            else
                EXPECT_EQ(w.boxes[0].text.toStdString(), (path + ": " + chinese).toStdString());
        }
    }
    RemoveTranslations();
}

// Run by ctest under several locales: the language the user's locale gives
// the whole window, as the program chooses it at start.
TEST(SystemLocale, ChoosesTheWindowsLanguage)
{
    // Unset or empty means an ordinary run, which is skipped. Of the other values "en" expects
    // English and the rest Chinese.
    const QByteArray expected = qgetenv("TAVRIO_EXPECTED_LANGUAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "runs under the locales ctest sets";
    ASSERT_TRUE(InstallTranslation(*qApp, ChooseLanguage(QLocale::system().uiLanguages())));
    const bool english = expected == "en";
    {
        // The inner block destroys the window before the translators are removed.
        Window w;
        w.SetExampleCounters();
        // The question is recorded and answered with Cancel, so the 500 cities are still there for
        // the status texts checked below.
        w.dlg->Action(ID_MAP_CLEAR)->trigger();
        ASSERT_EQ(w.boxes.size(), 1u);
        const std::string status = w.dlg->StatusWords().StatusText(w.dlg->Solver().View());
        if (english) {
            EXPECT_EQ(w.dlg->menuBar()->actions().first()->text(), QStringLiteral("&Map"));
            EXPECT_EQ(w.boxes[0].text, QStringLiteral("Delete all cities?"));
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(status.rfind("500 cities gen 00001234 ", 0), 0u) << status;
        } else {
            QStringList menus;
            for (QAction* popup : w.dlg->menuBar()->actions())
                menus << popup->text();
            EXPECT_EQ(menus, (QStringList{"地图(&M)", "计算(&C)", "统计(&S)", "背景(&B)", "帮助(&H)"}));
            for (const QAction* action : MenuActions(*w.dlg))
                EXPECT_TRUE(HasChinese(action->text())) << action->text().toStdString();
            EXPECT_EQ(w.boxes[0].caption, QStringLiteral("清空"));
            EXPECT_EQ(w.boxes[0].text, QStringLiteral("是否删除所有城市坐标?"));
            EXPECT_EQ(status, w.dlg->Solver().FormatStatusLine());
            EXPECT_EQ(w.dlg->TrendDlg().windowTitle(), QStringLiteral("趋势图"));
        }
        // The status line of the batch mode and the snapshots never changes.
        EXPECT_EQ(w.dlg->Solver().FormatStatusLine().rfind("500个城市 第00001234代 ", 0), 0u);
    }
    RemoveTranslations();
}
