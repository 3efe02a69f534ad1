/*
 * Feeds an animation writer with map frames while a solver runs, driven by the solver's generation
 * hook. OnGeneration notes each completed generation and sends those divisible by m_every through
 * PaintFrame to the writer; Finish then adds the closing state if it is still lacking. m_failed
 * latches on the first failure, which stops further frames and limits onFailure to one call.
 */
#include "RunRecorder.h"

#include "Render.h"

#include <QGuiApplication>

#include <utility>

CRunRecorder::CRunRecorder(CAnimationWriter& writer, int64_t every, std::function<void()> onFailure)
    : m_writer(writer), m_every(every < 1 ? 1 : every), m_onFailure(std::move(onFailure))
{
}

void CRunRecorder::Install(CTourSolver& solver)
{
    // The hook holds `this`, so the recorder must stay alive until Finish clears it.
    solver.generationHook = [this](CTourSolver& s, int64_t completed) { OnGeneration(s, completed); };
}

QImage CRunRecorder::PaintFrame(CTourSolver& solver)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return QImage();
    QImage frame(kSnapshotWidth, kSnapshotHeight, QImage::Format_RGB32);
    if (frame.isNull())
        return frame;
    QPainter painter(&frame);
    PaintMapView(painter, solver.View(), solver.FormatStatusLine(), kSnapshotWidth, kSnapshotHeight, nullptr, -1, -1);
    return frame;
}

void CRunRecorder::OnGeneration(CTourSolver& solver, int64_t completed)
{
    m_lastCompleted = completed;
    // With m_every = 10 and a run that ends after 25, the last recorded is 20, so Finish adds one
    // more frame.
    if (completed % m_every == 0) {
        m_lastRecorded = completed;
        Add(solver);
    }
}

void CRunRecorder::Add(CTourSolver& solver)
{
    if (m_failed)
        return;
    if (!m_writer.AddFrame(PaintFrame(solver))) {
        m_failed = true;
        if (m_onFailure)
            m_onFailure();
    }
}

bool CRunRecorder::Finish(CTourSolver& solver)
{
    solver.generationHook = nullptr;
    // A run stopped as it started has completed no generation: its one
    // frame is the start.
    if (m_lastRecorded < 0 || m_lastRecorded != m_lastCompleted)
        Add(solver);
    if (!m_failed && !m_writer.Finish()) {
        m_failed = true;
        if (m_onFailure)
            m_onFailure();
    }
    return !m_failed;
}
