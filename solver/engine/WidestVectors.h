#pragma once

// Compiles a function once per vector width (AVX-512, AVX2, the baseline)
// and lets the loader pick the widest the processor has. Not under the
// sanitizers: their runtime is not up yet when the choice is made. The
// versions differ in instructions only, never in the order of additions
// (and the build forbids contraction into FMA), so they give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define TAVRIO_WIDEST_VECTORS_ON 1
#define TAVRIO_WIDEST_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TAVRIO_WIDEST_VECTORS
#endif
