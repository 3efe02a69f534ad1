#include "MainDlg.h"

#include "AboutDlg.h"
#include "BackgroundFilter.h"
#include "ClientArea.h"
#include "ExecutablePath.h"
#include "MapFile.h"
#include "Places.h"
#include "RandCreateDlg.h"
#include "Random.h"
#include "Render.h"
#include "Resource.h"
#include "WaitCursor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

#include <climits>
#include <ctime>

// The icons live in a static library, whose resource registration the linker
// would drop unless something names it.
static void InitResources()
{
    Q_INIT_RESOURCE(tavrio);
}

namespace {

const QString kMapFilter = QStringLiteral("地图文件 (*.map)");

// The status strip below the drawing area.
constexpr int kStatusHeight = 20;
// Half the side of the box a click must hit a city in, in pixels.
constexpr double kHitPixels = 3.0;

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QIcon ApplicationIcon()
{
    InitResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 72, 96, 128, 256})
        icon.addFile(QStringLiteral(":/tavrio/icons/tavrio-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : CMainDlg(ExecutableDirectory(), parent) {}

CMainDlg::CMainDlg(const std::string& exeDir, QWidget* parent)
    : QMainWindow(parent), m_solver(exeDir, ChoosePlaces(exeDir).settingsDir), m_dlgTrend(this), m_hIcon(ApplicationIcon())
{
    setWindowTitle(QStringLiteral("Tavrio"));
    m_pClientArea = new CClientArea(*this);
    setCentralWidget(m_pClientArea);
    CreateMenu();
    resize(700, 480);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CMainDlg::OnTimer);
    OnInitDialog();
}

CMainDlg::~CMainDlg()
{
    // The worker writes into the trend window's series, which go before the
    // solver: no worker may outlive this point, however the window ends.
    m_solver.stopRequested = true;
    m_solver.Join();
    m_solver.DetachSeries();
}

void CMainDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    // The executable's folder, or the user's own when that is not writable;
    // the picture log writes there.
    EnterWorkDirectory(m_solver.GetExeDir());
    // The random-map command draws from this thread's generator.
    ThreadRandom().Seed(static_cast<uint32_t>(std::time(nullptr)));
    Action(ID_BG_SHOW)->setChecked(m_bShowBackground);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    m_solver.AttachSeries(m_dlgTrend.m_bestSeries, m_dlgTrend.m_avgSeries, screenWidth);
    m_dlgTrend.m_readSeries = [this](TrendSnapshot& best, TrendSnapshot& average) {
        m_solver.ReadSeries(best, average);
    };
    InstallPictureLog(m_solver);

    m_pClientArea->setFocus();
}

void CMainDlg::CreateMenu()
{
    auto add = [this](QMenu* menu, const QString& text, int id, void (CMainDlg::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, handler);
        m_actions[id] = action;
        return action;
    };
    QMenuBar* bar = menuBar();

    QMenu* map = bar->addMenu(QStringLiteral("地图(&M)"));
    add(map, QStringLiteral("打开地图(&I)"), ID_MAP_OPEN, &CMainDlg::OnMapOpen);
    add(map, QStringLiteral("导入TSPLIB(&T)"), ID_MAP_IMPORT_TSPLIB, &CMainDlg::OnMapImportTsplib);
    add(map, QStringLiteral("保存地图(&S)"), ID_MAP_SAVE, &CMainDlg::OnMapSave);
    add(map, QStringLiteral("保存图片(&P)"), ID_MAP_SAVE_PICTURE, &CMainDlg::OnMapSavePicture);
    add(map, QStringLiteral("导出TSPLIB(&X)"), ID_MAP_EXPORT_TSPLIB, &CMainDlg::OnMapExportTsplib);
    map->addSeparator();
    add(map, QStringLiteral("随机生成(&R)"), ID_MAP_RANDOM, &CMainDlg::OnMapRandom);
    map->addSeparator();
    add(map, QStringLiteral("删除当前城市坐标(&D)"), ID_MAP_DELETE_CITY, &CMainDlg::OnMapDeleteCity);
    add(map, QStringLiteral("清空地图(&C)"), ID_MAP_CLEAR, &CMainDlg::OnMapClear);
    map->addSeparator();
    add(map, QStringLiteral("退出(&Q)"), ID_APP_QUIT, &CMainDlg::OnAppQuit);

    QMenu* calc = bar->addMenu(QStringLiteral("计算(&C)"));
    add(calc, QStringLiteral("启动计算(&B)"), ID_CALC_START, &CMainDlg::OnCalcStart);
    add(calc, QStringLiteral("终止计算(&E)"), ID_CALC_STOP, &CMainDlg::OnCalcStop);

    QMenu* stat = bar->addMenu(QStringLiteral("统计(&S)"));
    add(stat, QStringLiteral("显示趋势图(&T)"), ID_STAT_TREND, &CMainDlg::OnStatTrend);

    QMenu* bg = bar->addMenu(QStringLiteral("背景(&B)"));
    add(bg, QStringLiteral("设定背景图像(&S)"), ID_BG_SET, &CMainDlg::OnBgSet);
    bg->addSeparator();
    add(bg, QStringLiteral("显示背景图像(&V)"), ID_BG_SHOW, &CMainDlg::OnBgShow)->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    add(help, QStringLiteral("关于Tavrio(&A)"), ID_HELP_ABOUT, &CMainDlg::OnHelpAbout);
}

QAction* CMainDlg::Action(int commandId) const
{
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CMainDlg::Computing() const
{
    return m_solver.IsFrozen();
}

void CMainDlg::Repaint()
{
    m_pClientArea->update();
}

void CMainDlg::ShowError(const QString& text)
{
    prompts.messageBox(this, QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok);
}

// ---- Close and exit ----

void CMainDlg::closeEvent(QCloseEvent* event)
{
    if (OnClose())
        event->accept();
    else
        event->ignore();
}

bool CMainDlg::OnClose()
{
    CWaitCursor wait;
    if (!m_solver.Stop()) {
        ShowError(QStringLiteral("停止计算失败!"));
        return false;
    }
    m_timer.stop();
    m_solver.SaveSettings();
    return true;
}

void CMainDlg::OnAppQuit()
{
    close();
}

void CMainDlg::OnHelpAbout()
{
    CAboutDlg about(m_hIcon, this);
    prompts.runModal(about);
}

// ---- Map view ----

QImage CMainDlg::RenderMapView() const
{
    const int width = m_pClientArea->width();
    const int height = m_pClientArea->height();
    if (width < 1 || height < 1)
        return QImage();
    QImage buffer(width, height, QImage::Format_RGB32);
    if (buffer.isNull())
        return buffer;
    {
        QPainter painter(&buffer);
        const QImage* background = m_bShowBackground && !m_imgBackground.isNull() ? &m_imgBackground : nullptr;
        const SolverView view = m_solver.View();
        PaintMapView(painter, view, StatusText(view), width, height, background, m_nCurCity, m_nHoverCity);
    }
    return buffer;
}

std::string CMainDlg::StatusText(const SolverView& view) const
{
    return FormatStatusLine(view) + TsplibStatusSuffix(m_tsplib ? &*m_tsplib : nullptr, view.cities, view.bestTour);
}

void CMainDlg::OnPaint(QWidget& clientArea)
{
    const QImage buffer = RenderMapView();
    if (!buffer.isNull())
        QPainter(&clientArea).drawImage(0, 0, buffer);
}

// ---- Map editing ----

bool CMainDlg::ToMapUnits(QPoint pos, double& x, double& y, double& rx, double& ry) const
{
    const int width = m_pClientArea->width();
    const int height = m_pClientArea->height() - kStatusHeight;
    if (width <= 0 || height <= 0)
        return false;
    x = static_cast<double>(pos.x()) / width;
    y = static_cast<double>(pos.y()) / height;
    rx = kHitPixels / width;
    ry = kHitPixels / height;
    return true;
}

void CMainDlg::OnLButtonDown(QPoint pos, Qt::KeyboardModifiers modifiers)
{
    double x, y, rx, ry;
    if (!ToMapUnits(pos, x, y, rx, ry))
        return;
    m_nCurCity = m_solver.HitTest(x, y, rx, ry);
    if (m_nCurCity == -1 && m_leftShift.IsDown(modifiers & Qt::ShiftModifier) && !Computing()) {
        m_solver.AddCity(x, y);
        m_nCurCity = m_solver.cityCount - 1;
        m_bCaptured = true;
    }
    Repaint();
}

void CMainDlg::OnLButtonUp()
{
    m_bCaptured = false;
}

void CMainDlg::OnMouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Only a newly added city holds the mouse; other drags end at the edge.
    if (!m_bCaptured && !m_pClientArea->rect().contains(pos))
        return;
    double x, y, rx, ry;
    if (!ToMapUnits(pos, x, y, rx, ry))
        return;
    if ((buttons & Qt::LeftButton) && m_nCurCity >= 0 && m_nCurCity < m_solver.cityCount &&
        m_leftShift.IsDown(modifiers & Qt::ShiftModifier)) {
        m_solver.MoveCity(m_nCurCity, x, y);
        Repaint();
        return;
    }
    const int hover = m_solver.HitTest(x, y, rx, ry);
    if (hover != m_nHoverCity) {
        m_nHoverCity = hover;
        Repaint();
    }
}

void CMainDlg::OnKeyDown(const QKeyEvent& event)
{
    m_leftShift.KeyPress(event.key() == Qt::Key_Shift, event.nativeVirtualKey());
    if (event.key() == Qt::Key_D && m_leftShift.IsDown(event.modifiers() & Qt::ShiftModifier))
        DeleteCurrentCity();
}

void CMainDlg::OnKeyUp(const QKeyEvent& event)
{
    m_leftShift.KeyRelease(event.key() == Qt::Key_Shift, event.nativeVirtualKey());
}

void CMainDlg::OnMapDeleteCity()
{
    DeleteCurrentCity();
}

void CMainDlg::DeleteCurrentCity()
{
    if (Computing())
        return;
    m_solver.DeleteCity(m_nCurCity);
    // Walks down the indices on every press; stops short of overflowing.
    if (m_nCurCity > INT_MIN)
        --m_nCurCity;
    Repaint();
}

void CMainDlg::OnMapClear()
{
    if (Computing())
        return;
    const auto answer = prompts.messageBox(this, QMessageBox::Question, QStringLiteral("清空"),
                                           QStringLiteral("是否删除所有城市坐标?"),
                                           QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_solver.Clear();
    Repaint();
}

void CMainDlg::OnSize()
{
    Repaint();
}

// ---- Map files ----

bool CMainDlg::OpenMapFile(const QString& path)
{
    if (Computing())
        return false;
    m_nCurCity = -1;
    const bool loaded = m_solver.ReadMapFile(LocalPath(path));
    Repaint();
    return loaded;
}

void CMainDlg::OnMapOpen()
{
    if (Computing())
        return;
    m_nCurCity = -1;
    FileDialogRequest request;
    request.filters = QStringList{kMapFilter};
    request.defaultSuffix = QStringLiteral("map");
    request.mustExist = true;
    const QString path = prompts.fileDialog(this, request);
    if (path.isEmpty())
        return;
    OpenMapFile(path);
}

QString CMainDlg::AskSavePath(const QString& filter, const QString& suffix)
{
    FileDialogRequest request;
    request.save = true;
    request.filters = QStringList{filter};
    request.defaultSuffix = suffix;
    return prompts.fileDialog(this, request);
}

void CMainDlg::OnMapSave()
{
    if (Computing())
        return;
    m_nCurCity = -1;
    const QString path = AskSavePath(kMapFilter, QStringLiteral("map"));
    if (path.isEmpty())
        return;
    m_solver.WriteMapFile(LocalPath(path));
    Repaint();
}

void CMainDlg::OnMapSavePicture()
{
    // The picture is the view at the moment of the command, before the
    // dialog covers it or a running search moves on.
    if (m_solver.cityCount < 1)
        return;
    const QImage picture = RenderMapView();
    if (picture.isNull())
        return;
    const QString path = AskSavePath(QStringLiteral("PNG (*.png)"), QStringLiteral("png"));
    if (!path.isEmpty())
        picture.save(path, "PNG");
}

void CMainDlg::OnMapImportTsplib()
{
    if (Computing())
        return;
    m_nCurCity = -1;
    FileDialogRequest request;
    request.filters = QStringList{QStringLiteral("TSPLIB (*.tsp *.tour)"), QStringLiteral("所有文件 (*)")};
    request.mustExist = true;
    request.multiple = true;
    const QString first = prompts.fileDialog(this, request);
    if (first.isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& path : request.selected.isEmpty() ? QStringList{first} : request.selected)
        paths.push_back(LocalPath(path));
    std::string tspPath, tourPath, error;
    TsplibImport imported;
    if (!SplitTsplibSelection(paths, tspPath, tourPath, error) || !ImportTsplib(tspPath, tourPath, imported, error) ||
        !m_solver.ReplaceMap(imported.instance.cities, imported.tour)) {
        ShowError(QString::fromStdString(error.empty() ? "cannot import the TSPLIB instance" : error));
        return;
    }
    m_tsplib = std::move(imported.instance);
    Repaint();
}

void CMainDlg::OnMapExportTsplib()
{
    if (Computing())
        return;
    const QString path = AskSavePath(QStringLiteral("TSPLIB (*.tsp)"), QStringLiteral("tsp"));
    if (path.isEmpty())
        return;
    const SolverView view = m_solver.View();
    std::string error;
    if (!ExportTsplib(TsplibPrefixFromPath(LocalPath(path)), m_tsplib ? &*m_tsplib : nullptr, view.cities,
                      view.bestTour, error))
        ShowError(QString::fromStdString(error));
}

void CMainDlg::OnMapRandom()
{
    if (Computing())
        return;
    CRandCreateDlg dialog(this);
    dialog.showWarning = [this, &dialog](const QString& text) {
        prompts.messageBox(&dialog, QMessageBox::Warning, QStringLiteral("Tavrio"), text, QMessageBox::Ok);
    };
    if (prompts.runModal(dialog) != QDialog::Accepted)
        return;
    {
        CWaitCursor wait;
        GenerateRandomMap(m_solver, dialog.m_nCityCount, ThreadRandom());
    }
    Repaint();
}

// ---- Computation ----

void CMainDlg::OnCalcStart()
{
    CWaitCursor wait;
    if (m_solver.Start()) {
        m_timer.start();
        m_dlgTrend.show();
    } else {
        ShowError(QStringLiteral("启动计算失败!"));
    }
}

void CMainDlg::OnCalcStop()
{
    CWaitCursor wait;
    if (m_solver.Stop()) {
        m_timer.stop();
        setWindowTitle(QStringLiteral("Tavrio问题"));
        Repaint();
        m_dlgTrend.update();
    } else {
        ShowError(QStringLiteral("停止计算失败!"));
    }
}

void CMainDlg::OnTimer()
{
    Repaint();
    m_dlgTrend.update();
    setWindowTitle(QString::fromStdString(m_solver.FormatTitle()));
}

void CMainDlg::OnStatTrend()
{
    m_dlgTrend.show();
}

// ---- Background ----

void CMainDlg::OnBgSet()
{
    m_nCurCity = -1;
    FileDialogRequest request;
    request.filters = BackgroundFilters(QImageReader::supportedImageFormats());
    request.mustExist = true;
    request.filterIndex = m_nBgFilterIndex;
    const QString path = prompts.fileDialog(this, request);
    if (!path.isEmpty()) {
        // A file that does not decode leaves no picture, without a word.
        m_imgBackground = QImage();
        m_imgBackground.load(path);
    }
    m_nBgFilterIndex = request.filterIndex;
    Repaint();
}

void CMainDlg::OnBgShow()
{
    m_bShowBackground = !m_bShowBackground;
    Action(ID_BG_SHOW)->setChecked(m_bShowBackground);
    Repaint();
}
