#include "MapEditor.h"

#include "Render.h"
#include "TourSolver.h"

#include <QRect>

#include <climits>

namespace {

// Half the side of the box a click must hit a city in, in pixels.
constexpr double kHitPixels = 3.0;

}  // namespace

bool CMapEditor::ToMapUnits(QPoint pos, QSize area, double& x, double& y, double& rx, double& ry)
{
    const int width = area.width();
    const int height = area.height() - kStatusStripHeight;
    if (width <= 0 || height <= 0)
        return false;
    x = static_cast<double>(pos.x()) / width;
    y = static_cast<double>(pos.y()) / height;
    rx = kHitPixels / width;
    ry = kHitPixels / height;
    return true;
}

int CMapEditor::StartCity(int cityCount) const
{
    return m_nCurCity >= 0 && m_nCurCity < cityCount ? m_nCurCity : 0;
}

bool CMapEditor::Press(QPoint pos, QSize area, const std::function<bool()>& leftShift, bool mayAdd)
{
    double x, y, rx, ry;
    if (!ToMapUnits(pos, area, x, y, rx, ry))
        return false;
    m_nCurCity = m_solver.HitTest(x, y, rx, ry);
    if (m_nCurCity == -1 && leftShift() && mayAdd) {
        m_solver.AddCity(x, y);
        m_nCurCity = m_solver.CityCount() - 1;
        m_bCaptured = true;
    }
    return true;
}

bool CMapEditor::Move(QPoint pos, QSize area, bool leftButton, const std::function<bool()>& leftShift, bool mayMove)
{
    // Only a newly added city holds the mouse; other drags end at the edge.
    if (!m_bCaptured && !QRect(QPoint(0, 0), area).contains(pos))
        return false;
    double x, y, rx, ry;
    if (!ToMapUnits(pos, area, x, y, rx, ry))
        return false;
    if (leftButton && m_nCurCity >= 0 && m_nCurCity < m_solver.CityCount() && leftShift() && mayMove) {
        m_solver.MoveCity(m_nCurCity, x, y);
        return true;
    }
    const int hover = m_solver.HitTest(x, y, rx, ry);
    if (hover == m_nHoverCity)
        return false;
    m_nHoverCity = hover;
    return true;
}

void CMapEditor::DeleteCurrent()
{
    m_solver.DeleteCity(m_nCurCity);
    // Walks down the indices on every press; stops short of overflowing.
    if (m_nCurCity > INT_MIN)
        --m_nCurCity;
}
