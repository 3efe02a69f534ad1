/*
 * Turns Qt widget events into calls on the owning CMainDlg. Mouse positions are first cut to whole
 * pixels, and presses and releases are passed on only for the left button. After the owner's
 * handler the base class gets the mouse and key events too; on a resize the base class comes
 * first.
 */
#include "ClientArea.h"

#include "MainDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// Whole client pixels, as the mouse messages of the map give them.
QPoint PixelOf(const QMouseEvent* event)
{
    // floor rather than a plain cast, so a position of -0.5 just left of the area becomes -1 and
    // not pixel 0 inside it.
    const QPointF p = event->position();
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

}  // namespace

CClientArea::CClientArea(CMainDlg& owner) : m_owner(owner)
{
    // Every paint covers the whole area from its own buffer: no erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, OnMouseMove would be called only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CClientArea::paintEvent(QPaintEvent*)
{
    m_owner.OnPaint(*this);
}

void CClientArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_owner.OnLButtonDown(PixelOf(event), event->modifiers());
    QWidget::mousePressEvent(event);
}

void CClientArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_owner.OnLButtonUp();
    QWidget::mouseReleaseEvent(event);
}

void CClientArea::mouseMoveEvent(QMouseEvent* event)
{
    m_owner.OnMouseMove(PixelOf(event), event->buttons(), event->modifiers());
    QWidget::mouseMoveEvent(event);
}

void CClientArea::keyPressEvent(QKeyEvent* event)
{
    m_owner.OnKeyDown(*event);
    QWidget::keyPressEvent(event);
}

void CClientArea::keyReleaseEvent(QKeyEvent* event)
{
    m_owner.OnKeyUp(*event);
    QWidget::keyReleaseEvent(event);
}

void CClientArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_owner.OnSize();
}
