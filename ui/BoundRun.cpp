#include "BoundRun.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Up to this long the run shows only the busy cursor.
constexpr int kQuietMs = 500;

}  // namespace

CBoundRun::CBoundRun(QWidget* window) : QObject(window), m_window(window)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &CBoundRun::Poll);
}

CBoundRun::~CBoundRun()
{
    Abandon();
}

bool CBoundRun::Start(std::vector<CityPos> cities, std::optional<TsplibInstance> instance)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_instance = std::move(instance);
    m_cancel = false;
    m_permille = 0;
    m_done = false;
    m_finished = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_clock.start();
    m_poll.start();
    m_worker = std::thread([this] {
        HeuristicControl control;
        control.cancel = &m_cancel;
        control.progress = [this](double share) { m_permille = static_cast<int>(share * 1000.0); };
        m_done = ComputeMapBound(m_cities, m_instance ? &*m_instance : nullptr, m_bound, control) ==
                 MapBoundOutcome::Done;
        // The window's poll sees this; Qt's event queue is not used from here.
        m_finished.store(true, std::memory_order_release);
    });
    return true;
}

void CBoundRun::Poll()
{
    if (m_finished.load(std::memory_order_acquire)) {
        Finish();
        return;
    }
    if (!m_progress && m_clock.elapsed() >= kQuietMs) {
        m_progress = new QProgressDialog(tr("正在计算下界..."), tr("取消"), 0, 1000, m_window);
        m_progress->setWindowTitle(QStringLiteral("Tavrio"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(m_progress, &QProgressDialog::canceled, this, &CBoundRun::Cancel);
        m_progress->show();
    }
    if (m_progress) {
        if (m_progress->wasCanceled())
            Cancel();
        m_progress->setValue(m_permille.load());
    }
}

void CBoundRun::Cancel()
{
    m_cancel = true;
}

void CBoundRun::Finish()
{
    if (!Busy())
        return;
    m_worker.join();
    m_poll.stop();
    if (m_progress && m_progress->wasCanceled())
        Cancel();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    QApplication::restoreOverrideCursor();
    MapBound bound = std::move(m_bound);
    m_bound = MapBound{};
    m_cities.clear();
    m_instance.reset();
    // A cancel that came after the worker's last look still drops the result.
    if (m_done && !m_cancel && onResult)
        onResult(bound);
}

void CBoundRun::Abandon()
{
    if (!Busy())
        return;
    m_cancel = true;
    m_worker.join();
    m_poll.stop();
    delete m_progress;
    QApplication::restoreOverrideCursor();
    m_bound = MapBound{};
    m_cities.clear();
    m_instance.reset();
}
