#!/usr/bin/env bash
# What orin-live adds to the effect: its warm frame at one size against the
# effect's own frame at that size, alternating the two measurements so that
# the load of the moment weighs on both alike.
#   bench/live-bench.sh [options]
#     --build DIR      the build tree holding tools/orin-live and
#                      bench/orin-bench (default: build)
#     --size WxH       output size (default 960x540)
#     --input PATH     what orin-live shows (default: the built-in performer);
#                      the effect's own frame is measured over the performer
#     --alternations N pairs of measurements (default 5)
#     --no-panel       orin-live without its panel
# Each pair: orin-bench's median effect frame at the size (PROCESS_OPENGL
# until the GPU is done, upload excluded), then orin-live run twice under
# its own X server without a window manager, with --fixed-step, for SHORT
# and LONG frames: its warm frame is the difference of the two runs' times
# over the frames between (start-up and the first frames' program
# compilation cancel out). The ratio printed is the median over the pairs;
# orin-live's own split of a frame (input, effect, window) is printed from
# the long runs.
set -euo pipefail
build=build size=960x540 input= alternations=5 panel=()
while (($#)); do
    case $1 in
        --build) build=$2; shift ;;
        --size) size=$2; shift ;;
        --input) input=$2; shift ;;
        --alternations) alternations=$2; shift ;;
        --no-panel) panel=(--no-panel) ;;
        -h | --help) awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) echo "live-bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
live=$build/tools/orin-live bench=$build/bench/orin-bench
for tool in "$live" "$bench"; do
    [[ -x $tool ]] || { echo "live-bench.sh: $tool is not built" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "live-bench.sh: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
short=6 long=18
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds the effect of one orin-live run took for its frames, from the line
# it prints when it quits: "orin-live: 18 frames in 7.9 s, ...".
live_run() {  # frames -> prints "seconds|summary"
    local frames=$1 line
    xvfb-run -a -s "-screen 0 1600x900x24" "$live" --fixed-step --size "$size" --frames "$frames" \
        ${input:+--input "$input"} "${panel[@]}" >"$work/live.log" 2>&1 ||
        { cat "$work/live.log" >&2; echo "live-bench.sh: orin-live failed" >&2; exit 1; }
    line=$(grep -m1 '^orin-live: [0-9]* frames in ' "$work/live.log")
    echo "$(sed 's/.* frames in \([0-9.]*\) s.*/\1/' <<<"$line")|${line#orin-live: }"
}

echo "orin-live at $size over ${input:-the built-in performer}${panel:+, without the panel}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %12s %16s %8s\n' pair "effect ms" "live ms/frame" ratio
ratios=()
for ((pair = 1; pair <= alternations; pair++)); do
    "$bench" --sizes "$size" --frames 5 --reference-frames 5 >"$work/bench.log" 2>&1 ||
        { cat "$work/bench.log" >&2; echo "live-bench.sh: orin-bench failed" >&2; exit 1; }
    effect=$(awk -v size="$size" '$1 == "Orin_Petalfall" && $2 == size { print $3; exit }' "$work/bench.log")
    IFS='|' read -r short_seconds _ < <(live_run $short)
    IFS='|' read -r long_seconds summary < <(live_run $long)
    frame=$(awk -v a="$short_seconds" -v b="$long_seconds" -v n=$((long - short)) 'BEGIN { printf "%.1f", 1000 * (b - a) / n }')
    ratio=$(awk -v f="$frame" -v e="$effect" 'BEGIN { printf "%.3f", f / e }')
    ratios+=("$ratio")
    printf '%-5s %12s %16s %8s   (%s)\n' "$pair" "$effect" "$frame" "$ratio" "$summary"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "live / effect at $size: $median (median of $alternations; pairs: ${ratios[*]}); load average $(cut -d' ' -f1-3 /proc/loadavg)"
