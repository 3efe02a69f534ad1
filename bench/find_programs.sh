# Sourced by the bench scripts: finds the tavrio executable and builds the
# reference solver. TAVRIO and TSP_REF in the environment take precedence.
repo=$(cd "$(dirname "$0")/.." && pwd)

find_tavrio() {
    if [ -n "${TAVRIO:-}" ]; then
        echo "$TAVRIO"
        return
    fi
    # The most recently built one of the usual build directories, leaving
    # out sanitizer builds, which run many times slower.
    newest=$(ls -t "$repo"/build*/ui/tavrio 2>/dev/null | while IFS= read -r exe; do
        grep -qs '^TAVRIO_SANITIZE:STRING=.' "${exe%/ui/tavrio}/CMakeCache.txt" || { echo "$exe"; break; }
    done)
    if [ -z "$newest" ]; then
        echo "no tavrio executable without sanitizers under $repo/build*/ui; build it or set TAVRIO" >&2
        exit 2
    fi
    echo "$newest"
}

find_tsp_ref() {
    if [ -n "${TSP_REF:-}" ]; then
        echo "$TSP_REF"
        return
    fi
    for dir in "$repo/../shared/ref" /work/shared/ref; do
        if [ -f "$dir/build.sh" ]; then
            out=${TMPDIR:-/tmp}/tsp_ref.$(id -u)
            if [ ! -x "$out" ] || [ "$dir/tsp_ref.cpp" -nt "$out" ]; then
                sh "$dir/build.sh" "$out" > /dev/null || exit 2
            fi
            echo "$out"
            return
        fi
    done
    echo "no reference solver: ../shared/ref not found; set TSP_REF" >&2
    exit 2
}

# A work directory holding a copy of tavrio and a "setting.cfg" with the
# default settings and the picture log off (GBK, as the program writes it).
make_workdir() {
    dir=$(mktemp -d)
    cp "$1" "$dir/tavrio"
    printf '%s\n' "种子数量 = 12" "子女数量 = 36" "最大转移数 = 10" "灾变初始值 = 800" \
        "灾变倍增值 = 3.600000" "图片日志 = FALSE" | iconv -f UTF-8 -t GBK > "$dir/setting.cfg"
    echo "$dir"
}
