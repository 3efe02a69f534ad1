#!/usr/bin/env bash
# Installs what Tavrio needs on Debian 12, builds it, and runs it or tests it.
#   ./dev.sh run    install, build (Release) and start the program
#   ./dev.sh test   install, build and run every test, then again under
#                   AddressSanitizer+UndefinedBehaviorSanitizer, the threaded
#                   ones under ThreadSanitizer, and each fuzzer for a minute
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev qt6-l10n-tools libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev libnanoflann-dev fonts-arphic-uming
          libxcb1-dev libxcb-xtest0-dev xvfb xauth
          clang libclang-rt-14-dev desktop-file-utils appstream shared-mime-info
          libwebp-dev libgif-dev qt6-image-formats-plugins
          locales poppler-utils qt6-translations-l10n scdoc man-db bash-completion)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

build() {  # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

# Every test again, stopping at the first memory error or undefined behaviour.
test_asan() {
    build build-asan -DTAVRIO_SANITIZE=address,undefined -DTAVRIO_BUILD_BENCH=OFF
    (cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)")
}

# The tests that run the search on its worker thread (label "threaded").
test_tsan() {
    build build-tsan -DTAVRIO_SANITIZE=thread -DTAVRIO_BUILD_BENCH=OFF
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/../tests/tsan.supp" \
        ctest --output-on-failure -j "$(nproc)" -L threaded --no-tests=error)
}

# Each fuzzer for FUZZ_SECONDS (default 60) from a copy of its corpus, so
# nothing is written into the repository; inputs that fail are kept in
# build-fuzz/findings/.
test_fuzz() {
    build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAVRIO_BUILD_FUZZ=ON -DTAVRIO_SANITIZE=address,undefined \
        -DTAVRIO_BUILD_UI=OFF -DTAVRIO_BUILD_TESTS=OFF -DTAVRIO_BUILD_BENCH=OFF
    local fuzzer name work status=0
    for fuzzer in build-fuzz/fuzz/fuzz_*; do
        [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
        name=$(basename "$fuzzer")
        work=$(mktemp -d)
        mkdir -p "$work/corpus" "build-fuzz/findings/$name"
        [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/corpus/"
        echo "Fuzzing $name for ${FUZZ_SECONDS:-60} s"
        if ! "$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
                -artifact_prefix="build-fuzz/findings/$name/" "$work/corpus" >"$work/log" 2>&1; then
            tail -n 60 "$work/log"
            echo "FAILED: $name; the input is in build-fuzz/findings/$name/" >&2
            status=1
        fi
        grep -E '^Done|stat::number_of_executed_units' "$work/log" || true
        rm -rf "$work"
    done
    return $status
}

case "${1:-}" in
    run)
        install_packages
        build build
        shift
        exec ./build/ui/tavrio "$@"
        ;;
    test)
        install_packages
        build build
        (cd build && ctest --output-on-failure -j "$(nproc)")
        test_asan
        test_tsan
        test_fuzz
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
