#pragma once
#include <string>

enum class CityCountCheck { NotInteger, OutOfRange, Ok };

constexpr int kMinCityCount = 10;
constexpr int kMaxCityCount = 7500;

// Reads the random-map dialog's entry as scanf "%d" would (leading blanks,
// sign, digits; whatever follows the digits is ignored). `value` receives
// the number whenever one could be read, also when it is out of range.
CityCountCheck ParseCityCount(const std::string& text, int& value);
