#pragma once
#include <cstddef>
#include <string>

// Reads the whole file at `path` into `text`. False, with `text` untouched,
// when it cannot be opened, a read fails part-way (a directory, an I/O
// error), or it holds more than `maxBytes` (a device such as /dev/zero
// never ends). Never throws for such files.
bool ReadFileText(const std::string& path, std::string& text, std::size_t maxBytes);

// The same for a descriptor already open (standard input), read to its end
// and left open. errno is 0 after a refusal for size.
bool ReadDescriptorText(int fd, std::string& text, std::size_t maxBytes);
