#pragma once
#include <string>

// The six tuning values of the search, held once for the whole process.
struct SolverSettings {
    int seedCount = 12;
    int childCount = 36;
    int maxTransfer = 10;
    int catastropheInit = 800;
    double catastropheFactor = 3.6;
    bool pictureLog = true;
};

// The process-wide values. Changed only by LoadSettings (and by tests).
SolverSettings& GlobalSettings();

// Largest population the loop will allocate: seedCount x (childCount + 1).
constexpr long long kMaxPopulation = 1000000;

// Applies the entries of a "setting.cfg" text (GBK, or UTF-8 from an editor)
// to `settings`. Values the search cannot work with keep their previous value.
void ParseSettingsText(const std::string& text, SolverSettings& settings);

// The canonical six lines in GBK, "\n" line ends.
std::string FormatSettingsText(const SolverSettings& settings);

// Reads the file at `path` into `settings`; silent when it cannot be read.
void LoadSettingsFile(const std::string& path, SolverSettings& settings);
// Replaces the file at `path` atomically; silent on failure. Returns success.
bool SaveSettingsFile(const std::string& path, const SolverSettings& settings);
