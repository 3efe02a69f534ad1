/*
 * Sorts typed text into no number, out of range or usable; `value` stays untouched when no number
 * scans.
 */
#include "CityCountText.h"

#include "NumberText.h"

CityCountCheck ParseCityCount(const std::string& text, int& value)
{
    std::size_t pos = 0;
    int number = 0;
    if (!ScanInt(text, pos, number))
        return CityCountCheck::NotInteger;
    value = number;
    if (number < kMinCityCount || number > kMaxCityCount)
        return CityCountCheck::OutOfRange;
    return CityCountCheck::Ok;
}
