/*
 * Covers the program's small dialogs and the plain functions behind them, from reading a city
 * count to widening a window within its screen. The functions are checked with tables of input and
 * result. The program's own dialogs are shown and worked with real clicks and keys, and their
 * fields and buttons are found by object name. For the file dialog, which blocks its caller, a
 * timer plays a list of steps on the open dialog while the call waits for its result.
 */
#include "AboutDlg.h"
#include "BackgroundFilter.h"
#include "CityCountText.h"
#include "DialogUnits.h"
#include "MainApp.h"
#include "Prompts.h"
#include "RandCreateDlg.h"
#include "WindowSize.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

TEST(ParseCityCount, ReadsLikeScanfAndChecksTheRange)
{
    struct Case {
        const char* text;
        CityCountCheck check;
        int value;  // expected when a number was read
    };
    // Both limits are accepted, and 9 and 7501 are the first values outside them. Leading blanks
    // are skipped and reading stops at the first character that is no digit, so "123abc" is 123. A
    // number too big for an int counts as no number at all.
    const Case cases[] = {
        {"500", CityCountCheck::Ok, 500},
        {"10", CityCountCheck::Ok, 10},
        {"7500", CityCountCheck::Ok, 7500},
        {"9", CityCountCheck::OutOfRange, 9},
        {"7501", CityCountCheck::OutOfRange, 7501},
        {"-20", CityCountCheck::OutOfRange, -20},
        {"  \t42", CityCountCheck::Ok, 42},
        {"123abc", CityCountCheck::Ok, 123},
        {"+15", CityCountCheck::Ok, 15},
        {"", CityCountCheck::NotInteger, 0},
        {"   ", CityCountCheck::NotInteger, 0},
        {"abc", CityCountCheck::NotInteger, 0},
        {"-", CityCountCheck::NotInteger, 0},
        {"99999999999", CityCountCheck::NotInteger, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker no row expects, which shows that the value is left alone when nothing was read.
        // A number out of range is still stored, as with 9.
        int value = -777;
        EXPECT_EQ(ParseCityCount(c.text, value), c.check);
        EXPECT_EQ(value, c.check == CityCountCheck::NotInteger ? -777 : c.value);
    }
}

TEST(BackgroundFilters, OneEntryPerFormatWithoutIconsCursorsOrMetafiles)
{
    // One metafile format is in upper case, so leaving it out must not depend on case. The two
    // JPEG spellings stay separate entries.
    const QList<QByteArray> formats = {"bmp", "cur", "gif", "ico", "jpeg", "jpg", "png", "wmf", "EMF", "svg"};
    EXPECT_EQ(BackgroundFilters(formats), (QStringList{"BMP (*.bmp)", "GIF (*.gif)", "JPEG (*.jpeg)", "JPG (*.jpg)",
                                                        "PNG (*.png)", "SVG (*.svg)"}));
    EXPECT_TRUE(BackgroundFilters({}).isEmpty());
}

TEST(ParseCommandLine, TakesOneMapFileAndMakesItAbsoluteBeforeTheWindowMovesAway)
{
    QString path;
    QString error;
    // The first argument is the program's name. Without a file the call succeeds and the path
    // stays empty.
    ASSERT_TRUE(ParseCommandLine({"tavrio"}, path, error));
    EXPECT_TRUE(path.isEmpty());

    ASSERT_TRUE(ParseCommandLine({"tavrio", "maps/tour.map"}, path, error));
    // Resolved against the folder that is current during the call, so a later change of folder
    // cannot redirect it.
    EXPECT_EQ(path, QDir::current().absoluteFilePath("maps/tour.map"));
    // An absolute path passes through unchanged, blanks included, since the arguments arrive
    // already split.
    ASSERT_TRUE(ParseCommandLine({"tavrio", "/srv/a b.map"}, path, error));
    EXPECT_EQ(path, "/srv/a b.map");

    EXPECT_FALSE(ParseCommandLine({"tavrio", "a.map", "b.map"}, path, error));
    EXPECT_TRUE(error.contains("b.map"));
    // A leading "--" marks an option, which is refused by name and not taken for a file.
    EXPECT_FALSE(ParseCommandLine({"tavrio", "--random"}, path, error));
    EXPECT_TRUE(error.contains("--random"));
}

class RandCreateDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stands in for the warning box, so a refused entry is recorded without a second modal
        // window waiting for an answer.
        dialog.showWarning = [this](const QString& text) { warnings << text; };
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Keyboard focus works only in the active window, and the tests below check which widget
        // has it.
        dialog.activateWindow();
        edit = dialog.findChild<QLineEdit*>("IDC_CITY_COUNT");
        ok = dialog.findChild<QPushButton*>("IDOK");
        cancel = dialog.findChild<QPushButton*>("IDCANCEL");
        // The tests use these pointers without further checks; a failure here keeps their bodies
        // from running.
        ASSERT_TRUE(edit && ok && cancel);
    }

    CRandCreateDlg dialog;
    QStringList warnings;
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(RandCreateDlgTest, ShowsItsTextsWithFiveHundredAndTabsFromOkToCancelToTheField)
{
    EXPECT_EQ(dialog.windowTitle(), "随机生成地图");
    EXPECT_EQ(edit->text(), "500");
    EXPECT_EQ(ok->text(), "确定");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "取消");
    const QLabel* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "城市个数");
    // Follows Qt's focus order directly, so no Tab keys have to be sent.
    EXPECT_EQ(ok->nextInFocusChain(), cancel);
    EXPECT_EQ(cancel->nextInFocusChain(), edit);
    // The label sits left of the field, the buttons below both.
    EXPECT_LT(label->geometry().right(), edit->geometry().left());
    EXPECT_GT(ok->geometry().top(), edit->geometry().bottom());
    EXPECT_TRUE(dialog.rect().contains(cancel->geometry()));
}

TEST_F(RandCreateDlgTest, RefusedEntriesKeepTheDialogOpenWithTheMessageAndFocusOnTheField)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"9", "Please enter an integer between 10 and 7500."},
        {"7501", "Please enter an integer between 10 and 7500."},
        {"", "Please enter an integer."},
        {"abc", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One dialog serves all rows, so old warnings are dropped to show that this attempt gave
        // exactly one.
        warnings.clear();
        // Focus is moved off the field first; finding it there afterwards shows that the refusal
        // put it back.
        ok->setFocus();
        edit->setText(c.text);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(warnings, QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is also the result a dialog starts with, so this says that the entry did not
        // end it as accepted; being visible shows that it is still open.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(edit->hasFocus());
        // With the whole entry selected, the next key typed replaces it. For the empty entry both
        // sides are empty.
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
}

TEST_F(RandCreateDlgTest, AnAcceptedEntryIsStoredAndEndsTheDialog)
{
    // The blanks in front and the word behind are ignored, which leaves the highest count allowed.
    edit->setText("  7500 cities");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_nCityCount, 7500);
}

TEST_F(RandCreateDlgTest, EnterTakesTheDefaultAndEscapeCancels)
{
    // Return in the field reaches the default button, which takes the untouched 500.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nCityCount, 500);

    CRandCreateDlg second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // The number is valid, so an unchanged count below shows that Escape discards it, not that it
    // was refused.
    second.findChild<QLineEdit*>("IDC_CITY_COUNT")->setText("20");
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(second.result(), QDialog::Rejected);
    EXPECT_EQ(second.m_nCityCount, 500);
}

TEST(RandCreateDlg, OpensCentredOnTheScreenNotOverTheWindowThatAsks)
{
    QWidget owner;
    const QRect screen = owner.screen()->availableGeometry();
    // The owner sits near the corner of the screen, so a dialog centred over it would lie far from
    // the middle.
    owner.setGeometry(screen.left() + 10, screen.top() + 10, 200, 100);
    owner.show();
    CRandCreateDlg dialog(&owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Within the width of the frame, which is drawn once the window is up.
    const QPoint offset = dialog.frameGeometry().center() - screen.center();
    // The difference between outer and inner size is what the window manager adds. The offset may
    // be that large, plus one pixel for the rounding of centres to whole numbers.
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    EXPECT_LE(std::abs(offset.x()), frame.width() + 1);
    EXPECT_LE(std::abs(offset.y()), frame.height() + 1);
}

TEST(AboutDlg, KeepsItsTemplateSizeWhereItsTextsFitAndWidensOnlyForThem)
{
    // The font is set for the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QFont desktopFont = QApplication::font();
    // If this font is not installed, Qt picks another; the expected sizes are measured from the
    // labels, so the check still holds.
    QFont narrow(QStringLiteral("AR PL UMing CN"));
    narrow.setPointSize(7);
    for (const QFont& font : {desktopFont, narrow}) {
        SCOPED_TRACE(font.toString().toStdString());
        QApplication::setFont(font);
        // Built after the font is set, since both the label widths and the size of a dialog unit
        // depend on it.
        CAboutDlg about{QIcon()};
        const QSize templateSize = DialogUnitsToPixels(about, 0, 0, 242, 92).size();
        // Collects the largest overflow of a label past the 126 units the layout gives it. If
        // those are 200 pixels and a label wants 230, the dialog must be 30 wider; starting at 0
        // means that labels with room to spare do not shrink it.
        int widest = 0;
        for (const QLabel* label : about.findChildren<QLabel*>())
            widest = std::max(widest, label->sizeHint().width() - DialogUnitsToPixels(about, 0, 0, 126, 0).width());
        EXPECT_EQ(about.height(), templateSize.height());
        EXPECT_EQ(about.width(), templateSize.width() + std::max(widest, 0));
    }
    QApplication::setFont(desktopFont);
}

TEST(WidenWithin, WidensAsFarAsTheScreenHasRoomAndKeepsTheFrameOnIt)
{
    const QRect screen(0, 0, 1000, 700);
    struct Case {
        const char* what;
        QRect frame;
        int extra;
        QRect widened;
    };
    // A frame at 300 with width 600 grows by 200 to 800 and would end at 1100, so it moves left by
    // 100 to 200. Asking for 900 more is cut to the screen's 1000, starting at 0. A frame already
    // wider than the screen is neither shrunk nor moved.
    const Case cases[] = {
        {"room to the right", QRect(100, 50, 600, 400), 200, QRect(100, 50, 800, 400)},
        {"moved left to stay on the screen", QRect(300, 50, 600, 400), 200, QRect(200, 50, 800, 400)},
        {"no wider than the screen", QRect(300, 50, 600, 400), 900, QRect(0, 50, 1000, 400)},
        {"already as wide as the screen", QRect(0, 50, 1000, 400), 50, QRect(0, 50, 1000, 400)},
        {"nothing to add", QRect(300, 50, 600, 400), 0, QRect(300, 50, 600, 400)},
        {"wider than the screen already", QRect(-20, 50, 1100, 400), 30, QRect(-20, 50, 1100, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WidenWithin(c.frame, c.extra, screen), c.widened);
    }
    // A screen that does not start at the origin.
    EXPECT_EQ(WidenWithin(QRect(1500, 0, 600, 400), 300, QRect(1280, 0, 1000, 700)), QRect(1380, 0, 900, 400));
}

// The dialogs of the map commands, as Qt's own file dialog shows them.
class MapFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The current folder belongs to the whole process, so the old one is remembered for
        // TearDown to restore.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        // Creates an empty file for the opening test to find; it closes when SetUp ends.
        QFile existing(m_dir.filePath("kept.map"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        request.filters = QStringList{QStringLiteral("地图文件 (*.map)")};
        request.defaultSuffix = QStringLiteral("map");
        request.initialName = QStringLiteral("*.map");
    }
    // Also leaves the scratch folder before the fixture's destructor removes it.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Runs the real dialog in the scratch folder; `steps` are played on it
    // one after another while it is up. The dialog is closed in any case, so
    // nothing can hang.
    QString Run(std::vector<std::function<void(QFileDialog&)>> steps)
    {
        // The dialog starts where the last one was left.
        steps.insert(steps.begin(), [this](QFileDialog& d) { d.setDirectory(m_dir.path()); });
        // Ticks within the event loop that the modal dialog runs, which is how steps can act while
        // the call below is still waiting.
        QTimer player;
        player.setInterval(50);
        std::size_t next = 0;
        QObject::connect(&player, &QTimer::timeout, [&] {
            // The cast gives null before the dialog is up and while another modal box lies over
            // it. Such a tick uses up no step.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The index moves on before the step runs, so events handled inside a step cannot
            // start the same one again. When the steps are used up, the next tick rejects the
            // dialog.
            if (next < steps.size())
                steps[next++](*dialog);
            else
                dialog->reject();
        });
        player.start();
        // A last resort after ten seconds that closes whichever modal widget is up, including a
        // message box the player passes over.
        QTimer::singleShot(10000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        // A new CPrompts still has its own fileDialog, not a test's replacement. The call returns
        // when a step or a timer has ended the dialog.
        return CPrompts().fileDialog(nullptr, request);
    }

    // The object name belongs to the dialog Qt draws itself; a native dialog would have no such
    // child widget.
    static QLineEdit* Name(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>("fileNameEdit"); }
    // Replaces the whole field and then presses Return, as a user would to confirm a name or a
    // pattern.
    static void Type(QFileDialog& dialog, const QString& text)
    {
        Name(dialog)->setText(text);
        QTest::keyClick(Name(dialog), Qt::Key_Return);
    }
    // Confirms with the button instead of the Return key. Save and open dialogs have different
    // buttons; if the expected one is missing nothing is clicked, and the player ends up rejecting
    // the dialog.
    static void Confirm(QFileDialog& dialog, const QString& text)
    {
        Name(dialog)->setText(text);
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        auto* b = buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                        : QDialogButtonBox::Open);
        if (b) b->click();
    }

    QTemporaryDir m_dir;
    QString m_previous;
    FileDialogRequest request;
};

TEST_F(MapFileDialogTest, NameStartsWithThePatternWhichConfirmedListsTheMatchingFilesInsteadOfSaving)
{
    request.save = true;
    QString shown;
    bool stayedOpen = false;
    QStringList listed;
    // The steps run one per tick and depend on their order: the starting name is read, then
    // confirmed as a pattern, then its effect is inspected. Results go into locals because the
    // dialog is gone once Run returns.
    const QString path = Run({
        [&](QFileDialog& d) { shown = Name(d)->text(); },
        [&](QFileDialog& d) { Type(d, Name(d)->text()); },
        [&](QFileDialog& d) {
            stayedOpen = d.isVisible();
            // Read before the next pattern is typed, which would replace the filter.
            if (auto* model = d.findChild<QFileSystemModel*>())
                listed = model->nameFilters();
            Type(d, QStringLiteral("*.tour"));
        },
        [&](QFileDialog& d) { Type(d, QStringLiteral("tour")); },
    });
    EXPECT_EQ(shown, "*.map");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(listed, QStringList{"*.map"});
    // The name "tour" was typed without an extension, so ".map" comes from the default suffix in
    // the request.
    EXPECT_EQ(QFileInfo(path).fileName(), "tour.map");
    // Confirming a pattern must list files and not create one that carries the pattern as its
    // name.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("*.map")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("*.tour")));
}

TEST_F(MapFileDialogTest, OpeningTakesAnExistingFileAfterThePatternWithoutComplaint)
{
    request.mustExist = true;
    QString shown;
    const QString path = Run({
        [&](QFileDialog& d) { shown = Name(d)->text(); },
        [&](QFileDialog& d) { Type(d, Name(d)->text()); },
        [&](QFileDialog& d) {
            // The pattern brought no "file not found" box.
            EXPECT_EQ(QApplication::activeModalWidget(), &d);
            Confirm(d, QStringLiteral("kept.map"));
        },
    });
    EXPECT_EQ(shown, "*.map");
    EXPECT_EQ(path, QFileInfo(m_dir.filePath("kept.map")).absoluteFilePath());
}

TEST_F(MapFileDialogTest, WithoutAnInitialNameTheNameFieldStartsEmpty)
{
    request.initialName.clear();
    // A value the field cannot start with, so an empty result means that the step ran and found
    // the field empty.
    QString shown = "unset";
    // After this one step the player rejects the dialog, so the returned path is of no interest.
    Run({[&](QFileDialog& d) { shown = Name(d)->text(); }});
    EXPECT_EQ(shown, "");
}

}  // namespace
