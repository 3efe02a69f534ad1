#pragma once
#include <atomic>
#include "CoordinateFile.h"
#include "BoundRun.h"
#include "HeuristicRun.h"
#include "LeftShiftTracker.h"
#include "MapEditor.h"
#include "MapRecording.h"
#include "Prompts.h"
#include "Render.h"
#include "StatusWords.h"
#include "TourSolver.h"
#include "TrendDlg.h"
#include "TsplibInstance.h"
#include "X11KeyState.h"

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class CClientArea;
class QAction;
class QKeyEvent;

// The main window: the map with its status strip, the menu, and the
// commands that edit the map and run the search.
class CMainDlg : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    // Runs as if the executable lived in `exeDir` (ending in "/"): settings
    // and working directory follow from it; tests use a scratch directory.
    explicit CMainDlg(const std::string& exeDir, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Loads a map as the open command does once its dialog is confirmed.
    // False while the search runs or when the file is missing or malformed;
    // `reason`, if given, then says why for the user.
    bool OpenMapFile(const QString& path, QString* reason = nullptr);

    // The menu action of a command identifier (Resource.h).
    QAction* Action(int commandId) const;
    CClientArea* ClientArea() const { return m_pClientArea; }
    // The current and the hovered city; tests read them here.
    CMapEditor& Editor() { return m_editor; }
    // Whether the 100 ms refresh of a run is on.
    bool IsRefreshing() const { return m_timer.isActive(); }

    // The map and its search; tests and tools set maps up through it.
    CTourSolver& Solver() { return m_solver; }
    CTrendDlg& TrendDlg() { return m_dlgTrend; }
    CHeuristicRun& HeuristicRun() { return m_heuristicRun; }
    CBoundRun& BoundRun() { return m_boundRun; }
    // What the map was imported from and its last bound, while they speak.
    const std::optional<TsplibInstance>& Tsplib() const { return m_tsplib; }
    const std::optional<CoordinateSet>& Coordinates() const { return m_coordinates; }
    const std::optional<MapBound>& Bound() const { return m_bound; }
    // The background picture, whether it shows, and the dialog's filter.
    const QImage& Background() const { return m_imgBackground; }
    bool ShowsBackground() const { return m_bShowBackground; }
    int BackgroundFilterIndex() const { return m_nBgFilterIndex; }
    // For tests that need a picture without a file.
    void SetBackgroundForTest(const QImage& picture) { m_imgBackground = picture; }

    // The words of the status strip and the title.
    const CStatusWords& StatusWords() const { return m_status; }
    // What the map view shows: the solver's view, with the best tour of a
    // running iterated search in place of its own.
    SolverView ShownView() const;

    // How the window asks the user; tests replace the dialogs.
    CPrompts prompts;
    // The room left where the picture log writes; tests put in their own
    // figures. Asked on the worker before each snapshot.
    std::function<std::optional<DiskRoom>(const std::string& dir)> diskRoom = DiskRoomOf;

    // The refresh timer's tick, for tests and tools that drive the refresh
    // themselves.
    void TickForTest() { OnTimer(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CClientArea;

    // The menu's commands, reached through Action(id).
    void OnMapOpen();
    void OnMapSave();
    void OnMapSavePicture();
    // Checkable: starts a film of the map view (a frame per refresh of a
    // run) or finishes it.
    void OnMapRecord();
    void OnMapImportTsplib();
    void OnMapExportTsplib();
    void OnMapImportCoordinates();
    void OnMapExportRoute();
    void OnMapRandom();
    void OnMapDeleteCity();
    void OnMapClear();
    void OnAppQuit();
    void OnCalcStart();
    void OnCalcStop();
    void OnCalcPause();
    void OnCalcStep();
    void OnCalcSpeed(int commandId);
    void OnStatTrend();
    void OnStatBound();
    // Checkable: the picture-log setting, written to "setting.cfg" at once.
    void OnStatPictureLog();
    void OnCalcNearestNeighbour();
    void OnCalcGreedy();
    void OnCalcSpaceFillingCurve();
    void OnCalcTwoOpt();
    void OnCalcOrOpt();
    void OnCalcLinKernighan();
    // Runs until 终止计算, which installs its best tour.
    void OnCalcIteratedLinKernighan();
    void OnBgSet();
    void OnBgShow();
    void OnHelpAbout();
    void OnTimer();

    // Events of the client area, in its pixels.
    void OnPaint(QWidget& clientArea);
    void OnLButtonDown(QPoint pos, Qt::KeyboardModifiers modifiers);
    void OnLButtonUp();
    void OnMouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void OnKeyDown(const QKeyEvent& event);
    void OnKeyUp(const QKeyEvent& event);
    void OnSize();

    void OnInitDialog();
    void CreateMenu();
    void Repaint();
    // The map view as the client area shows it now, painted at `size` when
    // that is valid; null when it has no size.
    QImage RenderMapView(QSize size = QSize()) const;
    bool Computing() const;
    // Replaces the best and elite tours with what the method makes of them.
    void StartTourMethod(TourMethod method);
    void InstallTour(const std::vector<int32_t>& tour);
    bool OnClose();
    void ShowError(const QString& text);
    // The title of a running search or of the iterated search.
    QString RunTitle() const;
    // The file a save command writes, through the dialog seam; empty when
    // cancelled.
    QString AskSavePath(const QString& filter, const QString& suffix, const QString& initialName = QString());
    // Widens the window, as far as its screen has room, until the status
    // strip shows `statusText` whole.
    void FitStatusStrip(const std::string& statusText);
    // Enables the commands a run refuses only while none runs, and shows
    // the picture-log setting.
    void UpdateRunCommands();

    // The window's facts, shared by the map view and the commands.
    int m_nBgFilterIndex = 1;  // counted from 1
    QImage m_imgBackground;
    bool m_bShowBackground = false;
    CTourSolver m_solver;
    CTrendDlg m_dlgTrend;
    QIcon m_hIcon;

    // The TSPLIB instance the map was imported from, if any; it speaks only
    // while the map still holds exactly its cities.
    std::optional<TsplibInstance> m_tsplib;
    // The places of the coordinate file the map was imported from, if any;
    // they speak (status strip, route) only while the map holds them.
    std::optional<CoordinateSet> m_coordinates;

    // The tour method running off this thread, if any.
    CHeuristicRun m_heuristicRun{this};
    // The lower bound being computed off this thread, if any, and the last
    // one computed; it speaks only while the map still holds its cities.
    CBoundRun m_boundRun{this};
    std::optional<MapBound> m_bound;

    CClientArea* m_pClientArea = nullptr;
    QTimer m_timer;
    CLeftShiftTracker m_leftShift;
    // Asked first where the platform can say (X11); null elsewhere.
    std::unique_ptr<CX11KeyState> m_x11Keys;
    bool LeftShiftDown(Qt::KeyboardModifiers modifiers);
    CMapEditor m_editor{m_solver};
    CStatusWords m_status{m_solver, m_tsplib, m_coordinates, m_bound};
    std::map<int, QAction*> m_actions;
    // Each menu command as the menu gives it, with the guards of its kind.
    std::map<int, std::function<void()>> m_commands;
    std::vector<int> m_disabledWhileRunning;
    // The length of the run's status text when the strip's width was last
    // checked.
    std::size_t m_fittedStatusLength = 0;
    // Set by the worker's picture log when the disk runs short.
    std::atomic<bool> m_pictureLogPaused{false};
    CMapRecording m_recording;
};
