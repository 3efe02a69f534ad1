#!/bin/sh
# Batch runs on TSPLIB input: the second output line, the export, and a
# refused instance type.
set -eu
exe=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tavrio"
cd "$work"

./tavrio --batch --map "$data/berlin52.tsp" --seed 3 --generations 200 --out-tsplib best > out.txt
line=$(sed -n 2p out.txt)
echo "$line" | grep -Eq '^tsplib berlin52 length [0-9]+ optimum 7542 gap [0-9]+\.[0-9]{2}%$'
# The exported tour carries the same length, and reads back as a start tour.
length=$(echo "$line" | cut -d' ' -f4)
grep -qx "COMMENT : length $length" best.tour
./tavrio --batch --map best.tsp --tour best.tour --generations 1 > again.txt
sed -n 2p again.txt | grep -Eq '^tsplib berlin52 length [0-9]+$'

# Recognised by content, whatever the name; no optimum without an .opt.tour.
cp "$data/rat783.tsp" rat783.txt
./tavrio --batch --map rat783.txt --seed 1 --generations 1 > rat.txt
sed -n 2p rat.txt | grep -Eq '^tsplib rat783 length [0-9]+$'

# A plain map keeps its single line.
./tavrio --batch --random 20 --seed 1 --generations 1 > plain.txt
[ "$(wc -l < plain.txt)" -eq 1 ]

printf 'NAME : g\nTYPE : TSP\nDIMENSION : 2\nEDGE_WEIGHT_TYPE : GEO\nNODE_COORD_SECTION\n1 1 1\n2 2 2\nEOF\n' > geo.tsp
status=0
./tavrio --batch --map geo.tsp --generations 1 > geo.out 2> geo.err || status=$?
[ "$status" -eq 2 ] || { echo "GEO instance: exit status $status, expected 2"; exit 1; }
[ ! -s geo.out ]
grep -q 'EDGE_WEIGHT_TYPE GEO is not supported' geo.err
