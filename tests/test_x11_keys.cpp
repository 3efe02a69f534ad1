// Runs on an X server (tests/run_under_xvfb.sh): keys go down through the
// XTEST extension, as if typed, without the window ever seeing them.
#include "ClientArea.h"
#include "LeftShiftTracker.h"
#include "MainDlg.h"
#include "SolverSettings.h"
#include "X11KeyState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

xcb_connection_t* Connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Presses or releases a key on the server and waits until it took effect.
void Fake(uint8_t type, uint8_t keycode)
{
    xcb_connection_t* c = Connection();
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

class X11KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (platform is " << QGuiApplication::platformName().toStdString() << ")";
        keys = CX11KeyState::ForApplication();
        ASSERT_NE(keys, nullptr);
        const std::vector<uint8_t> left = keys->KeycodesOf(CLeftShiftTracker::kShiftL);
        const std::vector<uint8_t> right = keys->KeycodesOf(CLeftShiftTracker::kShiftR);
        ASSERT_FALSE(left.empty());
        ASSERT_FALSE(right.empty());
        shiftL = left.front();
        shiftR = right.front();
    }

    void TearDown() override
    {
        if (keys) {
            Fake(XCB_KEY_RELEASE, shiftL);
            Fake(XCB_KEY_RELEASE, shiftR);
        }
    }

    std::unique_ptr<CX11KeyState> keys;
    uint8_t shiftL = 0;
    uint8_t shiftR = 0;
};

}  // namespace

TEST_F(X11KeysTest, TheServerTellsTheLeftShiftKeyFromTheRightOne)
{
    EXPECT_EQ(keys->IsDown(CLeftShiftTracker::kShiftL), false);
    Fake(XCB_KEY_PRESS, shiftR);
    EXPECT_EQ(keys->IsDown(CLeftShiftTracker::kShiftL), false);
    EXPECT_EQ(keys->IsDown(CLeftShiftTracker::kShiftR), true);
    Fake(XCB_KEY_PRESS, shiftL);
    EXPECT_EQ(keys->IsDown(CLeftShiftTracker::kShiftL), true);
    Fake(XCB_KEY_RELEASE, shiftL);
    EXPECT_EQ(keys->IsDown(CLeftShiftTracker::kShiftL), false);
}

TEST_F(X11KeysTest, LeftShiftPressedWhileTheWindowMissedItStillAddsACity)
{
    QTemporaryDir dir;
    SolverSettings quiet;
    quiet.pictureLog = false;
    std::ofstream(QFile::encodeName(dir.filePath("setting.cfg")).toStdString()) << FormatSettingsText(quiet);
    CMainDlg dlg(dir.path().toStdString() + "/");
    dlg.resize(700, 480);
    dlg.show();
    QWidget* client = dlg.ClientArea();
    const auto click = [&](QPoint pos, Qt::KeyboardModifiers modifiers) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(pos), QPointF(client->mapToGlobal(pos)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(client, &event);
        }
    };

    // The key went down elsewhere: no key event, no Shift modifier on the click.
    Fake(XCB_KEY_PRESS, shiftL);
    click({100, 100}, Qt::NoModifier);
    EXPECT_EQ(dlg.Solver().CityCount(), 1);
    EXPECT_EQ(dlg.Editor().CurCity(), 0);
    Fake(XCB_KEY_RELEASE, shiftL);

    // Only the right Shift key is held: a Shift click adds nothing.
    Fake(XCB_KEY_PRESS, shiftR);
    click({200, 150}, Qt::ShiftModifier);
    EXPECT_EQ(dlg.Solver().CityCount(), 1);
    EXPECT_EQ(dlg.Editor().CurCity(), -1);
    Fake(XCB_KEY_RELEASE, shiftR);

    // No key held at all: a plain click adds nothing either.
    click({300, 150}, Qt::NoModifier);
    EXPECT_EQ(dlg.Solver().CityCount(), 1);
}
