#pragma once

// Runs one search without a window, as the start command would:
//   tavrio --batch (--map FILE | --random N) [--seed S] [--generations G]
//          [--seconds T] [--out FILE] [--record FILE] [--progress] ...
// (BatchUsage in BatchOptions.h lists every option). Returns the process
// exit status (2 for bad arguments or input). The options are read before
// Qt starts; a run that draws (snapshots, a film, a picture file) then
// makes a QGuiApplication of `argc` and `argv` on the "offscreen"
// platform, which needs no display.
int RunBatch(int& argc, char** argv);
