#!/bin/sh
# Retakes docs/screenshot.png and docs/screenshot-en.png (the English
# window): the window at its first size under Xvfb, a search on 300 random
# cities running for a few seconds, the trend window below it.
#   tools/screenshot.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD=${1:-build}
SECONDS_RUN=${2:-8}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$BUILD" --target screenshot_window
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
# Settings and any snapshots of the run stay in the scratch folder.
xvfb-run -a -s "-screen 0 1024x900x24" \
    "$BUILD/tools/screenshot_window" "$SECONDS_RUN" "$DIR/" "$ROOT/docs/screenshot.png"
xvfb-run -a -s "-screen 0 1024x900x24" \
    "$BUILD/tools/screenshot_window" "$SECONDS_RUN" "$DIR/" "$ROOT/docs/screenshot-en.png" en
