// The random-map dialog's entry field. The verdict must agree with a plain
// strtol reading of the same text, and an accepted count must be one the
// generator can be given.
#include "CityCountText.h"
#include "FuzzCheck.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int untouched = -123456789;
    int value = untouched;
    const CityCountCheck check = ParseCityCount(text, value);

    // strtol agrees with "%d" on what it reads, up to the first NUL byte.
    const std::string c = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long expected = std::strtol(c.c_str(), &end, 10);
    const bool readable = end != c.c_str() && errno == 0 && expected >= INT_MIN && expected <= INT_MAX;

    switch (check) {
    case CityCountCheck::NotInteger:
        FUZZ_CHECK(!readable);
        FUZZ_CHECK(value == untouched);
        break;
    case CityCountCheck::OutOfRange:
        FUZZ_CHECK(readable && value == expected);
        FUZZ_CHECK(value < kMinCityCount || value > kMaxCityCount);
        break;
    case CityCountCheck::Ok:
        FUZZ_CHECK(readable && value == expected);
        FUZZ_CHECK(value >= kMinCityCount && value <= kMaxCityCount);
        break;
    default:
        FUZZ_CHECK(false);
    }
    return 0;
}
