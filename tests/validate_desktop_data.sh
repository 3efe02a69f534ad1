#!/bin/sh
# Checks one of the files that integrate Tavrio with the desktop, with the
# tool a desktop uses to read it. Exit 77 (skipped) when the tool is missing.
#   validate_desktop_data.sh launcher|metainfo|mime DATA_DIR
set -eu
kind=$1
data=$2
id=io.github.tavrio.Tavrio

need() {
    command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed: skipped"; exit 77; }
}

case $kind in
launcher)
    need desktop-file-validate
    out=$(desktop-file-validate --no-hints "$data/$id.desktop" 2>&1) || { echo "$out"; exit 1; }
    [ -z "$out" ] || { echo "$out"; exit 1; }
    # What the launcher names must exist among the installed files.
    grep -qx 'MimeType=application/x-tavrio-map;' "$data/$id.desktop"
    grep -q 'type="application/x-tavrio-map"' "$data/tavrio-mime.xml"
    grep -qx 'Icon=tavrio' "$data/$id.desktop"
    [ -f "$data/icons/tavrio.svg" ]
    ;;
metainfo)
    need appstreamcli
    appstreamcli validate --no-net "$data/$id.metainfo.xml"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$data/$id.metainfo.xml"
    ;;
mime)
    need update-mime-database
    db=$(mktemp -d)
    trap 'rm -rf "$db"' EXIT
    mkdir "$db/packages"
    cp "$data/tavrio-mime.xml" "$db/packages/tavrio.xml"
    update-mime-database "$db" >/dev/null 2>&1
    grep -qx 'application/x-tavrio-map:\*\.map' "$db/globs"
    grep -qx 'application/x-tavrio-map text/plain' "$db/subclasses"
    ;;
*)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
echo "$kind: ok"
