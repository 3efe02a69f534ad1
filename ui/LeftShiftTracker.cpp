/*
 * Remembers from Shift key events whether the left key is held; IsDown forgets it once the
 * modifier is gone.
 */
#include "LeftShiftTracker.h"

void CLeftShiftTracker::KeyPress(bool isShiftKey, uint32_t nativeVirtualKey)
{
    if (!isShiftKey)
        return;
    m_bNativeKnown = nativeVirtualKey == kShiftL || nativeVirtualKey == kShiftR;
    if (nativeVirtualKey == kShiftL)
        m_bLeftDown = true;
}

void CLeftShiftTracker::KeyRelease(bool isShiftKey, uint32_t nativeVirtualKey)
{
    if (!isShiftKey)
        return;
    m_bNativeKnown = nativeVirtualKey == kShiftL || nativeVirtualKey == kShiftR;
    if (nativeVirtualKey == kShiftL)
        m_bLeftDown = false;
}

bool CLeftShiftTracker::IsDown(bool shiftModifier)
{
    if (!shiftModifier) {
        m_bLeftDown = false;
        return false;
    }
    // Until a Shift event has named its key, a held Shift counts as left.
    return m_bNativeKnown ? m_bLeftDown : true;
}
