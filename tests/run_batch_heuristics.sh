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

# Lin-Kernighan after the polish shortens it again, and the iterated search
# further still; the search then runs as before, here not at all. The same
# seed and kick count give the same tour.
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt,lk --generations 0 > lk.txt
grep -q '第00000001代 最优产生于第00000001代' lk.txt
[ "$(length lk.txt)" -lt "$(length polished.txt)" ]
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt,lk --iterate 300 \
    --generations 0 --out iterated.map > iterated.txt
grep -q '第00000001代 最优产生于第00000001代' iterated.txt
[ "$(length iterated.txt)" -lt "$(length lk.txt)" ]
gap=$(sed -n 2p iterated.txt | sed 's/.* gap \([0-9.]*\)%$/\1/')
awk -v g="$gap" 'BEGIN { exit !(g < 2) }'
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt,lk --iterate 300 \
    --generations 0 --out again.map > again.txt
cmp -s iterated.txt again.txt
cmp -s iterated.map again.map
# No kicks leave the tour as the polish left it.
./tavrio --batch --map "$data/pr1002.tsp" --seed 2 --init greedy --improve 2opt,oropt,lk --iterate 0 \
    --generations 0 > none.txt
[ "$(length none.txt)" -le "$(length lk.txt)" ]
# After the iterated search, the search itself runs from its tour.
./tavrio --batch --random 300 --seed 4 --init greedy --iterate 50 --generations 5 > searched.txt
grep -q '第00000006代' searched.txt

# Unknown methods, negative counts and bad limits: exit 2 and one line.
for args in "--init 2opt" "--init hilbert" "--init lk" "--improve nn" "--improve 2opt,3opt" "--improve ," \
    "--improve lk,kl" "--generations -1" "--iterate -1" "--iterate many" "--iterate 1.5" "--iterate" \
    "--iterate-seconds 0" "--iterate-seconds -2" "--iterate-seconds soon" "--iterate-seconds nan" \
    "--iterate-seconds"; do
    status=0
    # shellcheck disable=SC2086
    ./tavrio --batch --random 20 $args > out.txt 2> err.txt || status=$?
    [ "$status" -eq 2 ] || { echo "$args: exit $status"; exit 1; }
    [ "$(wc -l < err.txt)" -eq 1 ] || { echo "$args:"; cat err.txt; exit 1; }
    [ ! -s out.txt ]
done
./tavrio --batch --random 20 --improve 2opt,3opt 2> err.txt || true
grep -q "^tavrio: --improve takes .*not '3opt'$" err.txt
./tavrio --batch --random 20 --iterate-seconds 0 2> err.txt || true
grep -q "^tavrio: --iterate-seconds takes a positive number, not '0'$" err.txt
./tavrio --batch --help | grep -q -- '--init METHOD'
