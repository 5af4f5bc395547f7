#!/usr/bin/env bash
# Renders the gallery of the guide: contact sheets of the effect made with
# orin-render at fixed host times (frame i of a run at 15 frames per second
# is rendered at i/15 s), laid out with ImageMagick's montage into small
# palette PNGs:
#   palette-<name>.png     each palette over the built-in performer, 4 moments
#   material-<name>.png    each debris material, 4 moments
#   param-<name>.png       each parameter at the two ends of its range
#   footage-performer.png  the built-in performer (alpha matte), 4 moments
#   footage-opaque.png     an opaque scene: the input, "Luma Key" as mask
#                          source, and "Motion Mode" on "Motion"
#
#   scripts/gallery.sh [options] [output-folder]       (default: docs/gallery)
#     --size WxH     size of one picture (default 256x144)
#     --quick        a few frames a sheet, for checking that the script and
#                    every parameter and label it names still work (CI runs
#                    it at a tiny size into a temporary folder)
#     --render PATH  the orin-render to use (default: build/tools/orin-render,
#                    built first)
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

size=256x144
quick=false
render=
out_dir=
while (($#)); do
    case $1 in
        --size) size=${2:?--size needs WxH}; shift 2 ;;
        --quick) quick=true; shift ;;
        --render) render=${2:?--render needs a path}; shift 2 ;;
        -h | --help) sed -n '2,20p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "gallery.sh: unknown option $1" >&2; exit 2 ;;
        *) out_dir=$1; shift ;;
    esac
done
out_dir=${out_dir:-$repo_root/docs/gallery}
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "gallery.sh: --size takes WxH, not '$size'" >&2; exit 2; }

source "$repo_root/scripts/install-deps.sh"
orin_install_missing "${orin_gallery_packages[@]}"
if [[ -z $render ]]; then
    "$repo_root/scripts/build-linux.sh" "$repo_root/build" orin-render Orin_Petalfall
    render=$repo_root/build/tools/orin-render
fi

fps=15
if $quick; then
    moments=(0 1 2 3)  # frame indices of the 4-moment sheets
    still=1            # the frame of the parameter sheets
else
    moments=(12 24 36 48)  # 0.8, 1.6, 2.4 and 3.2 s
    still=36               # 2.4 s: the spring and the debris have settled in
fi
last_moment=${moments[-1]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out_dir"

# Seconds of a frame index, as the tile labels show them.
seconds() { awk -v i="$1" -v f="$fps" 'BEGIN { printf "%.1f s", i / f }'; }

# Renders frames 0..last into a folder of its own.
#   render_run <folder> <last-frame> [orin-render options...]
render_run() {
    local folder=$1 last=$2
    shift 2
    "$render" --quiet --out "$work/$folder" --frames $((last + 1)) --fps "$fps" --size "$size" "$@" </dev/null
}

stage='#141414'  # the sheets' background

# Lays tiles out into one sheet, on a dark stage, as a palette PNG.
#   sheet <output.png> <title> <columns> (<label> <picture>)...
sheet() {
    local output=$1 title=$2 columns=$3
    shift 3
    local inputs=()
    while (($#)); do
        inputs+=(-label "$1" "$2")
        shift 2
    done
    montage -font DejaVu-Sans -pointsize 11 -background "$stage" -fill '#d8d8d8' \
        -bordercolor '#3a3a3a' -border 1 "${inputs[@]}" \
        -tile "${columns}x" -geometry "$size+4+4" -alpha remove "$work/tiles.png"
    # The title above, wrapped to the sheet's width.
    convert -background "$stage" -fill '#e8e8e8' -font DejaVu-Sans -pointsize 14 \
        -size "$(identify -format %w "$work/tiles.png")x" -gravity center "caption:$title" \
        -bordercolor "$stage" -border 0x5 "$work/tiles.png" -append \
        -alpha remove -depth 8 -strip "PNG8:$out_dir/$output"
}

# A sheet of one run at the 4 moments.
#   moments_sheet <output.png> <title> [orin-render options...]
moments_sheet() {
    local output=$1 title=$2
    shift 2
    local folder=${output%.png}
    render_run "$folder" "$last_moment" "$@"
    local tiles=() i
    for i in "${moments[@]}"; do
        tiles+=("$(seconds "$i")" "$work/$folder/$(printf 'frame_%04d.png' "$i")")
    done
    sheet "$output" "$title" 4 "${tiles[@]}"
}

# File-name form of a label: "Leaf Paper" -> leaf-paper.
slug() { tr 'A-Z' 'a-z' <<<"$1" | tr -c 'a-z0-9\n' '-' | sed 's/-\{2,\}/-/g; s/-$//'; }

count=0
for palette in Purple Pink Gold Cyan; do
    moments_sheet "palette-$(slug "$palette").png" "Palette: $palette" --param "Palette=$palette"
    count=$((count + 1))
done

# Debris 0.8: enough pieces to see what the material does.
for material in Fragment Solid "Leaf Paper" Water Viscous "Gas Fire" Light Sparks "Sand Dust" Digital; do
    moments_sheet "material-$(slug "$material").png" "Material: $material (Debris 0.8)" \
        --param "Material=$material" --param Debris=0.8
    count=$((count + 1))
done

# name | low end | high end | what both renders share (orin-render options,
# "~" standing for a space inside a value)
# Some parameters only show with others set: the motion parameters with
# "Motion Mode" on over the opaque scene, the debris ones with a material,
# "Luma Key" with the luma key as mask source.
parameters=$(cat <<'TABLE'
Size|0.02|0.2|
Density|0|1|
Drift|0|2|
Glow|0|1|
Body_Tint|0|1|
Spin|0|2|
Volume_3D|0|1|
Mix|0|1|
Motion_Mode|No Motion|Motion|--demo luma
Motion|0|1|--demo luma --param Motion_Mode=Motion
Motion_Sens|0|1|--demo luma --param Motion_Mode=Motion
Motion_Decay|0|0.99|--demo luma --param Motion_Mode=Motion
Debris|0|1|--param Material=Auto
Collide|0|1|--param Material=Solid --param Debris=1
Ground|0|1|--param Material=Solid --param Debris=1
Edge_Smooth|0|1|
Inertia|0|2|
Scope|Full Frame|Person|
Mask_Source|Alpha (OrinAlpha)|Luma Key|
Luma_Key|0|1|--demo luma --param Mask_Source=Luma~Key
Render_Scale|Auto|50%|
TABLE
)
while IFS='|' read -r name low high shared; do
    options=()
    [[ -n $shared ]] && read -r -a options <<<"$shared"
    options=("${options[@]//\~/ }")
    display=${name//_/ }
    tiles=()
    for end in low high; do
        value=${!end}
        folder="param-$(slug "$name")-$end"
        render_run "$folder" "$still" "${options[@]}" --param "$name=$value"
        tiles+=("$display = $value" "$work/$folder/$(printf 'frame_%04d.png' "$still")")
    done
    title="$display at the two ends, $(seconds "$still")"
    [[ -n $shared ]] && title+=" ($(sed 's/--param //g; s/--demo luma/opaque scene,/; s/~/ /g' <<<"$shared"))"
    sheet "param-$(slug "$name").png" "$title" 2 "${tiles[@]}"
    count=$((count + 1))
done <<<"$parameters"

moments_sheet footage-performer.png "The built-in performer (alpha matte)"
count=$((count + 1))

# The opaque scene: its input (the effect mixed out, no inertia or edge
# smoothing: the picture as it comes in), keyed by luma, and with the effect
# shown only where the picture moves.
render_run opaque-input "$last_moment" --demo luma --param Mix=0 --param Inertia=0 --param Edge_Smooth=0
render_run opaque-luma "$last_moment" --demo luma --param "Mask_Source=Luma Key"
render_run opaque-motion "$last_moment" --demo luma --param Motion_Mode=Motion
tiles=()
for row in input:"input" luma:"Mask Source: Luma Key" motion:"Motion Mode: Motion"; do
    for i in "${moments[@]}"; do
        tiles+=("${row#*:}, $(seconds "$i")" "$work/opaque-${row%%:*}/$(printf 'frame_%04d.png' "$i")")
    done
done
sheet footage-opaque.png "An opaque scene" 4 "${tiles[@]}"
count=$((count + 1))

echo "gallery: $count sheets in $out_dir ($(du -sh "$out_dir" | cut -f1))"
