#!/bin/sh
# Runs one recorded batch case beside its own setting.cfg and compares the
# final status line (less the elapsed time) and the written map byte for byte.
# Further arguments go to the batch run as well.
set -eu
exe=$1
case_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/tavrio"
cp "$case_dir/setting.cfg" "$work/"
[ -f "$case_dir/input.map" ] && cp "$case_dir/input.map" "$work/"
cd "$work"
# shellcheck disable=SC2046
./tavrio --batch $(cat "$case_dir/args") "$@" --out out.map > status.txt
sed 's/ 用时.*//' status.txt > status.cut
cmp status.cut "$case_dir/expected.status"
cmp out.map "$case_dir/expected.map"
