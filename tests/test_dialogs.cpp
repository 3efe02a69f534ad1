#include "BackgroundFilter.h"
#include "CityCountText.h"
#include "MainApp.h"
#include "RandCreateDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TEST(ParseCityCount, ReadsLikeScanfAndChecksTheRange)
{
    struct Case {
        const char* text;
        CityCountCheck check;
        int value;  // expected when a number was read
    };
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
        int value = -777;
        EXPECT_EQ(ParseCityCount(c.text, value), c.check);
        EXPECT_EQ(value, c.check == CityCountCheck::NotInteger ? -777 : c.value);
    }
}

TEST(BackgroundFilters, OneEntryPerFormatWithoutIconsCursorsOrMetafiles)
{
    const QList<QByteArray> formats = {"bmp", "cur", "gif", "ico", "jpeg", "jpg", "png", "wmf", "EMF", "svg"};
    EXPECT_EQ(BackgroundFilters(formats), (QStringList{"BMP (*.bmp)", "GIF (*.gif)", "JPEG (*.jpeg)", "JPG (*.jpg)",
                                                        "PNG (*.png)", "SVG (*.svg)"}));
    EXPECT_TRUE(BackgroundFilters({}).isEmpty());
}

TEST(ParseCommandLine, TakesOneMapFileAndMakesItAbsoluteBeforeTheWindowMovesAway)
{
    QString path;
    QString error;
    ASSERT_TRUE(ParseCommandLine({"tavrio"}, path, error));
    EXPECT_TRUE(path.isEmpty());

    ASSERT_TRUE(ParseCommandLine({"tavrio", "maps/tour.map"}, path, error));
    EXPECT_EQ(path, QDir::current().absoluteFilePath("maps/tour.map"));
    ASSERT_TRUE(ParseCommandLine({"tavrio", "/srv/a b.map"}, path, error));
    EXPECT_EQ(path, "/srv/a b.map");

    EXPECT_FALSE(ParseCommandLine({"tavrio", "a.map", "b.map"}, path, error));
    EXPECT_TRUE(error.contains("b.map"));
    EXPECT_FALSE(ParseCommandLine({"tavrio", "--random"}, path, error));
    EXPECT_TRUE(error.contains("--random"));
}

class RandCreateDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog.showWarning = [this](const QString& text) { warnings << text; };
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        edit = dialog.findChild<QLineEdit*>("IDC_CITY_COUNT");
        ok = dialog.findChild<QPushButton*>("IDOK");
        cancel = dialog.findChild<QPushButton*>("IDCANCEL");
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
        warnings.clear();
        ok->setFocus();
        edit->setText(c.text);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(warnings, QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), edit->text());
    }
}

TEST_F(RandCreateDlgTest, AnAcceptedEntryIsStoredAndEndsTheDialog)
{
    edit->setText("  7500 cities");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.m_nCityCount, 7500);
}

TEST_F(RandCreateDlgTest, EnterTakesTheDefaultAndEscapeCancels)
{
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nCityCount, 500);

    CRandCreateDlg second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.findChild<QLineEdit*>("IDC_CITY_COUNT")->setText("20");
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(second.result(), QDialog::Rejected);
    EXPECT_EQ(second.m_nCityCount, 500);
}

}  // namespace
