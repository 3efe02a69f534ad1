#!/usr/bin/env bash
# Builds the Debian package, installs it with apt (which brings in the
# declared dependencies), checks the installed program, and removes it.
#
#   tools/check-deb.sh [--clean DIR] [BUILD_DIR]
#
# Without --clean it installs on this machine. With --clean it installs into
# a fresh minimal Debian 12 system under DIR (made once with debootstrap and
# kept in DIR/base; every check runs in a new copy, DIR/run), so a missing
# dependency shows. Needs root (or sudo) and the Debian mirror.
#
# The batch run must print the status line recorded below: a new user has
# the built-in settings, and a seeded run is reproducible bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."

clean=""
if [ "${1:-}" = --clean ]; then
    clean=$2
    shift 2
fi
build=${1:-build-deb}
expected='050个城市 第00000101代 最优产生于第00000099代 分数0.155225 里程6.442249 灾变倒计数0799 灾变计数000 群体平均分0.042494'

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTAVRIO_BUILD_TESTS=OFF -DTAVRIO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tavrio -j 2
rm -f "$build"/tavrio_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tavrio_*.deb)
echo "package: $deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

log=$(mktemp)
# `inside CMD...` runs CMD on the system under test.
if [ -n "$clean" ]; then
    root=$clean/run
    if [ ! -f "$clean/base/etc/debian_version" ]; then
        command -v debootstrap >/dev/null || as_root apt-get install -y -qq debootstrap >/dev/null
        as_root debootstrap --variant=minbase bookworm "$clean/base" http://deb.debian.org/debian >/dev/null
    fi
    as_root rm -rf "$root"
    as_root cp -a "$clean/base" "$root"
    as_root cp /etc/resolv.conf "$root/etc/resolv.conf"
    as_root mount -t proc proc "$root/proc"
    as_root mount --rbind /dev "$root/dev"
    as_root mount --make-rslave "$root/dev"
    inside() { as_root chroot "$root" "$@"; }
    as_root cp "$deb" "$root/tmp/"
    pkg=/tmp/$(basename "$deb")
    inside apt-get update -qq >"$log" 2>&1 || { cat "$log"; fail "apt-get update failed"; }
else
    if dpkg-query -W -f='${Status}' tavrio 2>/dev/null | grep -q "install ok installed"; then
        fail "a tavrio package is installed already; remove it first"
    fi
    root=""
    inside() { as_root "$@"; }
    pkg=$(realpath "$deb")
fi

cleanup() {
    inside env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavrio >/dev/null 2>&1 || true
    rm -f "$log"
    if [ -n "$clean" ]; then
        as_root umount -R "$root/dev" || true
        as_root umount "$root/proc" || true
    fi
}
trap cleanup EXIT
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pkg" >"$log" 2>&1 ||
    { cat "$log"; fail "the package does not install"; }

work=/tmp/tavrio-check-deb.$$
inside mkdir -p "$work/home" "$work/cwd"
[ "$(inside sh -c 'command -v tavrio')" = /usr/bin/tavrio ] || fail "tavrio is not /usr/bin/tavrio on the PATH"

# Whoever runs it, even root, the installed program writes only into the home.
out=$(inside env -i HOME="$work/home" PATH=/usr/bin:/bin sh -c \
      "cd $work/cwd && tavrio --batch --random 50 --seed 1 --generations 100")
echo "$out"
[ "${out% 用时*}" = "$expected" ] || fail "unexpected status line"
inside test -f "$work/home/.config/tavrio/setting.cfg" || fail "no settings in ~/.config/tavrio"
inside test ! -e /usr/bin/setting.cfg || fail "settings were written beside the executable"

status=0
inside env -i HOME="$work/home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    timeout 3 tavrio >/dev/null 2>&1 || status=$?
[ $status -eq 124 ] || fail "the window ended with status $status before it was stopped"

inside env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavrio >/dev/null
inside test ! -e /usr/bin/tavrio || fail "/usr/bin/tavrio is still there after removal"
inside rm -rf "$work"
echo "check-deb: ok"
