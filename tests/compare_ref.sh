#!/bin/sh
# Runs one batch search and the reference solver on the same random map,
# settings, seed and generation count; the final status line (less the
# elapsed time) and the written map must match byte for byte.
# Usage: compare_ref.sh TAVRIO REF_DIR CACHE_DIR N SEED GENERATIONS SEEDS CHILDREN MAX_TRANSFER CAT_INIT CAT_FACTOR
# Exits 77 (skipped) when REF_DIR holds no reference solver.
set -eu
exe=$1 ref_dir=$2 cache=$3
n=$4 seed=$5 gens=$6 seeds=$7 children=$8 transfer=$9
shift 9
cat_init=$1 cat_factor=$2

if [ ! -f "$ref_dir/build.sh" ] || [ ! -f "$ref_dir/tsp_ref.cpp" ]; then
    echo "no reference solver in $ref_dir: skipped"
    exit 77
fi
ref=$cache/tsp_ref
if [ ! -x "$ref" ] || [ "$ref_dir/tsp_ref.cpp" -nt "$ref" ]; then
    mkdir -p "$cache"
    tmp=$(mktemp "$cache/tsp_ref.XXXXXX")
    sh "$ref_dir/build.sh" "$tmp" > /dev/null
    mv -f "$tmp" "$ref"
fi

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
cd "$work"
./tavrio --batch --random "$n" --seed "$seed" --generations "$gens" --out tavrio.map | sed 's/ 用时.*//' > tavrio.status
"$ref" --random "$n" --rand-seed "$seed" --seed "$seed" --generations "$gens" \
    --seeds "$seeds" --children "$children" --max-transfer "$transfer" \
    --cat-init "$cat_init" --cat-factor "$cat_factor" --picture-log 0 --out ref.map > ref.out
sed -n 's/^status //p' ref.out | sed 's/ 用时.*//' > ref.status
if ! cmp -s tavrio.status ref.status; then
    echo "status lines differ:"; cat tavrio.status ref.status
    exit 1
fi
cmp tavrio.map ref.map
cat tavrio.status
