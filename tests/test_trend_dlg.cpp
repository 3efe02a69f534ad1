/*
 * Checks the trend window as a Qt tool window and as a chart. The window gets its data through the
 * callback m_readSeries, which Series fills with snapshots of two real CTrendSeries. Placement and
 * closing are tested by moving, hiding and showing the dialog over a parent, and the drawing by
 * counting coloured pixels at fixed places in a rendered image. The last test compares what is on
 * the screen with such a render.
 */
#include "PixelChecks.h"
#include "TrendDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <functional>

namespace {

// Two series the window reads as it reads a solver's, named as the main
// window names them.
struct Series {
    CTrendSeries best, average;
    explicit Series(int buckets)
    {
        best.Allocate(buckets);
        average.Allocate(buckets);
    }
    // The callback keeps a pointer to this object, so the Series must stay alive and in place for
    // as long as the dialog may read it.
    void ShowIn(CTrendDlg& dlg)
    {
        dlg.m_readSeries = [this](TrendSnapshot& b, TrendSnapshot& a) {
            b = best.Snapshot();
            // Set after the snapshot is assigned, since the assignment replaces the whole
            // structure, name included.
            b.name = CTrendDlg::kBestName;
            a = average.Snapshot();
            a.name = CTrendDlg::kAverageName;
        };
    }
};

}  // namespace

TEST(TrendDlg, IsATranslucentToolWindowOfItsParent)
{
    // Declared before the dialog, so the dialog is destroyed first and leaves its parent's list of
    // children. The other way round the parent would delete an object that lives on the stack.
    QWidget main;
    CTrendDlg dlg(&main);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("趋势图"));
    EXPECT_EQ(dlg.parentWidget(), &main);
    EXPECT_EQ(dlg.windowType(), Qt::Tool);
    EXPECT_EQ(dlg.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dlg.size(), QSize(690, 270));
    EXPECT_NEAR(dlg.windowOpacity(), 200 / 255.0, 1e-9);
    EXPECT_TRUE(dlg.isHidden());
    // Without Q_OBJECT in the class this would give the name of its base class.
    EXPECT_STREQ(dlg.metaObject()->className(), "CTrendDlg");
}

TEST(TrendDlg, OpensCentredOverItsParent)
{
    QWidget main;
    main.setGeometry(60, 50, 740, 500);  // inside the offscreen screen of 800 x 600
    main.show();
    CTrendDlg dlg(&main);
    dlg.show();
    // Two pixels of slack for the rounding of the two centres.
    EXPECT_LE(std::abs(dlg.frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(dlg.frameGeometry().center().y() - main.frameGeometry().center().y()), 2);
}

TEST(TrendDlg, ReappearsWhereTheUserLeftIt)
{
    QWidget main;
    main.setGeometry(60, 50, 740, 500);
    main.show();
    CTrendDlg dlg(&main);
    dlg.show();
    const QPoint centred = dlg.pos();
    // The user drags it aside: the window system moves it, not the program.
    ASSERT_NE(dlg.windowHandle(), nullptr);
    dlg.windowHandle()->setFramePosition(QPoint(20, 30));
    QCoreApplication::processEvents();
    const QPoint left = dlg.pos();
    // If the move had not taken effect, the checks below would pass for a window that is merely
    // centred again.
    ASSERT_NE(left, centred);
    for (int round = 0; round < 2; ++round) {
        dlg.close();
        main.move(90, 70);  // even when the main window has moved meanwhile
        dlg.show();
        EXPECT_EQ(dlg.pos(), left);
    }
}

TEST(TrendDlg, CloseEscAndEnterOnlyHideItAndKeepTheData)
{
    QWidget main;
    CTrendDlg dlg(&main);
    Series series(8);
    series.best.AddSample(0.5);
    series.ShowIn(dlg);
    // The assertion inside returns from the lambda alone, so the remaining ways of closing are
    // still tried.
    const auto hideWith = [&](const std::function<void()>& action) {
        dlg.show();
        ASSERT_TRUE(dlg.isVisible());
        action();
        EXPECT_FALSE(dlg.isVisible());
    };
    hideWith([&] { dlg.close(); });
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        hideWith([&] {
            // Key_Enter is the key on the number pad, hence the modifier; Key_Return is the main
            // one. sendEvent delivers at once, so the visibility can be checked without running
            // the event loop.
            QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QApplication::sendEvent(&dlg, &press);
        });
    }
    TrendSnapshot best, average;
    dlg.m_readSeries(best, average);
    EXPECT_EQ(best.sampleTotal, 1);
}

TEST(TrendDlg, ShowsTheBestChartInBlueOverTheAverageChartInBlack)
{
    QWidget main;
    CTrendDlg dlg(&main);
    Series series(16);
    for (double v : {0.5, 0.6, 0.7, 0.8, 0.9})
        series.best.AddSample(v);
    for (double v : {0.2, 0.4, 0.25, 0.3, 0.45})
        series.average.AddSample(v);
    series.ShowIn(dlg);
    const QImage image = dlg.RenderChart(QSize(400, 300));
    ASSERT_EQ(image.size(), QSize(400, 300));
    // The axes stand 60 pixels in from either side, at 60 and 340, and fill all 100 rows looked
    // at.
    EXPECT_EQ(CountInColumn(image, 60, 100, 200, kAxis), 100);
    EXPECT_EQ(CountInColumn(image, 340, 100, 200, kAxis), 100);
    EXPECT_TRUE(TextAt(image, 5, 150, "最优分", kBlue, 14));
    EXPECT_TRUE(TextAt(image, 342, 150, "平均分", kBlack, 14));
    EXPECT_TRUE(TextAt(image, 340, 282, "5", kBlue, 12));  // the best chart's copy lies on top
    // The best line rises from its minimum to its maximum over the average
    // line, which has a scale of its own.
    EXPECT_EQ(image.pixel(60, 280), kBlue);
    EXPECT_GT(CountInColumn(image, 339, 15, 30, kBlue), 0);
    // Column 200 is midway between the axes and shows the third of five samples. Best: 0.7 is
    // halfway from 0.5 to 0.9, so row 150. Average: 0.25 is a fifth of the way from 0.2 to 0.45,
    // so about row 228 of 20 to 280; on a scale shared with the best it would sit near 261.
    EXPECT_EQ(CountInColumn(image, 200, 140, 160, kBlue), 1);
    EXPECT_GT(CountInColumn(image, 200, 200, 240, kBlack), 0);
}

TEST(TrendDlg, AResizeLaysTheChartsOutAgainInThePaintItCauses)
{
    QWidget main;
    CTrendDlg dlg(&main);
    Series series(16);
    for (double v : {0.5, 0.6, 0.7})
        series.best.AddSample(v);
    series.ShowIn(dlg);
    dlg.show();
    for (QSize size : {QSize(500, 260), QSize(640, 400)}) {
        SCOPED_TRACE(size.width());
        dlg.resize(size);
        // Several rounds, since handling the resize can queue the paint for a later one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // What the window's own paint left on the screen, not a fresh render.
        const QImage shown = dlg.screen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), size);
        // QImage equality includes the pixel format, which is why the grab was converted first.
        EXPECT_EQ(shown, dlg.RenderChart(size));
        // The right axis leaves 20 pixels free above and below: at 640 x 400 it is column 580 with
        // 360 rows.
        EXPECT_EQ(CountInColumn(shown, size.width() - 60, 20, size.height() - 20, kAxis), size.height() - 40);
    }
}
