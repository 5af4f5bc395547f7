#!/usr/bin/env bash
# Renders the effect with two builds of the plugin over a table of options
# and sizes (every palette, debris material, render scale, motion reveal,
# mask source and scope, inertia off, the ends of the flowers' ranges, wide,
# portrait and odd sizes) and compares their pictures frame by frame, with
# orin-bench --against (which gives both the same inputs and host times).
#   bench/compare-effect-pictures.sh OTHER [ORIN_BENCH]
# OTHER: the other build's folder or plugin module; ORIN_BENCH: default the
# one built beside this script's build (build/bench/orin-bench).
# Prints one line per case; exit status 1 when any case's pictures differ.
set -uo pipefail
other=$1
bench=${2:-$(dirname "$0")/../build/bench/orin-bench}
frames=${ORIN_COMPARE_FRAMES:-4}  # measured frames per module, after the warm-up

cases=(
    "320x180,180x320,201x113|"
    "320x180|Palette=Pink"
    "320x180|Palette=Gold"
    "320x180|Palette=Cyan"
    "320x180|Render_Scale=Full"
    "320x180|Render_Scale=75%"
    "320x180|Render_Scale=50%"
    "320x180|Motion_Mode=Motion Motion=0.6"
    "180x320|Motion_Mode=Motion Render_Scale=75%"
    "320x180|Mask_Source=1"
    "320x180|Scope=0"
    "320x180|Scope=0 Density=1 Size=0.2"
    "320x180|Inertia=0"
    "320x180|Inertia=2"
    "320x180|Edge_Smooth=0"
    "320x180|Volume_3D=1 Mix=0.5 Glow=1 Body_Tint=1"
    "320x180|Density=0"
    "320x180|Size=0.02 Drift=2 Spin=0"
    "320x180|Size=0.2 Drift=0 Spin=2"
)
for material in Auto Fragment Solid 4 Water Viscous 7 Light Sparks 10 Digital; do
    cases+=("240x135|Material=$material Debris=1")
done
cases+=("192x108|Material=Solid Debris=1 Render_Scale=50%")

status=0
for entry in "${cases[@]}"; do
    sizes=${entry%%|*}
    params=${entry#*|}
    args=()
    for p in $params; do args+=(--param "$p"); done
    out=$("$bench" --against "$other" --sizes "$sizes" --frames "$frames" --alternations 1 --warmup 1 "${args[@]}" 2>&1)
    lines=$(grep '^pictures' <<<"$out")
    if [ -z "$lines" ]; then
        echo "FAILED  ${params:-defaults} at $sizes:"; echo "$out" | tail -3; status=1; continue
    fi
    while read -r _ size verdict; do
        printf '%-8s %-40s %-9s %s\n' "$( [[ $verdict == byte* ]] && echo same || echo DIFFERS)" "${params:-defaults}" "$size" "$verdict"
        [[ $verdict == byte* ]] || status=1
    done <<<"$lines"
done
exit $status
