#pragma once
#include "BatchDrawing.h"

// Runs one search without a window, as the start command would:
//   tavrio --batch (--map FILE | --random N) [--seed S] [--generations G]
//          [--seconds T] [--out FILE] [--record FILE] [--progress] ...
// (BatchUsage in BatchOptions.h lists every option). Returns the process
// exit status (2 for bad arguments or input). A run that draws (snapshots,
// a film, a picture file) draws through what `makeDrawing` makes; without
// one (null) such a run returns kBatchNeedsDrawing at once, having read
// nothing but its options and "setting.cfg", so that the program can hand
// the same arguments on to where drawing is at hand.
int RunBatch(int& argc, char** argv, BatchDrawingMaker makeDrawing);

inline constexpr int kBatchNeedsDrawing = -1;
