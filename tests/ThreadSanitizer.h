#pragma once
// Window tests that ThreadSanitizer cannot judge skip themselves there.
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define TAVRIO_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIO_UNDER_TSAN 1
#endif
#endif

// Showing a progress dialog makes Qt hand work to its own thread pool,
// whose hand-over ThreadSanitizer cannot see in a Qt built without it; the
// small-map tests check our own hand-over there.
#ifdef TAVRIO_UNDER_TSAN
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "Qt's thread pool is invisible to ThreadSanitizer"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif
