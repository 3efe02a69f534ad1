#pragma once
// The batch mode's command line: what it asks for, read without Qt so that
// --help, --version and every usage error work without a display.
#include "TourMethods.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    std::string mapPath;  // "-" reads standard input
    long long randomCount = -1;
    std::optional<uint32_t> seed;
    long long generations = 0;
    // --generations 0: the run stops once it has started.
    bool stopAfterStart = false;
    std::optional<TourMethod> init;
    std::vector<TourMethod> improve;
    double seconds = 0.0;
    std::optional<std::string> outPath;  // "-" is standard output
    std::optional<std::string> tourPath;
    std::optional<std::string> tsplibPrefix;
    std::optional<std::string> recordPath;
    std::optional<std::string> routePath;
    std::optional<std::string> picturePath;
    long long recordEvery = 0;
    bool progress = false;
    bool json = false;
    // The iterated Lin–Kernighan search after the polish: kicks (-1: no
    // limit) and seconds (0: no limit); it runs when either is given.
    long long iterateKicks = -1;
    double iterateSeconds = 0.0;
    bool bound = false;
    int threads = 0;  // one per core
    std::optional<bool> pictureLog;  // unset: as "setting.cfg" says
};

// One option: its name, the name of its value (none for a flag), its lines
// in --help, and how it sets the options (an empty string, or why the value
// is refused). A new option is one more row of BatchOptionTable().
struct BatchOption {
    const char* name;
    const char* value;
    std::string help;
    std::string (*apply)(BatchOptions& options, const std::string& value);
};
const std::vector<BatchOption>& BatchOptionTable();

enum class BatchCommand { Run, Help, Version, Refused };

// Reads argv[1..]: "--opt value" and "--opt=value"; "--" ends the options
// and an operand after it is the map file. `error` is set for Refused.
BatchCommand ParseBatchArguments(int argc, char** argv, BatchOptions& options, std::string& error);

std::string BatchUsage();
std::string VersionText();
