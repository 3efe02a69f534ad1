#!/usr/bin/env bash
# Long runs that CI has no time for. Each part runs SOAK_SECONDS (600):
#   batch   tavrio --batch with 7500 random cities
#   window  the window, offscreen, with the search running and its 100 ms
#           refresh and trend window (tools/soak_window)
# For each it reports the peak memory, and fails when the run crashes or
# its memory grows after the first minute by more than SOAK_GROWTH_KIB
# (16384) or 2 %, whichever is larger.
#   tools/soak.sh [batch|window|all]     (default all)
# Builds Release into SOAK_BUILD (build); samples and logs stay in
# $SOAK_BUILD/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."

RUN_SECONDS=${SOAK_SECONDS:-600}
WARMUP=${SOAK_WARMUP:-60}
GROWTH_KIB=${SOAK_GROWTH_KIB:-16384}
BUILD=${SOAK_BUILD:-build}
PART=${1:-all}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tavrio soak_window
OUT="$BUILD/soak"
mkdir -p "$OUT"

status_kib() {  # PID FIELD: a field of /proc/PID/status in KiB, empty when gone
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || true
}

# watch NAME COMMAND...: runs the command in its own scratch directory,
# samples its memory every 5 s and judges the run.
watch() {
    local name=$1; shift
    local dir samples pid start now rss hwm peak=0 rc
    dir=$(mktemp -d)
    samples="$OUT/$name.samples"
    : >"$samples"
    "$@" "$dir" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    pid=$!
    start=$(date +%s)
    while kill -0 "$pid" 2>/dev/null; do
        rss=$(status_kib "$pid" VmRSS)
        now=$(date +%s)
        [ -n "$rss" ] && echo "$((now - start)) $rss" >>"$samples"
        hwm=$(status_kib "$pid" VmHWM)
        [ -n "$hwm" ] && peak=$hwm
        sleep 5
    done
    rc=0
    wait "$pid" || rc=$?
    rm -rf "$dir"

    # Memory at the end of the warm-up, and the most it held afterwards.
    local verdict
    verdict=$(awk -v warm="$WARMUP" -v allow="$GROWTH_KIB" '
        $1 >= warm && base == "" { base = $2 }
        $1 >= warm { if ($2 > top) top = $2 }
        END {
            if (base == "") { print "FAIL no sample after the warm-up"; exit }
            limit = base * 0.02; if (limit < allow) limit = allow
            printf "%s at %d s: %d KiB, most after: %d KiB (+%d KiB, allowed %d)\n",
                   (top - base > limit ? "FAIL" : "ok"), warm, base, top, top - base, limit
        }' "$samples")
    echo "$name: exit $rc, peak $((peak / 1024)) MiB (VmHWM $peak KiB), $(wc -l <"$samples") samples"
    echo "$name: memory $verdict"
    echo "$name: last status: $(tail -n 1 "$OUT/$name.out")"
    if [ "$rc" -ne 0 ] || [[ $verdict == FAIL* ]]; then
        echo "$name: FAILED (stderr in $OUT/$name.err)" >&2
        return 1
    fi
}

batch() {  # DIR: the program runs from its own copy there, beside its settings
    cp "$BUILD/ui/tavrio" "$1/tavrio"
    exec "$1/tavrio" --batch --random 7500 --seed 1 --seconds "$RUN_SECONDS"
}

window() {
    QT_QPA_PLATFORM=offscreen exec "$BUILD/tools/soak_window" "$RUN_SECONDS" 7500 "$1/"
}

failed=0
case "$PART" in
    batch|window) watch "$PART" "$PART" || failed=1 ;;
    all) watch batch batch || failed=1; watch window window || failed=1 ;;
    *) echo "usage: $0 [batch|window|all]" >&2; exit 2 ;;
esac
exit $failed
