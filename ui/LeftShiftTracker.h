#pragma once
#include <cstdint>

// Tells the left Shift key from the right one. Key events name the physical
// key only through the native key symbol (X11 and Wayland keysyms); where
// the platform gives none, any Shift counts as the left one.
class CLeftShiftTracker {
public:
    static constexpr uint32_t kShiftL = 0xFFE1;
    static constexpr uint32_t kShiftR = 0xFFE2;

    // Feed every key press and release of the window.
    void KeyPress(bool isShiftKey, uint32_t nativeVirtualKey);
    void KeyRelease(bool isShiftKey, uint32_t nativeVirtualKey);

    // Whether left Shift is down, given whether the event being handled
    // carries the Shift modifier. Without that modifier no Shift is down,
    // whatever was missed while the window had no keyboard focus.
    bool IsDown(bool shiftModifier);

private:
    bool m_bLeftDown = false;
    bool m_bNativeKnown = false;
};
