#!/bin/sh
# The batch mode against the reference solver: whole-process wall time of
# the same map, settings (defaults, picture log off), seed and generations,
# the two alternating, median of five; peak memory; and whether the final
# tour and status line are the same.
# Usage: bench/compare_ref.sh [--all] [--threads N] [--cpus LIST] [RUNS]
#   --all        every size from 50 to 7500 cities, not only three
#   --threads N  passed to tavrio (default: its own, one per core)
#   --cpus LIST  both programs run on these cores only (taskset), e.g. 0,1
#                with --threads 2 for a 2-core machine
#   --before EXE another tavrio build, timed in turn with the others in the
#                same runs (a before/after pair on a loaded machine)
# (TAVRIO=..., TSP_REF=... to choose the programs)
set -eu
cases="50 40000 8|500 4000 8|7500 150 50"
threads=
pin=
before=
while [ $# -gt 0 ]; do
    case $1 in
    --all) cases="50 40000 8|100 20000 8|200 10000 8|500 4000 8|1000 2000 8|2000 1000 -|5000 300 -|7500 150 50" ;;
    --threads) threads="--threads $2"; shift ;;
    --cpus) pin="taskset -c $2"; shift ;;
    --before) before=$2; shift ;;
    *) break ;;
    esac
    shift
done
runs=${1:-5}
. "$(dirname "$0")/find_programs.sh"
tavrio=$(find_tavrio)
ref=$(find_tsp_ref)
if [ ! -x /usr/bin/time ]; then
    echo "needs /usr/bin/time (Debian package 'time')" >&2
    exit 2
fi
work=$(make_workdir "$tavrio")
trap 'rm -rf "$work"' EXIT
[ -n "$before" ] && cp "$before" "$work/tavrio-before"
cd "$work"

# Runs a command under /usr/bin/time; prints "seconds peak-kilobytes".
timed() {
    /usr/bin/time -f '%e %M' -o timing "$@" > out.txt
    cat timing
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, $(uname -sr)"
echo "tavrio:  $tavrio"
echo "tsp_ref: $ref"
echo "options: ${threads:-default threads}${pin:+, $pin}, median of $runs"
[ -n "$before" ] && echo "before:  $before (its ratio and peak in the last columns)"
printf '%-22s %10s %10s %8s %6s %12s %12s %6s' case "tavrio s" "tsp_ref s" ratio goal "tavrio MB" "tsp_ref MB" same
[ -n "$before" ] && printf ' %10s %8s %10s %6s' "before s" ratio "before MB" same
echo
IFS='|'
for case in $cases; do
    IFS=' '
    set -- $case
    n=$1 gens=$2 goal=$3
    : > t.times
    : > r.times
    : > b.times
    tpeak=0 rpeak=0 bpeak=0
    i=0
    while [ "$i" -lt "$runs" ]; do
        set -- $(timed $pin ./tavrio --batch $threads --random "$n" --seed 7 --generations "$gens" --out tavrio.map)
        echo "$1" >> t.times
        [ "$2" -gt "$tpeak" ] && tpeak=$2
        sed 's/ 用时.*//' out.txt > tavrio.status
        set -- $(timed $pin "$ref" --random "$n" --rand-seed 7 --seed 7 --generations "$gens" --picture-log 0 --out ref.map)
        echo "$1" >> r.times
        [ "$2" -gt "$rpeak" ] && rpeak=$2
        sed -n 's/^status //p' out.txt | sed 's/ 用时.*//' > ref.status
        if [ -n "$before" ]; then
            set -- $(timed $pin ./tavrio-before --batch $threads --random "$n" --seed 7 --generations "$gens" --out before.map)
            echo "$1" >> b.times
            [ "$2" -gt "$bpeak" ] && bpeak=$2
            sed 's/ 用时.*//' out.txt > before.status
        fi
        i=$((i + 1))
    done
    same=no
    cmp -s tavrio.status ref.status && cmp -s tavrio.map ref.map && same=yes
    t=$(median < t.times)
    r=$(median < r.times)
    awk -v c="$n cities x $gens" -v t="$t" -v r="$r" -v g="$goal" -v tp="$tpeak" -v rp="$rpeak" -v s="$same" \
        'BEGIN { printf "%-22s %10.3f %10.3f %7.2fx %6s %12.1f %12.1f %6s", c, t, r, r / t, g == "-" ? "-" : g "x", tp / 1024, rp / 1024, s }'
    if [ -n "$before" ]; then
        bsame=no
        cmp -s before.status ref.status && cmp -s before.map ref.map && bsame=yes
        b=$(median < b.times)
        awk -v b="$b" -v r="$r" -v bp="$bpeak" -v s="$bsame" 'BEGIN { printf " %10.3f %7.2fx %10.1f %6s", b, r / b, bp / 1024, s }'
    fi
    echo
done
