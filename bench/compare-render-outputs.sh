#!/usr/bin/env bash
# Renders the same runs with two builds of orin-render and compares the
# outputs: PNG folders by their pixels (every channel, alpha included: the
# PNG compression settings may differ between builds, the pictures may
# not), video files byte for byte from byte 601 on (builds before the
# containers were written bit-exact put a random segment UID and the date
# in a Matroska header's first 600 bytes). H.264 is compared too; it
# differs whenever the encoder settings do. PNG pixels are compared with
# ImageMagick's compare.
#   bench/compare-render-outputs.sh OLD-orin-render NEW-orin-render H264-CLIP [FRAMES]
# Each tool uses the plugin built beside it. Exit status 1 when a lossless
# output differs.
set -uo pipefail
old=$1 new=$2 clip=$3 frames=${4:-4}
work=$(mktemp -d /tmp/orin-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
export FX_DEMO_CLOCK=1  # the effect's clock follows the host time
status=0

run() {  # name, then the tool's arguments with OUT for the output
    local name=$1 side exe
    shift
    for side in old new; do
        exe=$old; [ $side = new ] && exe=$new
        "$exe" --quiet "${@//OUT/$work/$side-$name}" || { echo "$side $name: the run failed"; status=1; }
    done
    local a=$work/old-$name b=$work/new-$name
    if [ -d "$a" ]; then
        local file differing=0 bytes=same
        for file in "$a"/*.png; do
            cmp -s "$file" "$b/${file##*/}" && continue
            bytes=other
            [ "$(compare -metric AE "$file" "$b/${file##*/}" null: 2>&1)" = 0 ] || differing=$((differing + 1))
        done
        [ "$(ls "$a" | wc -l)" = "$(ls "$b" | wc -l)" ] || differing=$((differing + 1))
        if ((differing == 0)); then echo "same    $name ($(ls "$a" | wc -l) PNG files, $bytes bytes, same pixels)"
        else echo "DIFFERS $name ($differing PNG files)"; status=1; fi
        return
    fi
    a=$(ls "$work"/old-"$name".*) b=$(ls "$work"/new-"$name".*)
    if [ "$(stat -c %s "$a")" = "$(stat -c %s "$b")" ] && cmp -s <(tail -c +601 "$a") <(tail -c +601 "$b"); then
        echo "same    $name ($(stat -c %s "$a") bytes)"
    else
        echo "DIFFERS $name"
        case $a in *.mp4) ;; *) status=1 ;; esac
    fi
}

run png --input "$clip" --out OUT --frames "$frames"
run ffv1 --input "$clip" --out OUT.mkv --frames "$frames"
run prores --input "$clip" --out OUT.mov --frames "$frames"
run h264 --input "$clip" --out OUT.mp4 --frames "$frames"
run demo-pow2 --size 320x180 --frames 6 --pad pow2 --out OUT
run demo-ffv1 --size 320x180 --frames 6 --param Palette=Gold --out OUT.mkv
# Footage with alpha in, into each lossless output.
"$old" --quiet --size 320x180 --frames 6 --out "$work/alpha.mkv"
run alpha-png --input "$work/alpha.mkv" --out OUT
run alpha-ffv1 --input "$work/alpha.mkv" --out OUT.mkv --background '#3366CC'
run alpha-prores --input "$work/alpha.mkv" --out OUT.mov
mkdir -p "$work/stills"
"$old" --quiet --size 200x120 --frames 3 --out "$work/stills"
run stills-pad --input "$work/stills" --out OUT --frames 3 --pad 7
exit $status
