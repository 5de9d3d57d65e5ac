#!/usr/bin/env bash
# The layer check on a copy of src/ with one wrong include added at a time: each must be refused,
# naming its file and line; the copy as it stands must pass.
set -euo pipefail
src="${1:?usage: check_layers_test.sh SRC_DIR}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fresh_copy() {
    rm -rf "$work/src"
    cp -r "$src" "$work/src"
}

fresh_copy
if ! out=$("$work/src/check_layers.sh" 2>&1); then
    echo "FAIL: the unchanged tree is refused:"
    echo "$out"
    failed=1
fi

# file to add | its text | what the check must print
cases=(
    'link/zz_wrong.cpp|#include "measure/scan.h"|link/zz_wrong.cpp:1: includes "measure/scan.h"'
    'state/zz_wrong.h|#pragma once\n#include "link/transport.h"|state/zz_wrong.h:2: includes "link/transport.h"'
    'shell/zz_wrong.cpp|#include "config/options.h"|shell/zz_wrong.cpp:1: includes "config/options.h"'
    'curve/zz_wrong.cpp|#include "fluidics/pump_control.h"|fluidics/ is layer 6'
    'kinetics/zz_wrong.cpp|#include "app/simulation.h"|kinetics/zz_wrong.cpp:1: includes "app/simulation.h"'
    'measure/zz_wrong.cpp|#include "sim/instrument.h"|measure/zz_wrong.cpp:1: includes "sim/instrument.h"'
    'files/zz_wrong.cpp|// a logic file\n\n#include "auxiliary/notes_window.h"|files/zz_wrong.cpp:3: includes "auxiliary/notes_window.h": a logic file includes no window header'
    'curve/zz_wrong.cpp|#include "nowhere/thing.h"|folder nowhere/ has no layer'
    'newfolder/zz_wrong.cpp|int unplaced;|newfolder/: folder has no layer'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file text expected <<<"$c"
    fresh_copy
    mkdir -p "$(dirname "$work/src/$file")"
    printf '%b\n' "$text" >"$work/src/$file"
    if out=$("$work/src/check_layers.sh" 2>&1); then
        echo "FAIL: $file ($text) passed the check"
        failed=1
    elif ! grep -qF -- "$expected" <<<"$out"; then
        echo "FAIL: $file: expected \"$expected\" in:"
        echo "$out"
        failed=1
    fi
done

# Allowed: a window of files/ including headers of a lower folder and of its own.
fresh_copy
printf '#include "curve/dip.h"\n#include "files/view_file.h"\n' >"$work/src/files/zz_ok_window.cpp"
if ! out=$("$work/src/check_layers.sh" 2>&1); then
    echo "FAIL: allowed includes refused:"
    echo "$out"
    failed=1
fi

[ "$failed" = 0 ] && echo "check_layers: ${#cases[@]} wrong includes refused, the tree passes"
exit "$failed"
