#include "SolverSettings.h"

#include "AtomicFile.h"
#include "FileText.h"
#include "NumberText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <unistd.h>

SolverSettings& GlobalSettings()
{
    static SolverSettings settings;
    return settings;
}

namespace {

// The keys as the file stores them (GBK) and as a UTF-8 editor saves them.
struct Key {
    const char* gbk;
    const char* utf8;
};
const Key kSeedCount{"\xD6\xD6\xD7\xD3\xCA\xFD\xC1\xBF", "种子数量"};
const Key kChildCount{"\xD7\xD3\xC5\xAE\xCA\xFD\xC1\xBF", "子女数量"};
const Key kMaxTransfer{"\xD7\xEE\xB4\xF3\xD7\xAA\xD2\xC6\xCA\xFD", "最大转移数"};
const Key kCatastropheInit{"\xD4\xD6\xB1\xE4\xB3\xF5\xCA\xBC\xD6\xB5", "灾变初始值"};
const Key kCatastropheFactor{"\xD4\xD6\xB1\xE4\xB1\xB6\xD4\xF6\xD6\xB5", "灾变倍增值"};
const Key kPictureLog{"\xCD\xBC\xC6\xAC\xC8\xD5\xD6\xBE", "图片日志"};

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// First occurrence of `key` that starts on a character boundary under the
// GBK double-byte rules.
std::size_t FindGbk(const std::string& text, const std::string& key)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, key.size(), key) == 0)
            return i;
        i += (IsGbkLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return std::string::npos;
}

std::size_t FindKey(const std::string& text, const Key& key)
{
    std::size_t at = FindGbk(text, key.gbk);
    if (at == std::string::npos)
        at = text.find(key.utf8);  // UTF-8 is self-synchronising
    return at;
}

// The trimmed text between the key's "=" and the line end; false when there
// is no usable entry.
bool ValueText(const std::string& text, const Key& key, std::string& value)
{
    std::size_t at = FindKey(text, key);
    if (at == std::string::npos)
        return false;
    std::size_t eq = text.find('=', at);
    if (eq == std::string::npos)
        return false;
    std::size_t end = text.find('\n', eq);
    if (end == eq + 1)
        return false;
    value = text.substr(eq + 1, end - eq - 1);
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    std::size_t lead = 0;
    while (lead < value.size() && value[lead] == ' ')
        ++lead;
    value.erase(0, lead);
    return true;
}

bool ReadInt(const std::string& text, const Key& key, int& out)
{
    std::string value;
    std::size_t pos = 0;
    return ValueText(text, key, value) && ScanInt(value, pos, out);
}

// Upper-cases ASCII letters only, leaving both bytes of GBK characters alone.
std::string UpperGbk(const std::string& s)
{
    std::string out = s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsGbkLead(c) && i + 1 < out.size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

void ParseSettingsText(const std::string& raw, SolverSettings& settings)
{
    // Text-mode reading: CR LF reads as LF. One line end is appended so the
    // last line always ends.
    std::string text;
    text.reserve(raw.size() + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text.push_back(raw[i]);
    }
    text.push_back('\n');

    int seeds = settings.seedCount;
    int children = settings.childCount;
    int value = 0;
    if (ReadInt(text, kSeedCount, value) && value >= 1 && value <= 10000)
        seeds = value;
    if (ReadInt(text, kChildCount, value) && value >= 0 && value <= 10000)
        children = value;
    if (static_cast<long long>(seeds) * (children + 1) <= kMaxPopulation) {
        settings.seedCount = seeds;
        settings.childCount = children;
    }
    if (ReadInt(text, kMaxTransfer, value) && value >= 1)
        settings.maxTransfer = value;
    // The countdown steps one below its start value, which must stay an int.
    if (ReadInt(text, kCatastropheInit, value) && value > std::numeric_limits<int>::min())
        settings.catastropheInit = value;

    std::string factorText;
    double factor = 0.0;
    std::size_t pos = 0;
    if (ValueText(text, kCatastropheFactor, factorText) && ScanDouble(factorText, pos, factor) && std::isfinite(factor))
        settings.catastropheFactor = factor;

    std::string logText;
    if (ValueText(text, kPictureLog, logText))
        settings.pictureLog = UpperGbk(logText) == "TRUE";
}

std::string FormatSettingsText(const SolverSettings& s)
{
    std::string out;
    out += std::string(kSeedCount.gbk) + " = " + std::to_string(s.seedCount) + "\n";
    out += std::string(kChildCount.gbk) + " = " + std::to_string(s.childCount) + "\n";
    out += std::string(kMaxTransfer.gbk) + " = " + std::to_string(s.maxTransfer) + "\n";
    out += std::string(kCatastropheInit.gbk) + " = " + std::to_string(s.catastropheInit) + "\n";
    out += std::string(kCatastropheFactor.gbk) + " = " + FormatFixed6(s.catastropheFactor) + "\n";
    out += std::string(kPictureLog.gbk) + " = " + (s.pictureLog ? "TRUE" : "FALSE") + "\n";
    return out;
}

void LoadSettingsFile(const std::string& path, SolverSettings& settings)
{
    std::string text;
    // Six short lines; anything near this size is not a settings file.
    const std::size_t kMaxSettingsBytes = 1 << 20;
    if (ReadFileText(path, text, kMaxSettingsBytes))
        ParseSettingsText(text, settings);
}

bool SaveSettingsFile(const std::string& path, const SolverSettings& settings)
{
    const std::string text = FormatSettingsText(settings);
    // Every run saves its settings, nearly always the ones it read: a file
    // that already holds them is left alone, which spares the disk a write
    // and a flush. (One byte more than the text is enough to tell.)
    std::string now;
    if (ReadFileText(path, now, text.size() + 1) && now == text)
        return true;
    return WriteFileAtomically(path, text);
}
