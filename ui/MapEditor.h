#pragma once
#include <QPoint>
#include <QSize>

#include <functional>

class CTourSolver;

// Editing the map with the mouse and keys: which city is current and which
// the pointer is over, and the additions, moves and deletions they make.
// Positions are client pixels of an area of `area` size, whose bottom
// kStatusStripHeight pixels are the status strip.
class CMapEditor {
public:
    explicit CMapEditor(CTourSolver& solver) : m_solver(solver) {}

    int CurCity() const { return m_nCurCity; }
    int HoverCity() const { return m_nHoverCity; }
    // A new map, a saved one or a new background: no city is current.
    void Forget() { m_nCurCity = -1; }
    // For tests that need a given city current without clicking it.
    void SetCurCityForTest(int city) { m_nCurCity = city; }
    // The city a tour method starts from: the current one, else the first.
    int StartCity(int cityCount) const;

    // The left button pressed: selects the city hit, or adds one where none
    // is when the left Shift key is down and `mayAdd`. False when the area
    // has no drawing room (nothing changed).
    bool Press(QPoint pos, QSize area, const std::function<bool()>& leftShift, bool mayAdd);
    void Release() { m_bCaptured = false; }
    // The pointer moved: drags the current city while the left button and
    // the left Shift key are down and `mayMove`, else follows the city
    // under the pointer. True when the view changed.
    bool Move(QPoint pos, QSize area, bool leftButton, const std::function<bool()>& leftShift, bool mayMove);
    // Deletes the current city, then makes the one before it current.
    void DeleteCurrent();

private:
    // The drawing area's normalised position and hit box of a client pixel;
    // false when the area has no width or no height.
    static bool ToMapUnits(QPoint pos, QSize area, double& x, double& y, double& rx, double& ry);

    CTourSolver& m_solver;
    int m_nCurCity = -1;
    int m_nHoverCity = -1;
    // Set while a newly added city may be dragged past the window's edge.
    bool m_bCaptured = false;
};
