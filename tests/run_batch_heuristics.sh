#!/bin/sh
# Batch runs with a start tour built and polished before the search.
set -eu
exe=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tavrio"
cd "$work"

length() { sed -n 2p "$1" | cut -d' ' -f4; }

# --generations 0 stops once the run has started: generation 1 in the status.
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --generations 0 > file.txt
grep -q '第00000001代 最优产生于第00000001代' file.txt
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --generations 0 > greedy.txt
grep -q '第00000001代 最优产生于第00000001代' greedy.txt
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt --generations 0 > polished.txt
grep -q '第00000001代 最优产生于第00000001代' polished.txt
# Polishing shortens the greedy tour, which is far shorter than the file's order,
# and greedy with 2-opt and Or-opt comes within 8% of the optimum.
[ "$(length polished.txt)" -lt "$(length greedy.txt)" ]
[ "$(length greedy.txt)" -lt "$(length file.txt)" ]
gap=$(sed -n 2p polished.txt | sed 's/.* gap \([0-9.]*\)%$/\1/')
awk -v g="$gap" 'BEGIN { exit !(g < 8) }'

# The same options give the same tour; every method runs on a plain map too.
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt --generations 0 > again.txt
cmp -s polished.txt again.txt
for init in nn greedy sfc; do
    for improve in 2opt oropt 2opt,oropt oropt,2opt; do
        ./tavrio --batch --random 300 --seed 4 --init $init --improve $improve --generations 3 --out $init.map > /dev/null
        [ "$(wc -l < $init.map)" -eq 300 ]
    done
done

# Unknown methods and negative generation counts: exit 2 and one line.
for args in "--init 2opt" "--init hilbert" "--improve nn" "--improve 2opt,3opt" "--improve ," "--generations -1"; do
    status=0
    # shellcheck disable=SC2086
    ./tavrio --batch --random 20 $args > out.txt 2> err.txt || status=$?
    [ "$status" -eq 2 ] || { echo "$args: exit $status"; exit 1; }
    [ "$(wc -l < err.txt)" -eq 1 ] || { echo "$args:"; cat err.txt; exit 1; }
    [ ! -s out.txt ]
done
./tavrio --batch --random 20 --improve 2opt,3opt 2> err.txt || true
grep -q "^tavrio: --improve takes .*not '3opt'$" err.txt
./tavrio --batch --help | grep -q -- '--init METHOD'
