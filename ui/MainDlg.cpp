/*
 * Runs the main window: it builds the menu, turns commands, mouse and keys into changes of the map
 * held by m_solver, and starts and stops the searches. Commands added through CreateMenu's helper
 * share one wrapper that refuses them during a run or drops the current city. Drawing, saving and
 * exporting work on SolverView snapshots, so a running search can go on meanwhile. During a search
 * m_timer drives the display through OnTimer. Whatever changes the outcome of Computing() must be
 * followed by UpdateRunCommands, and runs must end before the window's members go.
 */
#include "MainDlg.h"

#include "AboutDlg.h"
#include "AtomicFile.h"
#include "BackgroundFilter.h"
#include "CityCountText.h"
#include "ClientArea.h"
#include "ExecutablePath.h"
#include "MapFile.h"
#include "PictureFile.h"
#include "Places.h"
#include "RandCreateDlg.h"
#include "Random.h"
#include "Render.h"
#include "Resource.h"
#include "WaitCursor.h"
#include "WindowSize.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

// The icons live in a static library, whose resource registration the linker
// would drop unless something names it.
static void InitResources()
{
    // The macro declares a function at the point of use and does not work inside a namespace, so
    // this function stays outside the unnamed one below.
    Q_INIT_RESOURCE(tavrio);
}

namespace {

// A function and not a constant: the text must be translated when it is asked for, and a constant
// would be made before the translator is installed.
QString MapFilter()
{
    return QCoreApplication::translate("CMainDlg", "地图文件 (*.map)");
}

const QString kMapInitialName = QStringLiteral("*.map");

// The map, picture and export functions take std::string paths, so the name is converted to the
// bytes the file system uses.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Why a map file could not be read or written, in the user's words.
QString MapFileProblemText(const MapFileProblem& problem)
{
    // With no default case a compiler can warn when a new kind is added without a text here.
    // Kind::None gives an empty string.
    switch (problem.kind) {
    case MapFileProblem::Kind::System:
        return QString::fromLocal8Bit(std::strerror(problem.systemError));
    case MapFileProblem::Kind::Syntax:
        return QCoreApplication::translate("CMainDlg", "第%1行不是有效的城市行").arg(problem.line);
    case MapFileProblem::Kind::NoCity:
        return QCoreApplication::translate("CMainDlg", "文件中没有城市");
    case MapFileProblem::Kind::TourEntry:
        return QCoreApplication::translate("CMainDlg", "第%1行的路径序号无效").arg(problem.line);
    case MapFileProblem::Kind::Range:
        return QCoreApplication::translate("CMainDlg", "第%1行的坐标太大").arg(problem.line);
    case MapFileProblem::Kind::None:
        break;
    }
    return QString();
}

// Why a coordinate file was refused, in the user's words.
QString CoordinateProblemWords(const CoordinateFileProblem& problem)
{
    using Kind = CoordinateFileProblem::Kind;
    QString reason;
    switch (problem.kind) {
    case Kind::None: break;
    case Kind::Unreadable: reason = QCoreApplication::translate("CMainDlg", "无法读取文件,或文件过大"); break;
    case Kind::Encoding: reason = QCoreApplication::translate("CMainDlg", "既不是UTF-8也不是GBK文本"); break;
    case Kind::Header: reason = QCoreApplication::translate("CMainDlg", "标题行没有x/y或lon/lat列"); break;
    case Kind::MissingField: reason = QCoreApplication::translate("CMainDlg", "缺少字段"); break;
    case Kind::ExtraField: reason = QCoreApplication::translate("CMainDlg", "字段过多"); break;
    case Kind::Quote: reason = QCoreApplication::translate("CMainDlg", "引号字段没有结束"); break;
    case Kind::BadNumber: reason = QCoreApplication::translate("CMainDlg", "不是数字"); break;
    case Kind::NotFinite: reason = QCoreApplication::translate("CMainDlg", "NaN或无穷大"); break;
    case Kind::OutOfRange: reason = QCoreApplication::translate("CMainDlg", "坐标超出范围"); break;
    case Kind::TooFew: reason = QCoreApplication::translate("CMainDlg", "少于两个地点"); break;
    case Kind::TooMany: reason = QCoreApplication::translate("CMainDlg", "地点多于%1个").arg(kTsplibMaxNodes); break;
    case Kind::AllSame: reason = QCoreApplication::translate("CMainDlg", "所有地点都在同一点"); break;
    }
    return problem.line > 0 ? QCoreApplication::translate("CMainDlg", "第%1行: %2").arg(problem.line).arg(reason) : reason;
}

// Why a TSPLIB file was refused or an export failed, in the user's words.
QString TsplibErrorWords(const TsplibError& error)
{
    using K = TsplibError::Kind;
    // QT_TRANSLATE_NOOP only marks each literal for the translation tools, which could not find it
    // behind this lambda; the lookup itself happens here, at run time.
    const auto say = [](const char* text) { return QCoreApplication::translate("CMainDlg", text); };
    QString pattern;
    switch (error.kind) {
    case K::None: break;
    case K::BadNodeLine: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "应为“编号 x y”，却是“%1”")); break;
    case K::CoordinateOutOfRange: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "坐标超出范围：“%1”")); break;
    case K::MoreNodesThanDimension: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "节点多于 DIMENSION %1")); break;
    case K::BadHeaderLine: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "应为“键 : 值”或数据段，却是“%1”")); break;
    case K::MissingColon: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "%1 后应有“:”")); break;
    case K::BadDimension: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "DIMENSION 须为正整数，而不是“%1”")); break;
    case K::DimensionTooLarge: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "DIMENSION %1 过大（至多 %2 个节点）")); break;
    case K::DimensionTwice: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "DIMENSION 给出两次且数值不同")); break;
    case K::TourFileGiven: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "这是路径文件，不是问题实例")); break;
    case K::TourTypeGiven: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "这是路径文件（TYPE TOUR），不是问题实例")); break;
    case K::UnsupportedSection: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "不支持 %1：只能导入节点坐标")); break;
    case K::SectionTwice: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "NODE_COORD_SECTION 出现了两次")); break;
    case K::UnsupportedType: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "不支持 TYPE %1：只能导入对称 TSP 实例")); break;
    case K::UnsupportedMetric: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "不支持 EDGE_WEIGHT_TYPE %1：只能导入 EUC_2D、CEIL_2D 和 ATT")); break;
    case K::UnsupportedCoordType: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "不支持 NODE_COORD_TYPE %1：只支持 TWOD_COORDS")); break;
    case K::NoMetric: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "没有 EDGE_WEIGHT_TYPE：距离规则未知")); break;
    case K::NoCoordSection: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "没有 NODE_COORD_SECTION")); break;
    case K::NoNodes: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "NODE_COORD_SECTION 中没有节点")); break;
    case K::DimensionMismatch: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "DIMENSION 为 %1，文件却列出 %2 个节点")); break;
    case K::NodeIdOutside: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "节点编号 %1 超出 1..%2")); break;
    case K::NodeListedTwice: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "节点 %1 列出了两次")); break;
    case K::BadTourEntry: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "应为节点编号，却是“%1”")); break;
    case K::TourNodeOutOfRange: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "节点 %1 超出范围")); break;
    case K::ProblemGiven: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "这是问题实例，不是路径文件")); break;
    case K::UnsupportedTourSection: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "路径文件不支持 %1")); break;
    case K::NotATour: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "TYPE %1 不是路径")); break;
    case K::NoTourSection: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "没有 TOUR_SECTION")); break;
    case K::NoTourNodes: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "TOUR_SECTION 中没有节点")); break;
    case K::TourDimensionMismatch: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "DIMENSION 为 %1，路径却列出 %2 个节点")); break;
    case K::TourLengthMismatch: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "路径经过 %1 个节点，实例有 %2 个")); break;
    case K::TourNodeOutside: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "路径中的节点 %1 超出 1..%2")); break;
    case K::TourNodeTwice: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "路径两次经过节点 %1")); break;
    case K::Unreadable: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "无法读取，或对 TSPLIB 文件而言过大")); break;
    case K::NotTsplib: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "不是 TSPLIB 文件")); break;
    case K::OneTourOnly: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "至多选择一个路径文件")); break;
    case K::OneInstanceOnly: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "只能选择一个实例 (.tsp)")); break;
    case K::NoInstance: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "请选择一个实例 (.tsp)，可另选一个路径文件")); break;
    case K::ExportNoCities: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "地图中没有可导出的城市")); break;
    case K::ExportBadTour: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "最优路径不是地图城市的路径")); break;
    case K::Unwritable: pattern = say(QT_TRANSLATE_NOOP("CMainDlg", "无法写入")); break;
    }
    // Each arg call fills the lowest placeholder still left, so the order of error.values must
    // match the numbering. For DimensionMismatch the values 10 and 9 first turn %1 into 10 and
    // then %2 into 9.
    for (const std::string& value : error.values)
        pattern = pattern.arg(QString::fromStdString(value));
    QString text = error.file.empty() ? QString() : QFile::decodeName(error.file.c_str()) + QStringLiteral(": ");
    if (error.line > 0)
        text += say(QT_TRANSLATE_NOOP("CMainDlg", "第%1行：")).arg(error.line);
    return text + pattern;
}

// How a command meets a run (the search or a tour method) and the current
// city. The start and stop commands keep their own behaviour.
enum CommandTraits : unsigned {
    kFree = 0,
    // Does nothing while a run lasts, without a word.
    kRefused = 1,
    // Disabled while a run lasts, with the reason as its tooltip.
    kDisabled = 2,
    // Both are needed. A disabled action cannot be triggered from the menu, but OnKeyDown runs its
    // command through m_commands without asking the action, and there only kRefused holds it back.
    kWhileIdle = kRefused | kDisabled,
    // A new map, a saved one or a new background: no city stays current.
    kForgetsCity = 4,
};

QIcon ApplicationIcon()
{
    // The icons must be registered before the first lookup. This runs from the constructor's
    // initializer list, ahead of everything in its body.
    InitResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 72, 96, 128, 256})
        icon.addFile(QStringLiteral(":/tavrio/icons/tavrio-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : CMainDlg(ExecutableDirectory(), parent) {}

// The order in the body matters: the client area and the menu come before the window is sized, and
// OnInitDialog comes last because it looks up actions and gives the focus to the client area.
CMainDlg::CMainDlg(const std::string& exeDir, QWidget* parent)
    : QMainWindow(parent),
      m_solver(exeDir, ChoosePlaces(exeDir).settingsDir),
      m_dlgTrend(this),
      m_hIcon(ApplicationIcon()),
      m_recording([this](QSize size) { return RenderMapView(size); }, [this](const QString& text) { ShowError(text); },
                  [this] { Action(ID_MAP_RECORD)->setChecked(false); })
{
    setWindowTitle(QStringLiteral("Tavrio"));
    m_pClientArea = new CClientArea(*this);
    setCentralWidget(m_pClientArea);
    // The menu must be filled before its size hint is used below; an empty bar would not give the
    // height it needs later.
    CreateMenu();
    const QSize client = FirstClientSize(*this, CStatusWords::LongRunStatusText());
    // The size is worked out for the map area, so the menu bar's height is added: an area 600 high
    // with a bar of 22 makes a window of 622.
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    // Ten refreshes a second. OnMapRecord passes the same interval to the recording, whose frames
    // are added by OnTimer.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CMainDlg::OnTimer);
    OnInitDialog();
}

CMainDlg::~CMainDlg()
{
    // The callbacks of these runs use this window, so the runs end while its members still exist.
    m_heuristicRun.Abandon();
    m_boundRun.Abandon();
    // The worker's hooks reach into the window (the picture log's pause, the
    // film): no worker may outlive this point, however the window ends.
    m_solver.RequestStop();
    // Join waits for the worker, so the request to stop has to come first.
    m_solver.Join();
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
    // One bucket per device pixel: a scaled display has more than its
    // logical width.
    const int screenWidth = screen ? qRound(screen->geometry().width() * screen->devicePixelRatio()) : 1024;
    // A screen with a logical width of 1920 and a pixel ratio of 1.5 gives 2880 buckets; without a
    // screen it is 1024.
    m_solver.KeepSeries(screenWidth);
    m_dlgTrend.m_readSeries = [this](TrendSnapshot& best, TrendSnapshot& average) {
        // The names are set after the read, so nothing that ReadSeries puts into the snapshots can
        // replace them.
        m_solver.ReadSeries(best, average);
        best.name = CTrendDlg::kBestName;
        average.name = CTrendDlg::kAverageName;
    };
    PictureLogOptions log;
    log.diskRoom = [this](const std::string& dir) { return diskRoom(dir); };
    // Told at the next refresh: the worker touches no Qt object of the window.
    log.onPaused = [this] { m_pictureLogPaused.store(true, std::memory_order_release); };
    InstallPictureLog(m_solver, std::move(log));
    // HandBack calls this whether or not the result was kept, so the commands come back after an
    // abandoned run too.
    m_heuristicRun.onFinished = [this] { UpdateRunCommands(); };
    UpdateRunCommands();

    // This may be empty; LeftShiftDown then relies on the key events alone.
    m_x11Keys = CX11KeyState::ForApplication();
    // Key events reach the handlers through the client area, so it needs the focus from the start
    // for the delete key and the Shift tracking to work.
    m_pClientArea->setFocus();
}

void CMainDlg::CreateMenu()
{
    // Registers a command in three places under its id: the menu action, the wrapped function in
    // m_commands for callers other than the menu, and the action in m_actions for Action().
    // Commands with kDisabled are also listed for UpdateRunCommands. An id used twice would
    // replace the earlier entry in both maps.
    auto add = [this](QMenu* menu, const QString& text, int id, void (CMainDlg::*handler)(), unsigned traits = kFree) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        // The one place where a run refuses a command and a command forgets
        // the current city.
        m_commands[id] = [this, handler, traits] {
            // The refusal comes before the city is forgotten, so a command refused during a run
            // leaves the current city as it was.
            if ((traits & kRefused) && Computing())
                return;
            if (traits & kForgetsCity)
                m_editor.Forget();
            (this->*handler)();
        };
        // The action goes through m_commands and does not call the handler itself, so a click and
        // a key press obey the same rules.
        connect(action, &QAction::triggered, this, [this, id] { m_commands[id](); });
        if (traits & kDisabled)
            m_disabledWhileRunning.push_back(id);
        m_actions[id] = action;
        return action;
    };
    QMenuBar* bar = menuBar();

    QMenu* map = bar->addMenu(tr("地图(&M)"));
    add(map, tr("打开地图(&I)"), ID_MAP_OPEN, &CMainDlg::OnMapOpen, kWhileIdle | kForgetsCity);
    add(map, tr("导入TSPLIB(&T)"), ID_MAP_IMPORT_TSPLIB, &CMainDlg::OnMapImportTsplib, kWhileIdle | kForgetsCity);
    add(map, tr("导入坐标(&O)..."), ID_MAP_IMPORT_COORDINATES, &CMainDlg::OnMapImportCoordinates, kWhileIdle | kForgetsCity);
    add(map, tr("保存地图(&S)"), ID_MAP_SAVE, &CMainDlg::OnMapSave, kWhileIdle | kForgetsCity);
    add(map, tr("保存图片(&P)"), ID_MAP_SAVE_PICTURE, &CMainDlg::OnMapSavePicture);
    add(map, tr("录制动画(&A)..."), ID_MAP_RECORD, &CMainDlg::OnMapRecord)->setCheckable(true);
    add(map, tr("导出TSPLIB(&X)"), ID_MAP_EXPORT_TSPLIB, &CMainDlg::OnMapExportTsplib, kWhileIdle);
    add(map, tr("导出路线(&E)..."), ID_MAP_EXPORT_ROUTE, &CMainDlg::OnMapExportRoute, kWhileIdle);
    map->addSeparator();
    add(map, tr("随机生成(&R)"), ID_MAP_RANDOM, &CMainDlg::OnMapRandom, kWhileIdle);
    map->addSeparator();
    add(map, tr("删除当前城市坐标(&D)"), ID_MAP_DELETE_CITY, &CMainDlg::OnMapDeleteCity, kWhileIdle);
    add(map, tr("清空地图(&C)"), ID_MAP_CLEAR, &CMainDlg::OnMapClear, kWhileIdle);
    map->addSeparator();
    add(map, tr("退出(&Q)"), ID_APP_QUIT, &CMainDlg::OnAppQuit);

    QMenu* calc = bar->addMenu(tr("计算(&C)"));
    add(calc, tr("启动计算(&B)"), ID_CALC_START, &CMainDlg::OnCalcStart);
    add(calc, tr("终止计算(&E)"), ID_CALC_STOP, &CMainDlg::OnCalcStop);
    add(calc, tr("暂停计算(&P)"), ID_CALC_PAUSE, &CMainDlg::OnCalcPause)->setCheckable(true);
    add(calc, tr("单步(&T)"), ID_CALC_STEP, &CMainDlg::OnCalcStep);
    QMenu* speed = calc->addMenu(tr("速度(&V)"));
    // An action group is exclusive by default, so checking one speed unchecks the others.
    auto* speeds = new QActionGroup(speed);
    const std::pair<QString, int> paces[] = {{tr("全速(&F)"), ID_CALC_SPEED_FULL},
                                             {tr("每秒100代"), ID_CALC_SPEED_100},
                                             {tr("每秒10代"), ID_CALC_SPEED_10},
                                             {tr("每秒1代"), ID_CALC_SPEED_1}};
    for (const auto& [text, id] : paces) {
        QAction* action = speeds->addAction(text);
        action->setData(id);
        action->setCheckable(true);
        speed->addAction(action);
        // The plain form [this, id] would try to capture a structured binding, which C++ before
        // C++20 does not allow; id = id makes an ordinary copy. These actions bypass m_commands,
        // so the speed can be changed in the middle of a run.
        connect(action, &QAction::triggered, this, [this, id = id] { OnCalcSpeed(id); });
        m_actions[id] = action;
    }
    Action(ID_CALC_SPEED_FULL)->setChecked(true);
    calc->addSeparator();
    add(calc, tr("最近邻路径(&N)"), ID_CALC_NEAREST_NEIGHBOUR, &CMainDlg::OnCalcNearestNeighbour, kWhileIdle);
    add(calc, tr("贪心路径(&G)"), ID_CALC_GREEDY, &CMainDlg::OnCalcGreedy, kWhileIdle);
    add(calc, tr("空间填充曲线路径(&F)"), ID_CALC_SPACE_FILLING_CURVE, &CMainDlg::OnCalcSpaceFillingCurve, kWhileIdle);
    calc->addSeparator();
    add(calc, tr("2-opt优化(&O)"), ID_CALC_TWO_OPT, &CMainDlg::OnCalcTwoOpt, kWhileIdle);
    add(calc, tr("Or-opt优化(&R)"), ID_CALC_OR_OPT, &CMainDlg::OnCalcOrOpt, kWhileIdle);
    add(calc, tr("Lin-Kernighan优化(&K)"), ID_CALC_LIN_KERNIGHAN, &CMainDlg::OnCalcLinKernighan, kWhileIdle);
    add(calc, tr("迭代Lin-Kernighan(&I)"), ID_CALC_ITERATED_LIN_KERNIGHAN, &CMainDlg::OnCalcIteratedLinKernighan, kWhileIdle);

    QMenu* stat = bar->addMenu(tr("统计(&S)"));
    add(stat, tr("显示趋势图(&T)"), ID_STAT_TREND, &CMainDlg::OnStatTrend);
    add(stat, tr("下界(&L)"), ID_STAT_BOUND, &CMainDlg::OnStatBound);
    add(stat, tr("图片日志(&P)"), ID_STAT_PICTURE_LOG, &CMainDlg::OnStatPictureLog,
        // A run reads the settings at its start and writes them at its end.
        kDisabled)->setCheckable(true);

    QMenu* bg = bar->addMenu(tr("背景(&B)"));
    add(bg, tr("设定背景图像(&S)"), ID_BG_SET, &CMainDlg::OnBgSet, kForgetsCity);
    bg->addSeparator();
    add(bg, tr("显示背景图像(&V)"), ID_BG_SHOW, &CMainDlg::OnBgShow)->setCheckable(true);

    QMenu* help = bar->addMenu(tr("帮助(&H)"));
    add(help, tr("关于Tavrio(&A)"), ID_HELP_ABOUT, &CMainDlg::OnHelpAbout);
    // The reason a command is disabled shows as its tooltip.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        menu->setToolTipsVisible(true);
}

// Call this after anything that may change Computing(): a start, a stop or the end of a run. It
// works out the whole state anew, so an extra call changes nothing.
void CMainDlg::UpdateRunCommands()
{
    const bool running = Computing();
    const QString why = tr("计算进行中，此命令暂不可用。");
    // The same text serves as tooltip and status tip, and both are emptied again when the run
    // ends, so no command keeps an outdated reason.
    for (const int id : m_disabledWhileRunning) {
        if (QAction* action = Action(id)) {
            action->setEnabled(!running);
            action->setToolTip(running ? why : QString());
            action->setStatusTip(running ? why : QString());
        }
    }
    // A run's worker loads the settings as it sets up, so they are read
    // only while none runs; the command is disabled meanwhile anyway.
    if (!running)
        Action(ID_STAT_PICTURE_LOG)->setChecked(GlobalSettings().pictureLog);
}

// Null for an id that CreateMenu did not register. Many callers use the result without a test, so
// they may pass only registered ids and only after CreateMenu has run.
QAction* CMainDlg::Action(int commandId) const
{
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

// True during the solver's search as well as during a tour method, the iterated one included. The
// bound run is not counted, so it does not hold commands back by itself.
bool CMainDlg::Computing() const
{
    // A tour method's result belongs to the cities it started from.
    return m_solver.IsFrozen() || m_heuristicRun.Busy();
}

void CMainDlg::Repaint()
{
    // update() only schedules a paint, and several calls before the next one are merged, so
    // handlers may call this freely.
    m_pClientArea->update();
}

void CMainDlg::ShowError(const QString& text)
{
    prompts.messageBox(this, QMessageBox::Critical, tr("错误"), text, QMessageBox::Ok);
}

// ---- Close and exit ----

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // Accepting the event lets the window close. A failed stop ignores it, and the window stays
    // open with the search still in its care.
    if (OnClose())
        event->accept();
    else
        event->ignore();
}

// Ends everything that runs, then saves. It returns false when the search cannot be stopped;
// settings are then not saved and the timer and the recording go on, so closing can be tried
// again.
bool CMainDlg::OnClose()
{
    m_heuristicRun.Abandon();
    m_boundRun.Abandon();
    CWaitCursor wait;
    if (!m_solver.Stop()) {
        // The normal cursor has to be back before the message box opens, or the user would face a
        // wait cursor over its button.
        wait.Restore();
        ShowError(tr("停止计算失败!"));
        return false;
    }
    m_timer.stop();
    // Saved only after the stop, because a run writes the settings at its end and an earlier save
    // could miss that.
    m_solver.SaveSettings();
    // The timer has stopped by now, so no further frame can arrive while the film is being
    // finished.
    m_recording.End();
    return true;
}

void CMainDlg::OnAppQuit()
{
    // close() leads through closeEvent to OnClose, so quitting from the menu stops the search and
    // saves just as closing the window does.
    close();
}

void CMainDlg::OnHelpAbout()
{
    CAboutDlg about(m_hIcon, this);
    prompts.runModal(about);
}

// ---- Map view ----

QImage CMainDlg::RenderMapView(QSize size) const
{
    // A default QSize is -1 by -1 and therefore invalid; it stands for the current size of the
    // client area. The recording passes a size of its own.
    if (!size.isValid())
        size = m_pClientArea->size();
    const int width = size.width();
    const int height = size.height();
    // An empty area or a failed allocation gives a null image, which the caller has to test for,
    // as OnPaint does.
    if (width < 1 || height < 1)
        return QImage();
    QImage buffer(width, height, QImage::Format_RGB32);
    if (buffer.isNull())
        return buffer;
    {
        // The inner block ends the painter before the image is returned; a painter must not still
        // be active on an image that is handed out.
        QPainter painter(&buffer);
        const QImage* background = m_bShowBackground && !m_imgBackground.isNull() ? &m_imgBackground : nullptr;
        // Map and status text come from one snapshot, so the figures fit the tour that is drawn
        // even if the search moves on meanwhile.
        const SolverView view = ShownView();
        PaintMapView(painter, view, m_status.StatusText(view), width, height, background, m_editor.CurCity(), m_editor.HoverCity());
    }
    return buffer;
}

void CMainDlg::OnPaint(QWidget& clientArea)
{
    const QImage buffer = RenderMapView();
    if (!buffer.isNull())
        QPainter(&clientArea).drawImage(0, 0, buffer);
}

// ---- Map editing ----

void CMainDlg::OnLButtonDown(QPoint pos, Qt::KeyboardModifiers modifiers)
{
    // The Shift test is passed as a function, so the key state is queried only if Press asks for
    // it. The last argument is false during a run of either kind, while OnMouseMove looks only at
    // the tour-method run.
    if (m_editor.Press(pos, m_pClientArea->size(), [&] { return LeftShiftDown(modifiers); }, !Computing()))
        Repaint();
}

// The X server's answer wins when there is one. Without it, or when it is empty, the tracker fed
// by OnKeyDown and OnKeyUp decides, which needs the event's own modifiers to notice a release it
// has missed.
bool CMainDlg::LeftShiftDown(Qt::KeyboardModifiers modifiers)
{
    // The server knows the key also when it went down in another window.
    if (m_x11Keys)
        if (const std::optional<bool> down = m_x11Keys->IsDown(CLeftShiftTracker::kShiftL))
            return *down;
    return m_leftShift.IsDown(modifiers & Qt::ShiftModifier);
}

void CMainDlg::OnLButtonUp()
{
    m_editor.Release();
}

void CMainDlg::OnMouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (m_editor.Move(pos, m_pClientArea->size(), buttons & Qt::LeftButton, [&] { return LeftShiftDown(modifiers); },
                      !m_heuristicRun.Busy()))
        Repaint();
}

void CMainDlg::OnKeyDown(const QKeyEvent& event)
{
    // The tracker hears of the key before LeftShiftDown is asked, so its answer already includes
    // this event.
    m_leftShift.KeyPress(event.key() == Qt::Key_Shift, event.nativeVirtualKey());
    // The command runs through m_commands, which refuses it during a run; a direct call of
    // OnMapDeleteCity would skip that check.
    if (event.key() == Qt::Key_D && LeftShiftDown(event.modifiers()))
        m_commands.at(ID_MAP_DELETE_CITY)();
}

void CMainDlg::OnKeyUp(const QKeyEvent& event)
{
    m_leftShift.KeyRelease(event.key() == Qt::Key_Shift, event.nativeVirtualKey());
}

void CMainDlg::OnMapDeleteCity()
{
    m_editor.DeleteCurrent();
    Repaint();
}

void CMainDlg::OnMapClear()
{
    const auto answer = prompts.messageBox(this, QMessageBox::Question, tr("清空"),
                                           tr("是否删除所有城市坐标?"),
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

bool CMainDlg::OpenMapFile(const QString& path, QString* reason)
{
    // InitInstance calls this directly and not through the menu, so the refusal during a run and
    // the forgetting of the city are repeated here. After a refusal the reason is left untouched.
    if (Computing())
        return false;
    m_editor.Forget();
    const MapFileRead read = ReadMapFile(LocalPath(path));
    // ReplaceMap is reached only after a good read, so a malformed file leaves the present map in
    // place.
    const bool loaded = read && m_solver.ReplaceMap(read.map.cities, read.map.tour);
    if (!loaded && reason)
        *reason = MapFileProblemText(read.problem);
    // Beyond the largest random map the strip may need more than the first size.
    if (loaded && m_solver.CityCount() > kMaxCityCount)
        FitStatusStrip(CStatusWords::LongRunStatusText(m_solver.CityCount()));
    Repaint();
    return loaded;
}

void CMainDlg::OnMapOpen()
{
    FileDialogRequest request;
    request.filters = QStringList{MapFilter()};
    request.defaultSuffix = QStringLiteral("map");
    request.initialName = kMapInitialName;
    request.mustExist = true;
    const QString path = prompts.fileDialog(this, request);
    // An empty path means that the dialog was cancelled, here and in the other file commands.
    if (path.isEmpty())
        return;
    QString reason;
    if (!OpenMapFile(path, &reason))
        ShowError(tr("打开地图失败!") + QLatin1Char('\n') + reason);
}

// Shared by the commands that save a single file type. The caller must take an empty result as a
// cancelled dialog and write nothing.
QString CMainDlg::AskSavePath(const QString& filter, const QString& suffix, const QString& initialName)
{
    FileDialogRequest request;
    request.save = true;
    request.filters = QStringList{filter};
    request.defaultSuffix = suffix;
    request.initialName = initialName;
    return prompts.fileDialog(this, request);
}

void CMainDlg::OnMapSave()
{
    const QString path = AskSavePath(MapFilter(), QStringLiteral("map"), kMapInitialName);
    if (path.isEmpty())
        return;
    // Read after the dialog has closed, so the file holds the map as it stands when the user
    // confirms.
    const SolverView view = m_solver.View();
    const MapFileProblem problem = WriteMapFile(LocalPath(path), view.cities, view.bestTour);
    Repaint();
    // The user would otherwise close the window believing the map saved.
    if (problem.kind != MapFileProblem::Kind::None)
        ShowError(tr("保存地图失败!") + QLatin1Char('\n') + MapFileProblemText(problem));
}

void CMainDlg::OnMapSavePicture()
{
    // The picture is the view at the moment of the command, before the
    // dialog covers it or a running search moves on.
    if (m_solver.CityCount() < 1)
        return;
    const QSize size = m_pClientArea->size();
    if (size.width() < 1 || size.height() < 1)
        return;
    // The snapshot and its status text are taken together before the dialog opens, and both go
    // into the picture later, however long the user takes to choose a name.
    const SolverView view = m_solver.View();
    const std::string status = m_status.StatusText(view);
    const QImage* background = m_bShowBackground && !m_imgBackground.isNull() ? &m_imgBackground : nullptr;
    // The copy shares its pixels with the original until one of them changes, so it costs little,
    // and it keeps the old picture if another background is loaded while the dialog is open. After
    // the dialog the pointer above serves only as a flag for whether there was a background.
    const QImage shownBackground = background ? *background : QImage();
    FileDialogRequest request;
    request.save = true;
    request.filters = QStringList{QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"), QStringLiteral("PDF (*.pdf)")};
    request.defaultSuffix = QStringLiteral("png");
    QString path = prompts.fileDialog(this, request);
    if (path.isEmpty())
        return;
    // The name decides the format if it can; the chosen filter counts only when it does not.
    std::optional<PictureFormat> format = PictureFormatOf(LocalPath(path));
    if (!format) {
        // Both tables must keep the order of request.filters above: PNG, SVG, PDF.
        static const PictureFormat kByFilter[] = {PictureFormat::Png, PictureFormat::Svg, PictureFormat::Pdf};
        static const char* const kSuffix[] = {".png", ".svg", ".pdf"};
        // The filter index counts from 1, and the clamp keeps other values inside the tables: 2
        // gives k = 1, so the name "map" is saved as SVG under "map.svg", while 0 is treated like
        // 1.
        const int k = std::clamp(request.filterIndex, 1, 3) - 1;
        format = kByFilter[k];
        path += QLatin1String(kSuffix[k]);
    }
    const QByteArray bytes = MapPictureBytes(*format, view, status, size.width(), size.height(),
                                             background ? &shownBackground : nullptr, m_editor.CurCity(), m_editor.HoverCity());
    std::string reason;
    if (!SavePictureBytes(LocalPath(path), bytes, reason))
        ShowError(tr("保存图片失败!") + QLatin1Char('\n') + QString::fromLocal8Bit(reason.c_str()));
}

void CMainDlg::OnMapRecord()
{
    // The check mark follows the recording, whatever the click did to it.
    if (m_recording.IsOpen()) {
        // The same command starts and ends a film, so with one open the click means the end and no
        // dialog is shown.
        m_recording.End();
        return;
    }
    // Qt has already switched the mark on when the handler runs. It is cleared first, so a
    // cancelled dialog or a recording that fails to begin leaves no mark behind.
    Action(ID_MAP_RECORD)->setChecked(false);
    FileDialogRequest request;
    request.save = true;
    request.filters = CMapRecording::Filters();
    const QString path = prompts.fileDialog(this, request);
    if (path.isEmpty())
        return;
    // The frame size is fixed here from the present client area, and the timer's interval tells
    // the recording how far apart its frames are.
    if (m_recording.Begin(CMapRecording::FilmPath(path, request.filterIndex), m_pClientArea->size(),
                          m_timer.interval()))
        Action(ID_MAP_RECORD)->setChecked(true);
}

void CMainDlg::OnMapImportTsplib()
{
    FileDialogRequest request;
    request.filters = QStringList{QStringLiteral("TSPLIB (*.tsp *.tour)"), tr("所有文件 (*)")};
    request.mustExist = true;
    request.multiple = true;
    const QString first = prompts.fileDialog(this, request);
    if (first.isEmpty())
        return;
    std::vector<std::string> paths;
    // A dialog may return just the one path and leave the list empty; the single path then stands
    // for the whole selection.
    for (const QString& path : request.selected.isEmpty() ? QStringList{first} : request.selected)
        paths.push_back(LocalPath(path));
    std::string tspPath, tourPath;
    TsplibError error;
    TsplibImport imported;
    // The selection is split into one instance and an optional tour before anything is read.
    // Either step fills error when it fails, so one message covers both.
    if (!SplitTsplibSelection(paths, tspPath, tourPath, error) || !ImportTsplib(tspPath, tourPath, imported, error)) {
        ShowError(TsplibErrorWords(error));
        return;
    }
    if (!m_solver.ReplaceMap(imported.instance.cities, imported.tour)) {
        ShowError(tr("无法导入TSPLIB实例"));
        return;
    }
    // Moved only after ReplaceMap has accepted the cities, so a refused import leaves the record
    // of the earlier one in place.
    m_tsplib = std::move(imported.instance);
    // Each of the two imports drops the other's record, so after an import only the one that
    // matches the new map is set.
    m_coordinates.reset();
    const SolverView view = m_solver.View();
    // The gap is widest right after the import: the run only shortens it.
    FitStatusStrip(m_status.WidestStatusText(view));
    Repaint();
}

// Widens the window when the status text needs more room than the client area has. It never
// narrows it, and it leaves maximized and full-screen windows alone.
void CMainDlg::FitStatusStrip(const std::string& statusText)
{
    const int extra = StatusStripWidth(statusText) - m_pClientArea->width();
    const QScreen* screen = this->screen();
    if (extra <= 0 || !screen || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    // The frame is widened by the missing pixels within the part of the screen that is free for
    // windows. If there is no room left to grow, the rectangle comes back unchanged and nothing is
    // done.
    const QRect widened = WidenWithin(frame, extra, screen->availableGeometry());
    if (widened == frame)
        return;
    move(widened.topLeft());
    // move() takes the corner of the frame but resize() the size inside it, so only the difference
    // is added: a window 800 wide in a frame of 808 that is widened to 908 becomes 900.
    resize(width() + widened.width() - frame.width(), height());
}

void CMainDlg::OnMapExportTsplib()
{
    const QString path = AskSavePath(QStringLiteral("TSPLIB (*.tsp)"), QStringLiteral("tsp"));
    if (path.isEmpty())
        return;
    const SolverView view = m_solver.View();
    TsplibError error;
    // Without an earlier TSPLIB import a null pointer goes in, and the cities of the snapshot are
    // exported by themselves.
    if (!ExportTsplib(TsplibPrefixFromPath(LocalPath(path)), m_tsplib ? &*m_tsplib : nullptr, view.cities,
                      view.bestTour, error))
        ShowError(TsplibErrorWords(error));
}

void CMainDlg::OnMapImportCoordinates()
{
    FileDialogRequest request;
    request.filters = QStringList{tr("坐标文件 (*.csv *.tsv *.txt)"), tr("所有文件 (*)")};
    request.mustExist = true;
    const QString path = prompts.fileDialog(this, request);
    if (path.isEmpty())
        return;
    CoordinateSet places;
    CoordinateFileProblem problem;
    std::vector<int32_t> order;
    // The first tour visits the places in file order: three places give 0, 1, 2. After a failed
    // read the order stays empty, which the test below takes as a refusal.
    if (ReadCoordinateFile(LocalPath(path), places, problem))
        for (std::size_t i = 0; i < places.cities.size(); ++i)
            order.push_back(static_cast<int32_t>(i));
    // A refused file leaves the map as it was.
    if (order.empty() || !m_solver.ReplaceMap(places.cities, order)) {
        ShowError(tr("打开地图失败!") + QLatin1Char('\n') + CoordinateProblemWords(problem));
        return;
    }
    // Kept for OnMapExportRoute, which passes the imported places along with the tour. The move
    // comes after ReplaceMap has read the cities.
    m_coordinates = std::move(places);
    m_tsplib.reset();
    const SolverView view = m_solver.View();
    FitStatusStrip(m_status.WidestStatusText(view));
    Repaint();
}

void CMainDlg::OnMapExportRoute()
{
    if (m_solver.CityCount() < 1)
        return;
    // Taken before the dialog opens, so the exported route is the one on the map when the command
    // was given.
    const SolverView view = m_solver.View();
    const QString path = AskSavePath(tr("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    std::string reason;
    if (!ExportRoute(LocalPath(path), m_coordinates ? &*m_coordinates : nullptr, view.cities, view.bestTour, reason))
        ShowError(tr("导出路线失败!") + QLatin1Char('\n') + QString::fromLocal8Bit(reason.c_str()));
}

void CMainDlg::OnMapRandom()
{
    CRandCreateDlg dialog(this);
    // The warning box belongs to the dialog and not to the main window, so it appears above the
    // dialog that caused it.
    dialog.showWarning = [this, &dialog](const QString& text) {
        prompts.messageBox(&dialog, QMessageBox::Warning, QStringLiteral("Tavrio"), text, QMessageBox::Ok);
    };
    if (prompts.runModal(dialog) != QDialog::Accepted)
        return;
    {
        CWaitCursor wait;
        // The generator was seeded from the clock in OnInitDialog, so each start of the program
        // draws other maps.
        GenerateRandomMap(m_solver, dialog.m_nCityCount, ThreadRandom());
    }
    Repaint();
}

// ---- Computation ----

void CMainDlg::OnCalcStart()
{
    // The search would start from the tour the method is about to replace.
    if (m_heuristicRun.Busy())
        return;
    CWaitCursor wait;
    if (m_solver.Start()) {
        m_timer.start();
        // Set back so that the first tick of this run fits the strip again, whatever length an
        // earlier run had reached.
        m_fittedStatusLength = 0;
        UpdateRunCommands();
        m_dlgTrend.show();
    } else {
        wait.Restore();
        // Needed after a failure too: a worker that was merely late in starting may still be
        // running, and the commands must then stay disabled.
        UpdateRunCommands();
        QString text = tr("启动计算失败!");
        if (m_solver.CityCount() < 2)
            text += QLatin1Char('\n') + tr("至少需要两个城市。");
        ShowError(text);
    }
}

void CMainDlg::OnCalcStop()
{
    CWaitCursor wait;
    // An iterated search is no search of the solver. Its callbacks stop the timer, reset the
    // title, install the tour and refresh the commands, so nothing is left to do here.
    if (m_heuristicRun.Iterating()) {
        // Hands its best tour to InstallTour before it returns.
        m_heuristicRun.Stop();
        return;
    }
    if (m_solver.Stop()) {
        m_timer.stop();
        UpdateRunCommands();
        setWindowTitle(CStatusWords::StoppedTitle());
        Repaint();
        m_dlgTrend.update();
    } else {
        wait.Restore();
        ShowError(tr("停止计算失败!"));
    }
}

void CMainDlg::OnTimer()
{
    // The exchange reads and clears the flag in one step, so each pause is told once. It is
    // cleared before the message box opens, whose event loop lets further ticks arrive. The
    // acquire pairs with the release in onPaused.
    if (m_pictureLogPaused.exchange(false, std::memory_order_acquire))
        prompts.messageBox(this, QMessageBox::Warning, QStringLiteral("Tavrio"),
                           tr("磁盘空间不足，图片日志已暂停。"), QMessageBox::Ok);
    // The countdown and the length grow during a long run; the strip keeps
    // showing the whole text.
    const std::string status = m_status.StatusText(m_solver.View());
    // The strip is fitted only when the text outgrows the longest one so far: with lengths of 80,
    // 82 and 81 the first two are fitted and the third is passed over. This spares the measuring
    // on most ticks and keeps the window from jumping.
    if (status.size() > m_fittedStatusLength) {
        m_fittedStatusLength = status.size();
        FitStatusStrip(status);
    }
    Repaint();
    m_dlgTrend.update();
    setWindowTitle(RunTitle());
    // Repaint has only scheduled a paint by now, but the recording does not depend on it: its
    // pictures come from RenderMapView through the callback given in the constructor.
    m_recording.Frame();
}

QString CMainDlg::RunTitle() const
{
    // The iterated search has its own count and clock and ignores the solver's pause, so it is
    // dealt with before the solver's title is made.
    if (m_heuristicRun.Iterating())
        return CStatusWords::IteratedTitle(m_heuristicRun.KicksMade(), m_heuristicRun.ElapsedMs());
    const QString title = CStatusWords::TitleText(m_solver.View());
    return m_solver.runControl.IsPaused() ? CStatusWords::PausedTitle(title) : title;
}

void CMainDlg::OnCalcPause()
{
    // Qt switches the check mark before it triggers the command, so isChecked() already gives the
    // state the user wants.
    m_solver.runControl.SetPaused(Action(ID_CALC_PAUSE)->isChecked());
    // An inactive timer means that no run is on display, and the title then stays as it is.
    if (m_timer.isActive())
        setWindowTitle(RunTitle());
}

void CMainDlg::OnCalcStep()
{
    // A step kept for no search would hold the next run a generation late.
    if (m_heuristicRun.Busy())
        return;
    // Without a search, a step starts one that holds after its first generation.
    Action(ID_CALC_PAUSE)->setChecked(true);
    // A tour method has been ruled out above, so a run here is the solver's own, and one more
    // generation is let through.
    if (Computing()) {
        m_solver.runControl.Step();
        if (m_timer.isActive())
            setWindowTitle(RunTitle());
    } else {
        // The pause is set before the start. The other way round, the worker could pass several
        // generations before it met the pause.
        m_solver.runControl.SetPaused(true);
        OnCalcStart();
        // A step that could not start leaves nothing paused. A worker that
        // was only late for the start's wait still runs: it holds after its
        // first generation, as the step asked.
        if (!m_timer.isActive() && (!m_solver.IsBusy() || m_solver.CityCount() < 2)) {
            m_solver.runControl.SetPaused(false);
            Action(ID_CALC_PAUSE)->setChecked(false);
        }
    }
}

void CMainDlg::OnCalcSpeed(int commandId)
{
    // The pause per generation is 1000 divided by the rate, so 100 a second gives 10 ms, and 0
    // means no pause. at() throws for an unknown id, so a speed added in CreateMenu needs an entry
    // here as well.
    const std::map<int, int> milliseconds = {
        {ID_CALC_SPEED_FULL, 0}, {ID_CALC_SPEED_100, 10}, {ID_CALC_SPEED_10, 100}, {ID_CALC_SPEED_1, 1000}};
    m_solver.runControl.SetInterval(std::chrono::milliseconds(milliseconds.at(commandId)));
    Action(commandId)->setChecked(true);
}

void CMainDlg::OnStatTrend()
{
    m_dlgTrend.show();
}

void CMainDlg::OnStatPictureLog()
{
    // This command lacks kRefused, so the test here is what keeps the settings untouched while a
    // run uses them. UpdateRunCommands then sets the mark from the stored setting.
    if (!Computing()) {
        GlobalSettings().pictureLog = Action(ID_STAT_PICTURE_LOG)->isChecked();
        m_solver.SaveSettings();
    }
    UpdateRunCommands();
}

// ---- Background ----

void CMainDlg::OnBgSet()
{
    FileDialogRequest request;
    request.filters = BackgroundFilters(QImageReader::supportedImageFormats());
    request.mustExist = true;
    // The dialog opens with the filter used last, and the choice is kept below even when the
    // dialog is cancelled.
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
    // The member decides and the mark follows it. They agree from the start because OnInitDialog
    // sets the mark from the same member.
    m_bShowBackground = !m_bShowBackground;
    Action(ID_BG_SHOW)->setChecked(m_bShowBackground);
    Repaint();
}
