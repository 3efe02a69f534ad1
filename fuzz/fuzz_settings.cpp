// "setting.cfg" text as the reader meets it. Whatever the file holds, the
// values must stay inside what the search can work with, and what the
// program writes back must read back the same.
#include "FuzzCheck.h"
#include "SolverSettings.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void CheckUsable(const SolverSettings& s)
{
    FUZZ_CHECK(s.seedCount >= 1 && s.seedCount <= 10000);
    FUZZ_CHECK(s.childCount >= 0 && s.childCount <= 10000);
    FUZZ_CHECK(static_cast<long long>(s.seedCount) * (s.childCount + 1) <= kMaxPopulation);
    FUZZ_CHECK(s.maxTransfer >= 1);
    FUZZ_CHECK(s.catastropheInit > INT_MIN);  // the countdown steps below it
    FUZZ_CHECK(std::isfinite(s.catastropheFactor));
}

bool Same(const SolverSettings& a, const SolverSettings& b)
{
    return a.seedCount == b.seedCount && a.childCount == b.childCount && a.maxTransfer == b.maxTransfer &&
           a.catastropheInit == b.catastropheInit && a.catastropheFactor == b.catastropheFactor &&
           a.pictureLog == b.pictureLog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    SolverSettings fresh;
    ParseSettingsText(text, fresh);
    CheckUsable(fresh);

    // The same bytes as a file: reading it must give what parsing gave.
    static const int fd = ::memfd_create("fuzz-settings", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(size == 0 || ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    SolverSettings loaded;
    LoadSettingsFile("/proc/self/fd/" + std::to_string(fd), loaded);
    FUZZ_CHECK(Same(loaded, fresh));

    // Values carried from earlier inputs, as a long-running process keeps
    // them between reads.
    static SolverSettings carried;
    ParseSettingsText(text, carried);
    CheckUsable(carried);

    const std::string written = FormatSettingsText(fresh);
    SolverSettings reread;
    reread.pictureLog = !fresh.pictureLog;
    ParseSettingsText(written, reread);
    CheckUsable(reread);
    // The factor is written with six decimals; from then on it is stable.
    FUZZ_CHECK(FormatSettingsText(reread) == written);
    SolverSettings rounded = fresh;
    rounded.catastropheFactor = reread.catastropheFactor;
    FUZZ_CHECK(Same(rounded, reread));
    return 0;
}
