#pragma once
#include <functional>
#include <memory>
#include <string>

class CTourSolver;
struct SolverView;

// What a batch run draws with: snapshots of the picture log, a film, a
// picture of the end. The batch mode itself knows no Qt; the program
// hands it this where Qt is at hand, and a run that draws nothing never
// needs it (nor loads Qt's libraries).
class CBatchDrawing {
public:
    virtual ~CBatchDrawing() = default;
    // Starts the film of `solver`'s run at `path`, a frame every `every`
    // generations; `onFailure` is told on the worker when a frame cannot be
    // written. False, with `problem`, when the file cannot be begun.
    virtual bool BeginFilm(const std::string& path, long long every, CTourSolver& solver,
                           std::function<void()> onFailure, std::string& problem) = 0;
    // What went wrong with the film, for `onFailure`'s message.
    virtual std::string FilmProblem() const = 0;
    // Ends the film once the run has ended; false when it could not be
    // written whole. True when there is none.
    virtual bool FinishFilm(CTourSolver& solver) = 0;
    // Just before the run: fonts for what is drawn, and the picture log's
    // snapshots when `pictureLog`.
    virtual void Prepare(int& argc, char** argv, CTourSolver& solver, bool pictureLog) = 0;
    // The view as the snapshots draw it, with `statusLine` in its strip,
    // saved as a picture of the kind its name asks for.
    virtual bool SavePicture(const std::string& path, const SolverView& view, const std::string& statusLine,
                             std::string& reason) = 0;
};

using BatchDrawingMaker = std::unique_ptr<CBatchDrawing> (*)();
