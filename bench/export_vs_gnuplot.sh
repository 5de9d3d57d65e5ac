#!/bin/sh
# Whole-process time of `korvane9 --export` of an 80 000-point kinetics file (about 5 MB) to a
# 1200 x 700 PNG, against gnuplot (Debian package gnuplot-nox, pngcairo terminal, two line
# series) drawing the same file at the same size. Use a Release build with benchmarks:
#   bench/export_vs_gnuplot.sh BUILD_DIR [RUNS]
# Prints each run's wall time and the median of both.
set -eu
build=${1:?usage: export_vs_gnuplot.sh BUILD_DIR [RUNS]}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/data_file_bench" --write-fixture="$work/kinetics80000.sp2"
cat >"$work/plot.gp" <<GP
set terminal pngcairo size 1200,700
set output '$work/gnuplot.png'
set datafile separator whitespace
plot '$work/kinetics80000.sp2' skip 3 using (\$1/60):(\$2/360) with lines title 'Channel 1', \
     '' skip 3 using (\$1/60):(\$3/360) with lines title 'Channel 2'
GP

# Seconds of wall time of one run of "$@", by the shell's clock in nanoseconds.
seconds() {
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$start $end" | awk '{ printf "%.3f\n", ($2 - $1) / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

export QT_QPA_PLATFORM=offscreen
korvane="$build/bin/korvane9"
[ -x "$korvane" ] || korvane="$build/src/korvane9"
[ -x "$korvane" ] || korvane="$build/korvane9"
seconds "$korvane" --export "$work/kinetics80000.sp2" --to "$work/korvane.png" --size 1200x700 >/dev/null
seconds gnuplot "$work/plot.gp" >/dev/null
: >"$work/k.txt"
: >"$work/g.txt"
i=0
while [ "$i" -lt "$runs" ]; do
    seconds "$korvane" --export "$work/kinetics80000.sp2" --to "$work/korvane.png" --size 1200x700 >>"$work/k.txt"
    seconds gnuplot "$work/plot.gp" >>"$work/g.txt"
    i=$((i + 1))
done
echo "korvane9 --export, s: $(tr '\n' ' ' <"$work/k.txt")"
echo "gnuplot pngcairo, s:  $(tr '\n' ' ' <"$work/g.txt")"
k=$(median <"$work/k.txt")
g=$(median <"$work/g.txt")
echo "median: korvane9 $k s, gnuplot $g s, ratio $(echo "$k $g" | awk '{ printf "%.3f", $1 / $2 }')"
