#!/usr/bin/env bash
# Keeps the direction of dependency between the folders of src/: reads every #include "..."
# under the folder given (default: the one this script is in) and names, by file and line, each
# include of a folder on the same or a higher layer (layers.txt beside this script) and each
# window header included by a logic file. Exits 1 when it finds any, 2 on a bad table or tree.
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}"
table="$src/layers.txt"
[ -f "$table" ] || { echo "check_layers: no layer table at $table" >&2; exit 2; }
[ -d "$src" ] || { echo "check_layers: no folder $src" >&2; exit 2; }

# Every folder of src/ holding sources must have a layer.
status=0
for dir in "$src"/*/; do
    name=$(basename "$dir")
    compgen -G "$dir*.cpp" >/dev/null || compgen -G "$dir*.h" >/dev/null || continue
    if ! awk -v n="$name" '$1 == n && $0 !~ /^#/ { found = 1 } END { exit !found }' "$table"; then
        echo "$name/: folder has no layer in layers.txt" >&2
        status=1
    fi
done

cd "$src"
files=$(find . -mindepth 2 -name '*.h' -o -mindepth 2 -name '*.cpp' | sed 's|^\./||' | sort)
[ -n "$files" ] || { echo "check_layers: no sources under $src" >&2; exit 2; }
# shellcheck disable=SC2086
awk -v table="$table" '
    BEGIN {
        while ((getline line < table) > 0) {
            if (line ~ /^[ \t]*(#|$)/) continue
            split(line, f, /[ \t]+/)
            layer[f[1]] = f[2] + 0
        }
        window = "_(window|dialog|widget|ui)\\.(h|cpp)$"
        bad = 0
    }
    FNR == 1 {
        folder = FILENAME; sub(/\/.*/, "", folder)
        logic = !(FILENAME ~ window) && FILENAME !~ /(^|\/)main\.cpp$/
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        if (index(target, "/") == 0) next
        to = target; sub(/\/.*/, "", to)
        where = FILENAME ":" FNR ": "
        if (!(to in layer)) {
            print where "includes \"" target "\": folder " to "/ has no layer in layers.txt"
            bad = 1
        } else if (to != folder && layer[to] >= layer[folder]) {
            print where "includes \"" target "\": " folder "/ (layer " layer[folder] \
                  ") may include only lower layers, " to "/ is layer " layer[to]
            bad = 1
        }
        if (logic && target ~ window) {
            print where "includes \"" target "\": a logic file includes no window header"
            bad = 1
        }
    }
    END { exit bad }
' $files || status=1
exit "$status"
