/*
 * Turns a batch run's result into JSON on a single line. ResultJson fills a JsonObject through
 * chained Add calls; an Add converts its value to JSON text at once and appends it to an ordered
 * list, which Text joins into the object. Strings and member names go through JsonString, so the
 * list's values are already valid JSON and are not quoted again.
 */
#include "BatchReport.h"

#include "TsplibInstance.h"

#include <cmath>
#include <cstdio>

std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, bytes of UTF-8 text are negative and would pass the 0x20 test
        // below; as unsigned they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

JsonObject& JsonObject::Add(const std::string& name, int64_t value)
{
    m_members.emplace_back(name, std::to_string(value));
    return *this;
}

JsonObject& JsonObject::Add(const std::string& name, double value)
{
    if (!std::isfinite(value))
        return AddNull(name);
    // Enough digits to read back the same double.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    m_members.emplace_back(name, text);
    return *this;
}

// A bare string literal would pick the bool overload, so literals must be wrapped in std::string.
JsonObject& JsonObject::Add(const std::string& name, const std::string& value)
{
    m_members.emplace_back(name, JsonString(value));
    return *this;
}

JsonObject& JsonObject::Add(const std::string& name, bool value)
{
    m_members.emplace_back(name, value ? "true" : "false");
    return *this;
}

JsonObject& JsonObject::Add(const std::string& name, const JsonObject& value)
{
    // The nested text is taken now; members added to value later would not show.
    m_members.emplace_back(name, value.Text());
    return *this;
}

JsonObject& JsonObject::AddNull(const std::string& name)
{
    m_members.emplace_back(name, "null");
    return *this;
}

std::string JsonObject::Text() const
{
    std::string text = "{";
    for (const auto& [name, value] : m_members) {
        if (text.size() > 1)
            text += ", ";
        text += JsonString(name) + ": " + value;
    }
    return text + "}";
}

JsonObject ResultJson(const BatchResult& r)
{
    const SolverView& v = r.view;
    JsonObject json;
    // The int64_t braces choose the overload: a uint32_t, for one, converts equally well to
    // int64_t, double and bool, which is ambiguous.
    json.Add("cities", int64_t{v.cityCount})
        .Add("generation", v.generation)
        .Add("best_generation", v.bestGeneration)
        .Add("score", v.bestFitness)
        .Add("length", 1.0 / v.bestFitness)
        .Add("catastrophe_countdown", int64_t{v.catastropheCountdown})
        .Add("catastrophes", int64_t{v.catastropheCount})
        .Add("average_score", v.averageFitness)
        .Add("elapsed", v.elapsed)
        .Add("seed", int64_t{r.seed})
        .Add("elapsed_seconds", r.elapsedSeconds)
        .Add("interrupted", r.interrupted);
    if (r.tsplib != nullptr && r.tsplib->Describes(v.cities)) {
        JsonObject tsplib;
        tsplib.Add("name", r.tsplib->name);
        if (const std::optional<int64_t> length = r.tsplib->Length(v.bestTour))
            tsplib.Add("length", *length);
        // Length can yield no value; the name and optimum are then still reported, without length
        // and gap.
        if (r.tsplib->optimum) {
            tsplib.Add("optimum", *r.tsplib->optimum);
            if (const std::optional<int64_t> length = r.tsplib->Length(v.bestTour))
                tsplib.Add("gap_percent", TsplibGapPercent(*length, *r.tsplib->optimum));
        }
        json.Add("tsplib", tsplib);
    }
    return json;
}
