#pragma once
#include "AnimationWriter.h"
#include "TourSolver.h"

#include <cstdint>
#include <functional>

// Films a run without a window: every `every` generations (and once the run
// is set up) a frame of the map as the picture log draws it (the snapshot
// size, no background picture, no marks), painted and encoded on the worker
// thread. After a failed frame the recording stops and `onFailure` is called
// once, on that thread; the run goes on.
class CRunRecorder {
public:
    CRunRecorder(CAnimationWriter& writer, int64_t every, std::function<void()> onFailure);

    // Sets the solver's generation hook.
    void Install(CTourSolver& solver);
    // Once the worker has ended: adds the final state when the last frame
    // shows an earlier generation, then finishes the file. False when the
    // recording failed at any point.
    bool Finish(CTourSolver& solver);

    // The picture of one frame; needs a QGuiApplication (fonts).
    static QImage PaintFrame(CTourSolver& solver);

private:
    void OnGeneration(CTourSolver& solver, int64_t completed);
    void Add(CTourSolver& solver);

    CAnimationWriter& m_writer;
    int64_t m_every;
    std::function<void()> m_onFailure;
    int64_t m_lastRecorded = -1;
    int64_t m_lastCompleted = -1;
    bool m_failed = false;
};
