#!/bin/sh
# A batch run with the picture log on writes the three snapshots of every
# catastrophe beside the executable, and they decode as 880 x 660 bitmaps.
set -eu
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tavrio"
printf '\326\326\327\323\312\375\301\277 = 4\n\327\323\305\256\312\375\301\277 = 4\n\324\326\261\344\263\365\312\274\326\265 = 3\n\324\326\261\344\261\266\324\366\326\265 = 1.0\n\315\274\306\254\310\325\326\276 = TRUE\n' > "$work/setting.cfg"
cd "$work"
./tavrio --batch --random 20 --seed 3 --generations 300 > status.txt
count=$(sed 's/.*灾变计数0*\([0-9][0-9]*\).*/\1/' status.txt)
[ "$count" -ge 2 ] || { echo "expected catastrophes, got: $(cat status.txt)"; exit 1; }
n=0
while [ "$n" -lt "$count" ]; do
    suffix=$(printf '%03d.bmp' "$n")
    for prefix in 路径 平均分 最优分; do
        f="$prefix$suffix"
        [ -f "$f" ] || { echo "missing $f"; ls; exit 1; }
        # BMP header: "BM", width and height as little-endian 32-bit ints at 18 and 22.
        [ "$(head -c 2 "$f")" = "BM" ] || { echo "$f is no bitmap"; exit 1; }
        w=$(od -An -tu4 -j18 -N4 "$f" | tr -d ' ')
        h=$(od -An -tu4 -j22 -N4 "$f" | tr -d ' ')
        h=${h#-}
        [ "$w" = 880 ] && { [ "$h" = 660 ] || [ "$h" = 4294966636 ]; } || { echo "$f is ${w}x$h"; exit 1; }
    done
    n=$((n + 1))
done
[ ! -f "$(printf '路径%03d.bmp' "$count")" ] || { echo "one snapshot set too many"; exit 1; }

# --picture-log overrides "setting.cfg" for one run and leaves the file as it is.
snapshots() { ls | grep -c '\.bmp$' || true; }
before=$(snapshots)
cp setting.cfg kept.cfg
./tavrio --batch --random 20 --seed 3 --generations 300 --picture-log off > /dev/null
[ "$(snapshots)" = "$before" ] || { echo "--picture-log off still wrote snapshots"; exit 1; }
cmp -s setting.cfg kept.cfg || { echo "--picture-log off changed setting.cfg"; exit 1; }
sed 's/TRUE/FALSE/' kept.cfg > setting.cfg
cp setting.cfg kept.cfg
./tavrio --batch --random 20 --seed 3 --generations 300 --picture-log on > /dev/null
[ "$(snapshots)" = "$((before + 3 * count))" ] || { echo "--picture-log on wrote $(snapshots) of $((before + 3 * count))"; exit 1; }
# Two runs in one folder go on after the snapshots already there.
[ -f "$(printf '路径%03d.bmp' $((2 * count - 1)))" ] || { echo "the second run overwrote the first one's snapshots"; ls; exit 1; }
cmp -s setting.cfg kept.cfg || { echo "--picture-log on changed setting.cfg"; exit 1; }
if ./tavrio --batch --random 20 --picture-log maybe > /dev/null 2> err.txt; then
    echo "--picture-log took 'maybe'"; exit 1
fi
grep -q -- "--picture-log takes on or off" err.txt || { echo "unexpected message: $(cat err.txt)"; exit 1; }
