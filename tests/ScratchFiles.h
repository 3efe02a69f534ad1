#pragma once
// A per-process scratch folder for tests that read and write real files.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace scratch {

inline std::filesystem::path Dir(const std::string& tag)
{
    auto dir = std::filesystem::temp_directory_path() / ("tavrio-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes `text` as the file `name` in the folder and returns its path.
inline std::string WriteText(const std::filesystem::path& dir, const std::string& name, const std::string& text)
{
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

}  // namespace scratch
