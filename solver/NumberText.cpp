/*
 * Converts numbers to and from text without consulting the locale. Both scanners work on a local
 * index and write back the position and value at their end, so a failed scan leaves the caller's
 * variables as they were. A successful scan leaves the position just after the number, ready for
 * the next call.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

bool IsScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string FormatFixed6(double value)
{
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, so 400 suffice.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

bool ScanInt(const std::string& text, std::size_t& pos, int& value)
{
    std::size_t i = pos;
    while (i < text.size() && IsScanSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digitsStart = i;
    long long magnitude = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The limit is tested before multiplying, so the magnitude stays near 10^11 at most and
        // cannot overflow a long long. Leading zeros do not count against it.
        if (magnitude <= 10000000000LL)
            magnitude = magnitude * 10 + (text[i] - '0');
        else
            overflow = true;
        ++i;
    }
    if (i == digitsStart)
        return false;
    // The sign is applied before the range check, which lets -2147483648 through although
    // 2147483648 does not fit an int.
    long long signedValue = negative ? -magnitude : magnitude;
    if (overflow || signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    pos = i;
    return true;
}

bool ScanDouble(const std::string& text, std::size_t& pos, double& value)
{
    std::size_t i = pos;
    while (i < text.size() && IsScanSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double magnitude = 0.0;
    std::from_chars_result result;
    // from_chars does not accept a "0x" prefix itself, so it is recognised and skipped here.
    if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        result = std::from_chars(first + 2, last, magnitude, std::chars_format::hex);
        if (result.ec == std::errc::invalid_argument) {
            // "0x" with nothing hexadecimal after it reads as the number 0.
            magnitude = 0.0;
            // For "0xg" the number ends after the "0", and the position is left on the "x".
            result.ptr = first + 1;
            result.ec = std::errc();
        }
    } else {
        // The sign is already consumed, but from_chars takes a minus of its own: without this test
        // "--5" would read as 5.
        if (first < last && (*first == '-' || *first == '+'))
            return false;  // a second sign
        result = std::from_chars(first, last, magnitude, std::chars_format::general);
    }
    if (result.ec == std::errc::invalid_argument)
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtod: overflow gives infinity, underflow zero.
        magnitude = std::numeric_limits<double>::infinity();
        // from_chars reports range errors for tiny values too; tell them apart
        // by the exponent's sign.
        const std::string token(first, result.ptr);
        auto e = token.find_first_of("eEpP");
        if (e != std::string::npos && e + 1 < token.size() && token[e + 1] == '-')
            magnitude = 0.0;
    }
    value = negative ? -magnitude : magnitude;
    pos = static_cast<std::size_t>(result.ptr - text.data());
    return true;
}
