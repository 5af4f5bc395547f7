#!/usr/bin/env bash
# Renders the pictures of the guide with orin-render, frame i of every run at
# i/15 s on the tools' own clock, over scenes this script makes itself, and
# lays them out with ImageMagick:
#   param-<name>.png      each parameter at the two ends of its range (each
#                         label of an option), over a scene where it shows
#   anim-<name>.webp      looping animations of what moves: Drift, Spin,
#                         Inertia, Edge Smooth, Motion Decay (the two ends
#                         side by side) and each debris material; 2 s at
#                         7.5 frames a second (every other frame of the
#                         run), lossy WebP, to keep them small
#   what-you-see.png      the clip, the effect alone (transparent around the
#                         dancer) and the two ways to keep the background
#   recipe-<name>.png     the guide's three recipes for ordinary footage
#   hero.png              the README's first picture, twice the tile size
# Every tile lies on a checkerboard, so what the effect leaves transparent
# shows as transparent; every sheet has one backdrop. A parameter sheet
# names its tiles' rectangles in its PNG comment ("tiles WxH+X+Y ..."),
# which tests/docs/ reads to check that its tiles differ visibly.
#
# Scenes, all made here (no footage is downloaded):
#   matted   the built-in performer with its alpha matte
#   close    the same performer close up (the upper body, twice as large)
#   keying   the close-up with a poor key: a boiling, soft matte edge and
#            green spill around it
#   stage    a dancer under a spot on a dark stage, opaque
#   club     a club camera: two dancers before a busy, lit brick wall,
#            opaque, with a little sensor noise in every frame
#
#   scripts/gallery.sh [options] [output-folder]       (default: docs/gallery)
#     --size WxH     size of one tile (default 480x270)
#     --quick        a few frames a run, for checking that the script and
#                    every parameter and label it names still work (CI runs
#                    it at a tiny size into a temporary folder)
#     --render PATH  the orin-render to use (default: build/tools/orin-render,
#                    built first)
# The same orin-render and ImageMagick give the same bytes on every run.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

size=480x270
quick=false
render=
out_dir=
while (($#)); do
    case $1 in
        --size) size=${2:?--size needs WxH}; shift 2 ;;
        --quick) quick=true; shift ;;
        --render) render=${2:?--render needs a path}; shift 2 ;;
        -h | --help) awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        -*) echo "gallery.sh: unknown option $1" >&2; exit 2 ;;
        *) out_dir=$1; shift ;;
    esac
done
out_dir=${out_dir:-$repo_root/docs/gallery}
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "gallery.sh: --size takes WxH, not '$size'" >&2; exit 2; }
W=${BASH_REMATCH[1]}
H=${BASH_REMATCH[2]}
((W >= 16 && H >= 16)) || { echo "gallery.sh: --size is at least 16x16" >&2; exit 2; }

source "$repo_root/scripts/install-deps.sh"
orin_install_missing "${orin_gallery_packages[@]}"
if [[ -z $render ]]; then
    "$repo_root/scripts/build-linux.sh" "$repo_root/build" orin-render Orin_Petalfall
    render=$repo_root/build/tools/orin-render
fi

fps=15
if $quick; then
    still=2                # the frame of the stills
    anim_first=1           # the frames of the animations
    anim_last=3
else
    still=36               # 2.4 s: the spring and the debris have settled in
    anim_first=30          # 2.0 s to 3.9 s: two seconds, 15 frames
    anim_last=58
fi
partner_delay=9  # the club's second dancer is this many frames ahead of the first
last_input=$((anim_last + partner_delay))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out_dir"

# ---- Look of the pictures --------------------------------------------------

backdrop='#1d1d22'
text_colour='#e4e4e4'
font=DejaVu-Sans
pad=$((H / 40 + 2))                       # between tiles and around them
label_size=$((H * 14 / 270)); ((label_size >= 7)) || label_size=7
title_size=$((H * 16 / 270)); ((title_size >= 8)) || title_size=8
label_height=$((label_size * 2))
title_height=$((title_size * 5 / 2))
square=$((H / 17)); ((square >= 2)) || square=2

# The checkerboard that shows transparency: two dark greys, so that the
# effect's glow reads on it as it would on a dark layer below.
convert -size $((2 * square))x$((2 * square)) xc:'#2a2a2e' \
    -fill '#36363b' -draw "rectangle 0,0 $((square - 1)),$((square - 1))" \
    -draw "rectangle $square,$square $((2 * square - 1)),$((2 * square - 1))" \
    -write mpr:checker +delete -size "${W}x${H}" tile:mpr:checker -strip "$work/checker.png"

# PNG written the same every time: no time stamps.
png_options=(-define png:exclude-chunks=date,time)

# ---- Scenes ----------------------------------------------------------------

frame_name() { printf 'frame_%04d.png' "$1"; }

# Renders frames 0..last of a run into a folder of its own; a run already
# made with the same options is reused.
#   run_folder <last-frame> [orin-render options...]  -> prints the folder
run_folder() {
    local last=$1
    shift
    local key folder
    key=$(printf '%s\n' "$last" "$@" | md5sum | cut -c1-12)
    folder=$work/run-$key
    if [[ ! -d $folder ]]; then
        "$render" --quiet --out "$folder.partial" --frames $((last + 1)) --fps "$fps" --size "$size" "$@" </dev/null
        mv "$folder.partial" "$folder"
    fi
    echo "$folder"
}

# The built-in performer as it comes in: with Mix, Inertia and Edge Smooth
# at 0 the output is the input.
performer=$(run_folder "$last_input" --param Mix=0 --param Inertia=0 --param Edge_Smooth=0)

# Close up: the upper half of the frame around the performer, scaled to the
# full frame.
mkdir -p "$work/scene-close"
for ((i = 0; i <= last_input; i++)); do
    convert "$performer/$(frame_name "$i")" -crop "$((W / 2))x$((H / 2))+$((W / 4))+0" +repage \
        -resize "${W}x${H}!" -strip "$work/scene-close/$(frame_name "$i")"
done

# A poor key of the close-up: the matte's edge softened, then pushed in and
# out by blotchy noise that changes every frame (an edge that "boils"), with
# green spill wherever the matte lets some of the background through.
mkdir -p "$work/scene-keying"
for ((i = 0; i <= last_input; i++)); do
    close=$work/scene-close/$(frame_name "$i")
    convert "$close" -alpha extract -blur "0x$((H / 90 + 1))" \
        \( -size "${W}x${H}" xc:gray50 -seed $((500 + i)) -attenuate 1 +noise Gaussian -colorspace gray \
        -blur "0x$((H / 110 + 1))" -auto-level \) \
        -compose mathematics -define compose:args=0,1,1,-0.5 -composite -level 25%,75% "$work/matte.png"
    convert -size "${W}x${H}" xc:'#3a6a40' "$close" -compose over -composite \
        "$work/matte.png" -alpha off -compose copy_opacity -composite -strip "$work/scene-keying/$(frame_name "$i")"
done

# The dark stage: a curtain with folds, a soft beam from above and its pool
# of light on the floor, all darker (luma below 0.2) than any part of the
# dancer (0.3 and above), so a luma key between the two finds the dancer.
convert -size "${W}x${H}" xc: -fx "(0.045+0.03*pow(abs(sin(i*3.14159*14/w)),0.7))*(0.7+0.3*j/h)" \
    \( -size "${W}x${H}" xc:black -fill white \
    -draw "polygon $((W * 45 / 100)),0 $((W * 55 / 100)),0 $((W * 70 / 100)),$((H * 92 / 100)) $((W * 30 / 100)),$((H * 92 / 100))" \
    -blur "0x$((H / 14 + 1))" -evaluate multiply 0.06 \) -compose plus -composite \
    \( -size "${W}x${H}" xc:black -fill white \
    -draw "ellipse $((W / 2)),$((H * 90 / 100)) $((W * 19 / 100)),$((H * 7 / 100)) 0,360" \
    -blur "0x$((H / 30 + 1))" -evaluate multiply 0.10 \) -compose plus -composite \
    \( -size "${W}x${H}" xc:'#fff0d8' \) -compose multiply -composite -strip "$work/stage.png"
mkdir -p "$work/scene-stage"
for ((i = 0; i <= last_input; i++)); do
    convert "$work/stage.png" "$performer/$(frame_name "$i")" -compose over -composite -strip \
        "$work/scene-stage/$(frame_name "$i")"
done

# The club: a brick wall washed by coloured light (a seeded plasma) and
# three lamps, made at any size (the README's picture is twice the tile).
#   club_wall <w> <h> <output>
club_wall() {
    local w=$1 h=$2 output=$3
    local brick=$((h / 9))
    ((brick >= 2)) || brick=2
    convert -size 16x16 pattern:bricks -scale "$((brick * 100 / 16))%" -write mpr:brick +delete \
        -size "${w}x${h}" tile:mpr:brick -blur 0x0.7 -fx '0.55+0.45*u' -strip "$work/bricks.png"
    convert -size "${w}x${h}" -seed 11 plasma:fractal -blur "0x$((h / 90 + 1))" -auto-level -modulate 70,160 \
        -level 5%,110% "$work/bricks.png" -compose multiply -composite \
        \( -size "${w}x${h}" xc:black \
        -fill '#ff2bd0' -draw "circle $((w * 18 / 100)),$((h * 20 / 100)) $((w * 18 / 100 + h / 5)),$((h * 20 / 100))" \
        -fill '#20e0ff' -draw "circle $((w * 82 / 100)),$((h * 28 / 100)) $((w * 82 / 100 + h / 6)),$((h * 28 / 100))" \
        -fill '#ffb020' -draw "circle $((w * 55 / 100)),$((h * 8 / 100)) $((w * 55 / 100 + h / 8)),$((h * 8 / 100))" \
        -blur "0x$((h / 10 + 1))" \) -compose screen -composite -modulate 80,110 -strip "$output"
}
# Two dancers before it, the second smaller (further away) and in another
# phase of the dance; every frame has its own sensor noise.
club_wall "$W" "$H" "$work/club.png"
mkdir -p "$work/scene-club"
for ((i = 0; i <= anim_last; i++)); do
    convert "$work/club.png" \
        \( "$performer/$(frame_name $((i + partner_delay)))" -resize 60% \) \
        -geometry "+$((W * 56 / 100))+$((H * 32 / 100))" -compose over -composite \
        \( "$performer/$(frame_name "$i")" -resize 95% \) \
        -geometry "-$((W * 16 / 100))+$((H * 8 / 100))" -compose over -composite \
        -seed $((1000 + i)) -attenuate 0.3 +noise Gaussian -strip "$work/scene-club/$(frame_name "$i")"
done

# orin-render options of each scene.
scene_options() {
    case $1 in
        matted) ;;
        close | keying | stage | club) echo "--input $work/scene-$1/*.png" ;;
        *) echo "gallery.sh: no scene '$1'" >&2; return 1 ;;
    esac
}
scene_words() {
    case $1 in
        matted) echo "the built-in dancer with its alpha matte" ;;
        close) echo "the dancer close up" ;;
        keying) echo "the dancer close up, poorly keyed (a noisy matte edge)" ;;
        stage) echo "a dancer under a spot on a dark stage (opaque)" ;;
        club) echo "a club camera's picture (opaque, a little noise)" ;;
    esac
}

# ---- Layout ----------------------------------------------------------------

# A picture over the checkerboard, as a tile.
#   tile <picture> <output> [overlay]
tile() {
    if [[ -n ${3:-} ]]; then
        convert "$work/checker.png" "$1" -compose over -composite "$3" -compose over -composite "$2"
    else
        convert "$work/checker.png" "$1" -compose over -composite "$2"
    fi
}

# Lays tiles out in a grid under a title, with a label under each tile, on
# the backdrop. The PNG's comment lists the tiles' rectangles.
#   layout <output> <format> <title> <columns> (<label> <tile-picture>)...
layout() {
    local output=$1 format=$2 title=$3 columns=$4
    shift 4
    local count=$(($# / 2))
    local rows=$(((count + columns - 1) / columns))
    local sheet_w=$((pad + columns * (W + pad)))
    local sheet_h=$((title_height + rows * (H + label_height + pad)))
    local drawing=() rects=() k=0 x y
    # A palette PNG: quantised to 256 colours here (ImageMagick's own PNG8
    # reduction of more colours bands badly), without dithering, which
    # would more than double the file for no visible gain.
    local quantise=()
    [[ $format == PNG8 ]] && quantise=(+dither -colors 256)
    while (($#)); do
        x=$((pad + (k % columns) * (W + pad)))
        y=$((title_height + (k / columns) * (H + label_height + pad)))
        drawing+=(\( "$2" \) -geometry "+$x+$y" -composite)
        drawing+=(-gravity north -pointsize "$label_size" -annotate "+$((x + W / 2 - sheet_w / 2))+$((y + H + label_size / 3))" "$1"
            -gravity northwest)
        rects+=("${W}x${H}+$x+$y")
        k=$((k + 1))
        shift 2
    done
    convert -size "${sheet_w}x${sheet_h}" xc:"$backdrop" -font "$font" -fill "$text_colour" \
        -gravity north -pointsize "$title_size" -annotate "+0+$((title_size / 2))" "$title" -gravity northwest \
        -compose over "${drawing[@]}" "${quantise[@]}" -set comment "tiles ${rects[*]}" "${png_options[@]}" \
        "$format:$output"
}

# File-name form of a label: "Leaf Paper" -> leaf-paper.
slug() { tr 'A-Z' 'a-z' <<<"$1" | tr -c 'a-z0-9\n' '-' | sed 's/-\{2,\}/-/g; s/-$//'; }

# "Material=Solid Debris=1" -> "Material: Solid, Debris: 1"
settings_words() {
    local words=() setting
    for setting in "$@"; do words+=("${setting%%=*}: ${setting#*=}"); done
    local IFS=,
    sed 's/_/ /g; s/,/, /g' <<<"${words[*]}"
}

# Display name of a parameter: Body_Tint -> Body Tint.
display() { echo "${1//_/ }"; }

# --param options for settings "Name=value" ...
param_options() {
    local setting
    for setting in "$@"; do printf '%s\0' --param "$setting"; done
}

# Renders one run per value of a parameter on a scene with shared settings;
# prints the run folders, one a line.
#   value_runs <last> <scene> <name> <shared settings...> -- <values...>
value_runs() {
    local last=$1 scene=$2 name=$3
    shift 3
    local shared=()
    while [[ $1 != -- ]]; do shared+=("$1"); shift; done
    shift
    local scene_args value
    read -r -a scene_args <<<"$(scene_options "$scene")"
    for value in "$@"; do
        local params=()
        mapfile -d '' params < <(param_options "${shared[@]}" "$name=$value")
        run_folder "$last" "${scene_args[@]}" "${params[@]}"
    done
}

sheets=0
animations=0

# One sheet for a parameter: a tile per value at the still frame.
#   parameter_sheet <range|option> <name> <scene> <values (comma-separated)> [shared settings...]
parameter_sheet() {
    local kind=$1 name=$2 scene=$3 values=$4
    shift 4
    local shared=("$@") list folders=() tiles=() k value
    IFS=, read -r -a list <<<"$values"
    mapfile -t folders < <(value_runs "$still" "$scene" "$name" "${shared[@]}" -- "${list[@]}")
    for k in "${!list[@]}"; do
        value=${list[k]}
        tile "${folders[k]}/$(frame_name "$still")" "$work/tile-$k.png" "$(overlay_for "$name" "$still")"
        tiles+=("$(display "$name"): $value" "$work/tile-$k.png")
    done
    local title
    if [[ $kind == range ]]; then title="$(display "$name") at its two ends"; else title=$(display "$name"); fi
    title+=", over $(scene_words "$scene")"
    ((${#shared[@]})) && title+="; $(settings_words "${shared[@]}")"
    local columns=${#list[@]}
    ((columns <= 2)) || columns=2
    layout "$out_dir/param-$(slug "$name").png" PNG8 "$title" "$columns" "${tiles[@]}"
    sheets=$((sheets + 1))
}

# What to draw over a parameter's tiles: the dancer's true outline for
# Inertia, so that the lag behind the body shows.
overlay_for() {
    [[ $1 == Inertia ]] || return 0
    local outline=$work/outline-$2.png
    if [[ ! -f $outline ]]; then
        convert "$performer/$(frame_name "$2")" -alpha extract -threshold 50% -morphology EdgeIn Diamond:1 \
            -background white -alpha shape -strip "$outline"
    fi
    echo "$outline"
}

# The frames an animation shows: every other frame of its part of the run.
anim_step=2

# Assembles an animation from laid-out frames: lossy WebP, looping.
#   animation <output.webp> <frame pictures...>
animation() {
    local output=$1
    shift
    convert -delay "${anim_step}x$fps" -loop 0 "$@" -define webp:method=4 -quality 35 -strip "$output"
    animations=$((animations + 1))
}

# An animation of a parameter's two ends side by side.
#   parameter_animation <name> <scene> <low> <high> [shared settings...]
parameter_animation() {
    local name=$1 scene=$2 low=$3 high=$4
    shift 4
    local shared=("$@") folders=() frames=() i
    mapfile -t folders < <(value_runs "$anim_last" "$scene" "$name" "${shared[@]}" -- "$low" "$high")
    local title="$(display "$name") at its two ends, over $(scene_words "$scene")"
    ((${#shared[@]})) && title+="; $(settings_words "${shared[@]}")"
    for ((i = anim_first; i <= anim_last; i += anim_step)); do
        tile "${folders[0]}/$(frame_name "$i")" "$work/a.png" "$(overlay_for "$name" "$i")"
        tile "${folders[1]}/$(frame_name "$i")" "$work/b.png" "$(overlay_for "$name" "$i")"
        layout "$work/anim-$i.png" PNG24 "$title" 2 \
            "$(display "$name"): $low" "$work/a.png" "$(display "$name"): $high" "$work/b.png"
        frames+=("$work/anim-$i.png")
    done
    animation "$out_dir/anim-$(slug "$name").webp" "${frames[@]}"
}

# ---- The parameters --------------------------------------------------------

# kind | name | values | scene | shared settings (space-separated Name=value,
# "~" for a space inside a value)
# Each scene and setting is chosen so that the parameter's ends differ
# visibly: the flowers' shapes need Size, the rim needs the body untinted,
# the relief a close-up, the motion parameters a camera picture with Motion
# Mode on, the debris parameters a material, the key parameters an opaque
# picture.
parameters=$(cat <<'TABLE'
option|Palette|Purple,Pink,Gold,Cyan|matted|
range|Size|0.02,0.2|matted|
range|Density|0,1|matted|
range|Glow|0,1|matted|Body_Tint=0 Density=0.2
range|Body_Tint|0,1|matted|
range|Volume_3D|0,1|close|
range|Mix|0,1|matted|
option|Motion_Mode|No Motion,Motion|club|
range|Motion|0,1|club|Motion_Mode=Motion
range|Motion_Sens|0,1|club|Motion_Mode=Motion
range|Debris|0,1|matted|Material=Auto
range|Collide|0,1|matted|Material=Solid Debris=1
range|Ground|0,1|matted|Material=Solid Debris=1
option|Scope|Full Frame,Person|stage|Mask_Source=Luma~Key Luma_Key=0.25
option|Mask_Source|Alpha (OrinAlpha),Luma Key|stage|Luma_Key=0.25
range|Luma_Key|0,1|stage|Mask_Source=Luma~Key
option|Render_Scale|Full,50%|matted|
TABLE
)
while IFS='|' read -r kind name values scene shared; do
    settings=()
    [[ -n $shared ]] && read -r -a settings <<<"$shared"
    settings=("${settings[@]//\~/ }")
    parameter_sheet "$kind" "$name" "$scene" "$values" "${settings[@]}"
done <<<"$parameters"

# What moves: an animation of the two ends, and a still sheet of the same
# runs. Spin with larger flowers, so that they are seen to turn; Edge Smooth
# with Body Tint at 0, so that the body's alpha is the matte's.
animated=$(cat <<'TABLE'
Drift|0|2|matted|
Spin|0|2|matted|Size=0.16
Inertia|0|2|matted|
Edge_Smooth|0|1|keying|Body_Tint=0 Density=0.2
Motion_Decay|0|0.99|club|Motion_Mode=Motion
TABLE
)
while IFS='|' read -r name low high scene shared; do
    settings=()
    [[ -n $shared ]] && read -r -a settings <<<"$shared"
    parameter_animation "$name" "$scene" "$low" "$high" "${settings[@]}"
    mapfile -t folders < <(value_runs "$anim_last" "$scene" "$name" "${settings[@]}" -- "$low" "$high")
    # The still sheet comes from the same runs (run_folder finds them made).
    tile "${folders[0]}/$(frame_name "$still")" "$work/tile-0.png" "$(overlay_for "$name" "$still")"
    tile "${folders[1]}/$(frame_name "$still")" "$work/tile-1.png" "$(overlay_for "$name" "$still")"
    title="$(display "$name") at its two ends, over $(scene_words "$scene")"
    ((${#settings[@]})) && title+="; $(settings_words "${settings[@]}")"
    layout "$out_dir/param-$(slug "$name").png" PNG8 "$title" 2 \
        "$(display "$name"): $low" "$work/tile-0.png" "$(display "$name"): $high" "$work/tile-1.png"
    sheets=$((sheets + 1))
done <<<"$animated"

# Each debris material, moving.
for material in Fragment Solid "Leaf Paper" Water Viscous "Gas Fire" Light Sparks "Sand Dust" Digital; do
    folder=$(run_folder "$anim_last" --param "Material=$material" --param Debris=0.8)
    frames=()
    for ((i = anim_first; i <= anim_last; i += anim_step)); do
        tile "$folder/$(frame_name "$i")" "$work/a.png"
        layout "$work/anim-$i.png" PNG24 "Material: $material" 1 "Debris: 0.8" "$work/a.png"
        frames+=("$work/anim-$i.png")
    done
    animation "$out_dir/anim-material-$(slug "$material").webp" "${frames[@]}"
done

# ---- The background, the recipes and the README's picture ------------------

stage_args=(--input "$work/scene-stage/*.png")
club_args=(--input "$work/scene-club/*.png")

# What happens to the background: the dancer on the stage keyed by luma.
clip=$work/scene-stage/$(frame_name "$still")
keyed=$(run_folder "$still" "${stage_args[@]}" --param "Mask_Source=Luma Key" --param Luma_Key=0.25)
revealed=$(run_folder "$still" "${stage_args[@]}" --param "Mask_Source=Luma Key" --param Luma_Key=0.25 \
    --param Motion_Mode=Motion)
tile "$clip" "$work/t0.png"
tile "$keyed/$(frame_name "$still")" "$work/t1.png"
convert "$clip" "$keyed/$(frame_name "$still")" -compose over -composite "$work/t2.png"
tile "$revealed/$(frame_name "$still")" "$work/t3.png"
layout "$out_dir/what-you-see.png" PNG8 "What you will see: a dancer on a dark stage, Mask Source: Luma Key, Luma Key: 0.25" 2 \
    "The clip" "$work/t0.png" "The effect: the stage is gone (transparent)" "$work/t1.png" \
    "Kept: a copy of the clip on the layer below" "$work/t2.png" \
    "Kept: Motion Mode: Motion (the stage stands still)" "$work/t3.png"
sheets=$((sheets + 1))

# The recipes are the looks shipped in looks/: what the guide shows is what
# a look file loads.
# Recipe 1: a matted dancer, over another clip on the layer below.
recipe_matted=(--look "$repo_root/looks/matted-dancer.txt")
folder=$(run_folder "$still" "${recipe_matted[@]}")
tile "$performer/$(frame_name "$still")" "$work/t0.png"
tile "$folder/$(frame_name "$still")" "$work/t1.png"
convert "$work/club.png" "$folder/$(frame_name "$still")" -compose over -composite "$work/t2.png"
layout "$out_dir/recipe-matted.png" PNG8 "A matted dancer (Mask Source: Alpha)" 3 \
    "The clip (alpha matte)" "$work/t0.png" "The effect" "$work/t1.png" "Over another clip below" "$work/t2.png"
sheets=$((sheets + 1))

# Recipe 2: the stage, with the key too low and right.
recipe_stage=(--look "$repo_root/looks/spotlit-dancer.txt")
low_key=$(run_folder "$still" "${stage_args[@]}" "${recipe_stage[@]}" --param Luma_Key=0.12)
right_key=$(run_folder "$still" "${stage_args[@]}" "${recipe_stage[@]}" --param Luma_Key=0.25)
tile "$clip" "$work/t0.png"
tile "$low_key/$(frame_name "$still")" "$work/t1.png"
tile "$right_key/$(frame_name "$still")" "$work/t2.png"
convert "$clip" "$right_key/$(frame_name "$still")" -compose over -composite "$work/t3.png"
layout "$out_dir/recipe-stage.png" PNG8 "A dancer under a spot on a dark stage (Mask Source: Luma Key)" 2 \
    "The clip" "$work/t0.png" "Luma Key: 0.12 (too low: the spot is keyed too)" "$work/t1.png" \
    "Luma Key: 0.25" "$work/t2.png" "Luma Key: 0.25, over a copy of the clip" "$work/t3.png"
sheets=$((sheets + 1))

# Recipe 3: the club camera, without and with Motion Mode.
recipe_club=(--look "$repo_root/looks/club-camera.txt")
whole=$(run_folder "$still" "${club_args[@]}" "${recipe_club[@]}" --param "Motion_Mode=No Motion")
moving=$(run_folder "$still" "${club_args[@]}" "${recipe_club[@]}")
tile "$work/scene-club/$(frame_name "$still")" "$work/t0.png"
tile "$whole/$(frame_name "$still")" "$work/t1.png"
tile "$moving/$(frame_name "$still")" "$work/t2.png"
layout "$out_dir/recipe-club.png" PNG8 "A club camera with people moving (Motion Mode)" 3 \
    "The clip" "$work/t0.png" "Motion Mode: No Motion (all of it is body)" "$work/t1.png" \
    "Motion Mode: Motion" "$work/t2.png"
sheets=$((sheets + 1))

# The README's picture: the matted dancer's recipe over the club wall, at
# twice the tile size; dithered, as its large smooth gradients would show
# bands.
hero_size=$((2 * W))x$((2 * H))
"$render" --quiet --out "$work/hero" --frames $((still + 1)) --fps "$fps" --size "$hero_size" \
    "${recipe_matted[@]}" </dev/null
club_wall $((2 * W)) $((2 * H)) "$work/club-large.png"
convert "$work/club-large.png" "$work/hero/$(frame_name "$still")" -compose over -composite \
    -colors 256 "${png_options[@]}" "PNG8:$out_dir/hero.png"

echo "gallery: $sheets sheets, $animations animations and hero.png in $out_dir ($(du -sk "$out_dir" | cut -f1) KB)"
