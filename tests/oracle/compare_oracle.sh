#!/bin/sh
# Runs the plain oracle and the batch search, on one thread and shared among
# 2, 3, 4 and 8 threads, on the same map, settings, seed and generation count. The final status lines (less the elapsed time)
# and the written maps must match byte for byte.
# Usage: compare_oracle.sh ORACLE TAVRIO MAPS_DIR MAP SEED GENERATIONS SEEDS CHILDREN MAX_TRANSFER CAT_INIT CAT_FACTOR [CHECK...]
# MAP is random:N or a file in MAPS_DIR. A CHECK NAME>MIN requires that the
# run reaches what the case is there for: NAME is "catastrophes" (from the
# batch run's status line) or one of the counts the oracle prints.
set -eu
oracle=$1 exe=$2 maps=$3 map=$4 seed=$5 gens=$6
shift 6
seeds=$1 children=$2 transfer=$3 cat_init=$4 cat_factor=$5
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tavrio"
# The reader takes the keys in UTF-8 as well as in GBK.
cat > "$work/setting.cfg" <<CFG
种子数量 = $seeds
子女数量 = $children
最大转移数 = $transfer
灾变初始值 = $cat_init
灾变倍增值 = $cat_factor
图片日志 = FALSE
CFG
case $map in
    random:*) source_args="--random ${map#random:}" ;;
    *) cp "$maps/$map" "$work/input.map"; source_args="--map input.map" ;;
esac
cd "$work"

# shellcheck disable=SC2086
"$oracle" $source_args --seed "$seed" --generations "$gens" --seeds "$seeds" --children "$children" \
    --max-transfer "$transfer" --cat-init "$cat_init" --cat-factor "$cat_factor" \
    --out oracle.map > oracle.out 2> oracle.counts
sed 's/ 用时.*//' oracle.out > oracle.status

status=0
for threads in 1 2 3 4 8; do
    # shellcheck disable=SC2086
    ./tavrio --batch $source_args --seed "$seed" --generations "$gens" --threads "$threads" \
        --out "tavrio$threads.map" > "tavrio$threads.out"
    sed 's/ 用时.*//' "tavrio$threads.out" > "tavrio$threads.status"
    if ! cmp -s oracle.status "tavrio$threads.status"; then
        echo "--threads $threads: status lines differ (oracle, then batch):"
        cat oracle.status "tavrio$threads.status"
        status=1
    fi
    if ! cmp -s oracle.map "tavrio$threads.map"; then
        echo "--threads $threads: maps differ (oracle <, batch >):"
        diff oracle.map "tavrio$threads.map" | head -n 6
        status=1
    fi
done

for check in "$@"; do
    name=${check%%>*} least=${check#*>}
    if [ "$name" = catastrophes ]; then
        value=$(sed 's/.*灾变计数\([0-9]*\).*/\1/' tavrio1.status)
    else
        value=$(sed -n "s/^oracle $name //p" oracle.counts)
    fi
    if [ -z "$value" ] || [ "$value" -le "$least" ]; then
        echo "the case misses what it is for: $name is ${value:-missing}, not above $least"
        status=1
    fi
done

cat oracle.status
cat oracle.counts
exit $status
