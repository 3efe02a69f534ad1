#pragma once
#include <QApplication>

// Shows the wait cursor until Restore() or the end of the object's life.
class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { Restore(); }
    // The wait is over early, e.g. before a message box, which wants the
    // arrow.
    void Restore()
    {
        if (m_bShown)
            QApplication::restoreOverrideCursor();
        m_bShown = false;
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown = true;
};
