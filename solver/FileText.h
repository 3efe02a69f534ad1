#pragma once
#include <string>

// Reads the whole file at `path` into `text`. False, with `text` untouched,
// when it cannot be opened or a read fails part-way (a directory, an I/O
// error); never throws for such files.
bool ReadFileText(const std::string& path, std::string& text);
