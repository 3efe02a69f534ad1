#!/bin/sh
# Generations per second of whole batch runs at 50, 500 and 7500 random
# cities (default settings, picture log off, seed 7).
# Usage: bench/gens_per_sec.sh   (TAVRIO=path to choose the executable)
set -eu
. "$(dirname "$0")/find_programs.sh"
tavrio=$(find_tavrio)
work=$(make_workdir "$tavrio")
trap 'rm -rf "$work"' EXIT

echo "tavrio: $tavrio"
printf '%-8s %12s %10s %14s\n' cities generations seconds "generations/s"
for run in "50 40000" "500 4000" "7500 300"; do
    set -- $run
    start=$(date +%s.%N)
    (cd "$work" && ./tavrio --batch --random "$1" --seed 7 --generations "$2" > /dev/null)
    end=$(date +%s.%N)
    awk -v n="$1" -v g="$2" -v a="$start" -v b="$end" \
        'BEGIN { s = b - a; printf "%-8d %12d %10.3f %14.0f\n", n, g, s, g / s }'
done
