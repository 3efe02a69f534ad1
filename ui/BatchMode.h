#pragma once
#include <functional>
#include <string>

class CTourSolver;

// Runs one search without a window, as the start command would:
//   tavrio --batch (--map FILE | --random N) [--seed S] [--generations G]
//          [--seconds T] [--out FILE] [--record FILE] [--progress]
// Returns the process exit status (2 for bad arguments or input).
// `prepareDrawing` is called with the solver before the run starts, and
// whether the run draws (a film or a picture file), so the application can
// provide what drawing needs and install the snapshot hook when the setting
// is on.
int RunBatch(int argc, char** argv, const std::function<void(CTourSolver&, bool drawing)>& prepareDrawing);

std::string BatchUsage();
