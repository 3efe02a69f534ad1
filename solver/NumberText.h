#pragma once
#include <cstddef>
#include <string>

// Locale-independent stand-ins for the printf/scanf conversions the program's
// files and texts use. A Qt application sets the user's locale, which would
// otherwise turn "3.600000" into "3,600000".

// printf "%lf": fixed-point with six digits after the point.
std::string FormatFixed6(double value);

// scanf "%d" from text[pos]: skips white space, optional sign, digits.
// On success stores the value, advances pos past the number and returns true.
// Values outside int's range count as unreadable.
bool ScanInt(const std::string& text, std::size_t& pos, int& value);

// scanf "%lf" from text[pos]: white space, optional sign, a decimal or
// hexadecimal number with optional exponent, or inf/nan.
bool ScanDouble(const std::string& text, std::size_t& pos, double& value);

bool IsScanSpace(char c);
