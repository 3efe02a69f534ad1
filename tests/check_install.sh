#!/bin/sh
# Installs Tavrio into a temporary prefix, makes the prefix read-only and
# checks that the installed program finds its files and keeps its settings
# and snapshots in the user's folders, never beside the executable.
#   check_install.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
id=io.github.tavrio.Tavrio

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tavrio share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/mime/packages/tavrio.xml share/icons/hicolor/scalable/apps/tavrio.svg \
         share/man/man1/tavrio.1 share/bash-completion/completions/tavrio; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 72 96 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/tavrio.png
    [ -f "$png" ] || fail "no ${size}px icon"
    # The width and height in the PNG header must match the folder.
    header=$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')
    [ "$header" = "$(printf '%08x%08x' "$size" "$size")" ] || fail "${size}px icon is not ${size}x${size}"
done
[ ! -e "$prefix/share/applications/tavrio.desktop" ] || fail "a second launcher is installed"
# The window and the drawing: a module in the library folder.
[ -n "$(find "$prefix" -path '*/tavrio/tavrio-gui.so' -type f)" ] || fail "tavrio-gui.so is not installed"

chmod -R a-w "$prefix"

# Root may write anywhere; the read-only prefix must be tested as a user
# who cannot.
as_user() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
fi

# start NAME [VAR=VALUE...] -- COMMAND...: runs COMMAND as the user with a
# fresh home, from an empty folder of its own; sets $status and $h (the home).
start() {
    name=$1
    shift
    h=$work/$name/home
    mkdir -p "$h" "$work/$name/cwd"
    vars="HOME=$h"
    while [ "$1" != "--" ]; do
        vars="$vars $1"
        shift
    done
    shift
    [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work/$name"
    status=0
    # shellcheck disable=SC2086
    (cd "$work/$name/cwd" && as_user env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen $vars "$@") \
        > "$work/$name/out" 2>&1 || status=$?
}

expect_status() {
    [ "$status" -eq "$1" ] || { cat "$work/$name/out"; fail "$name: exit status $status, not $1"; }
}

only_exe_in_bin() {
    [ "$(ls -A "$prefix/bin")" = tavrio ] || fail "$name: files beside the executable: $(ls -A "$prefix/bin")"
}

# A small map restarts its population many times within 3000 generations,
# so the picture log writes snapshots.
tavrio=$prefix/bin/tavrio
batch="--batch --random 10 --seed 1 --generations 3000"

# HOME only: settings in ~/.config/tavrio, snapshots in ~/.local/share/tavrio.
# shellcheck disable=SC2086
start plain -- "$tavrio" $batch
expect_status 0
[ -f "$h/.config/tavrio/setting.cfg" ] || fail "plain: no settings in ~/.config/tavrio"
[ -f "$h/.local/share/tavrio/路径000.bmp" ] || fail "plain: no snapshot in ~/.local/share/tavrio"
[ -z "$(ls -A "$work/plain/cwd")" ] || fail "plain: files in the caller's folder"
only_exe_in_bin

# XDG folders: settings in $XDG_CONFIG_HOME/tavrio, snapshots in Tavrio/ of
# the pictures folder.
mkdir -p "$work/xdg/home/Pics"
# shellcheck disable=SC2086
start xdg "XDG_CONFIG_HOME=$work/xdg/home/cfg" "XDG_PICTURES_DIR=$work/xdg/home/Pics" -- "$tavrio" $batch
expect_status 0
[ -f "$h/cfg/tavrio/setting.cfg" ] || fail "xdg: no settings in \$XDG_CONFIG_HOME/tavrio"
[ -f "$h/Pics/Tavrio/路径000.bmp" ] || fail "xdg: no snapshot in the pictures folder"
[ ! -e "$h/.local/share/tavrio" ] || fail "xdg: snapshots went to ~/.local/share too"
only_exe_in_bin

# The window starts by itself, makes its working folder and runs until it
# is stopped.
start window -- timeout 3 "$tavrio"
expect_status 124
[ -d "$h/.local/share/tavrio" ] || fail "window: no working folder made"
only_exe_in_bin

# Root may write into the prefix, and still must not.
if [ "$(id -u)" -eq 0 ]; then
    as_user() { "$@"; }
    # shellcheck disable=SC2086
    start root -- "$tavrio" $batch
    expect_status 0
    [ -f "$h/.config/tavrio/setting.cfg" ] || fail "root: no settings in ~/.config/tavrio"
    only_exe_in_bin
fi

echo "install: ok"
