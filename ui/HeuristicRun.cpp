#include "HeuristicRun.h"

#include "LinKernighan.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Up to this long the run shows only the busy cursor.
constexpr int kQuietMs = 500;

}  // namespace

CHeuristicRun::CHeuristicRun(QWidget* window) : QObject(window), m_window(window)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &CHeuristicRun::Poll);
}

CHeuristicRun::~CHeuristicRun()
{
    Abandon();
}

bool CHeuristicRun::Start(TourMethod method, std::vector<CityPos> cities, std::vector<int32_t> tour, int startCity)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_tour = std::move(tour);
    m_iterated = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    Launch([this, method, startCity] {
        HeuristicControl control;
        control.cancel = &m_cancel;
        control.progress = [this](double share) { m_permille = static_cast<int>(share * 1000.0); };
        return RunTourMethod(method, m_cities, startCity, m_tour, control);
    });
    return true;
}

bool CHeuristicRun::StartIterated(std::vector<CityPos> cities, std::vector<int32_t> tour, uint32_t seed)
{
    if (Busy())
        return false;
    m_cities = std::move(cities);
    m_tour = std::move(tour);
    m_iterated = true;
    m_kicks = 0;
    {
        const std::lock_guard<std::mutex> lock(m_bestLock);
        m_best.clear();
    }
    Launch([this, seed] {
        IteratedLinKernighanOptions options;
        options.seed = seed;
        options.kicksMade = &m_kicks;
        options.onBetter = [this](const std::vector<int32_t>& best, double length) {
            const std::lock_guard<std::mutex> lock(m_bestLock);
            m_best = best;
            m_bestLength = length;
        };
        HeuristicControl control;
        control.cancel = &m_cancel;
        IteratedLinKernighan(m_cities, m_tour, options, control);
        // Stopping is its normal end: the tour is the best found either way.
        return true;
    });
    return true;
}

void CHeuristicRun::Launch(std::function<bool()> work)
{
    m_cancel = false;
    m_permille = 0;
    m_done = false;
    m_finished = false;
    m_drop = false;
    m_clock.start();
    ++m_run;
    m_worker = std::thread([this, work = std::move(work)] {
        m_done = work();
        // The poll sees this; Qt's event queue is not used from here.
        m_finished.store(true, std::memory_order_release);
    });
    m_poll.start();
}

bool CHeuristicRun::BestSoFar(std::vector<int32_t>& tour, double& length) const
{
    if (!Iterating())
        return false;
    const std::lock_guard<std::mutex> lock(m_bestLock);
    if (m_best.empty())
        return false;
    tour = m_best;
    length = m_bestLength;
    return true;
}

void CHeuristicRun::Poll()
{
    if (m_finished.load(std::memory_order_acquire)) {
        Finish(m_run);
        return;
    }
    // The iterated search runs until stopped: no progress to show.
    if (m_iterated)
        return;
    if (!m_progress && m_clock.elapsed() >= kQuietMs) {
        m_progress = new QProgressDialog(tr("正在计算路径..."), tr("取消"), 0, 1000, m_window);
        m_progress->setWindowTitle(QStringLiteral("Tavrio"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        connect(m_progress, &QProgressDialog::canceled, this, &CHeuristicRun::Cancel);
        m_progress->show();
    }
    if (m_progress) {
        if (m_progress->wasCanceled())
            Cancel();
        m_progress->setValue(m_permille.load());
    }
}

void CHeuristicRun::Cancel()
{
    m_drop = true;
    m_cancel = true;
}

void CHeuristicRun::Stop()
{
    if (!Iterating())
        return;
    m_cancel = true;
    Finish(m_run);
}

void CHeuristicRun::Finish(unsigned run)
{
    if (!Busy() || run != m_run)
        return;
    m_worker.join();
    m_poll.stop();
    if (m_progress && m_progress->wasCanceled())
        Cancel();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    if (!m_iterated)
        QApplication::restoreOverrideCursor();
    std::vector<int32_t> tour;
    tour.swap(m_tour);
    m_cities.clear();
    {
        const std::lock_guard<std::mutex> lock(m_bestLock);
        m_best.clear();
    }
    // A cancel that came after the worker's last look still drops the result.
    if (m_done && !m_drop && onResult)
        onResult(tour);
    if (onFinished)
        onFinished();
}

void CHeuristicRun::Abandon()
{
    if (!Busy())
        return;
    m_drop = true;
    m_cancel = true;
    m_worker.join();
    m_poll.stop();
    delete m_progress;
    if (!m_iterated)
        QApplication::restoreOverrideCursor();
    m_tour.clear();
    m_cities.clear();
}
