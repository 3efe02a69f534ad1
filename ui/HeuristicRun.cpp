#include "HeuristicRun.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Up to this long the run shows only the busy cursor.
constexpr int kQuietMs = 500;

}  // namespace

CHeuristicRun::CHeuristicRun(QWidget* window) : QObject(window), m_window(window)
{
    m_poll.setInterval(100);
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
    m_cancel = false;
    m_permille = 0;
    m_done = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_clock.start();
    m_poll.start();
    m_worker = std::thread([this, method, startCity] {
        HeuristicControl control;
        control.cancel = &m_cancel;
        control.progress = [this](double share) { m_permille = static_cast<int>(share * 1000.0); };
        m_done = RunTourMethod(method, m_cities, startCity, m_tour, control);
        QMetaObject::invokeMethod(this, [this] { Finish(); }, Qt::QueuedConnection);
    });
    return true;
}

void CHeuristicRun::Poll()
{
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
    m_cancel = true;
}

void CHeuristicRun::Finish()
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
    std::vector<int32_t> tour;
    tour.swap(m_tour);
    m_cities.clear();
    // A cancel that came after the worker's last look still drops the result.
    if (m_done && !m_cancel && onResult)
        onResult(tour);
    if (onFinished)
        onFinished();
}

void CHeuristicRun::Abandon()
{
    if (!Busy())
        return;
    m_cancel = true;
    m_worker.join();
    m_poll.stop();
    delete m_progress;
    QApplication::restoreOverrideCursor();
    m_tour.clear();
    m_cities.clear();
}
