#!/usr/bin/env bash
# Installs what Tavrio needs on Debian 12, builds it, and runs it or tests it.
#   ./dev.sh run    install, build (Release) and start the program
#   ./dev.sh test   install, build and run every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-arphic-uming
          clang libclang-rt-14-dev desktop-file-utils appstream shared-mime-info)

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
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
