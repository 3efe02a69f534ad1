#pragma once
// The batch mode's result, as text lines or as JSON.
#include "TourSolver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TsplibInstance;

// A JSON object whose members keep the order they were added in. Numbers
// that are not finite become null.
class JsonObject {
public:
    JsonObject& Add(const std::string& name, int64_t value);
    JsonObject& Add(const std::string& name, double value);
    JsonObject& Add(const std::string& name, const std::string& value);
    JsonObject& Add(const std::string& name, bool value);
    JsonObject& Add(const std::string& name, const JsonObject& value);
    JsonObject& AddNull(const std::string& name);
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> m_members;  // name, JSON text
};

std::string JsonString(const std::string& text);

// What a finished (or running) batch run reports.
struct BatchResult {
    SolverView view;
    uint32_t seed = 0;
    double elapsedSeconds = 0.0;
    bool interrupted = false;
    const TsplibInstance* tsplib = nullptr;
};

// Every number of the status line under an English name, then the seed,
// the elapsed time and the TSPLIB figures. A new figure is one more Add.
JsonObject ResultJson(const BatchResult& result);
