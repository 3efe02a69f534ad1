#pragma once
#include "BatchDrawing.h"

#include <memory>

// The batch mode's drawing on Qt Gui's "offscreen" platform: the picture
// log, films and pictures as the window draws them.
std::unique_ptr<CBatchDrawing> MakeQtBatchDrawing();
