#!/bin/sh
# The table of docs/heuristics.md: for the nine TSPLIB instances of
# tests/data/tsplib, the gap to the optimum of every start tour, after 2-opt
# and after 2-opt with Or-opt, and of the search run for GENERATIONS
# (default 100000) from the shortest of these against as many from the file
# order; then the table of docs/tsplib-gaps.md from the same file-order runs.
# Generations, unlike seconds, give the same figures on any machine. The two
# searches of an instance run at the same time, one per core.
# The construction and polish columns come from heuristics_gaps, which runs
# the methods alone: the batch mode's --generations 0 shows the tour after
# the start of a run, whose adjacent exchanges may shorten it further.
# Usage: bench/heuristics_table.sh   (TAVRIO, HEURISTICS_GAPS, GENERATIONS, SEED)
set -eu
. "$(dirname "$0")/find_programs.sh"
tavrio=$(find_tavrio)
gaps=${HEURISTICS_GAPS:-$(dirname "$tavrio")/../bench/heuristics_gaps}
generations=${GENERATIONS:-100000}
seed=${SEED:-1}
data=$repo/tests/data/tsplib
work_a=$(make_workdir "$tavrio")
work_b=$(make_workdir "$tavrio")
trap 'rm -rf "$work_a" "$work_b"' EXIT

# Proven optima (TSPLIB's list; rat783 has no .opt.tour to read it from).
optimum() {
    case $1 in
    eil51) echo 426 ;; berlin52) echo 7542 ;; eil76) echo 538 ;; kroA100) echo 21282 ;;
    ch150) echo 6528 ;; a280) echo 2579 ;; pcb442) echo 50778 ;; rat783) echo 8806 ;;
    pr1002) echo 259045 ;; *) echo 0 ;;
    esac
}
gap() { awk -v l="$1" -v o="$2" 'BEGIN { printf "%.2f", 100 * (l / o - 1) }'; }
search_length() { sed -n 2p "$1" | cut -d' ' -f4; }

echo "| instance | n | nn | greedy | sfc | nn+2opt | greedy+2opt | sfc+2opt | nn+2opt+oropt | greedy+2opt+oropt | sfc+2opt+oropt | best start | search ${generations} generations from best start | search ${generations} generations from file order |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|"
gaps_rows=""
for name in eil51 berlin52 eil76 kroA100 ch150 a280 pcb442 rat783 pr1002; do
    line=$("$gaps" "$data/$name.tsp")
    opt=$(optimum "$name")
    set -- $line
    n=$2
    shift 2
    row="| $name | $n"
    for i in 1 2 3 4 5 6 7 8 9; do
        row="$row | $(gap "$1" "$opt")"
        shift
    done
    options="$*"
    (cd "$work_a" && ./tavrio --batch --map "$data/$name.tsp" --seed "$seed" --generations "$generations" $options > best.txt 2> /dev/null) &
    (cd "$work_b" && ./tavrio --batch --map "$data/$name.tsp" --seed "$seed" --generations "$generations" > file.txt 2> /dev/null) &
    wait
    from_best=$(search_length "$work_a/best.txt")
    from_file=$(search_length "$work_b/file.txt")
    echo "$row | \`$options\` | $(gap "$from_best" "$opt") | $(gap "$from_file" "$opt") |"
    gaps_rows="$gaps_rows| $name | $n | $from_file | $opt | $(gap "$from_file" "$opt")% |
"
done
echo
echo "| instance | cities | length after $generations generations | optimum | gap |"
echo "|---|---:|---:|---:|---:|"
printf '%s' "$gaps_rows"
echo
echo "Gaps in percent above the optimum; $(nproc) cores, load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
