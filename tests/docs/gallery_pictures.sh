#!/usr/bin/env bash
# The pictures of the guide and the README (docs/gallery/, made by
# scripts/gallery.sh):
#   - every picture the guide or the README links exists;
#   - every file of the gallery is linked by one of them (nothing unused is
#     committed);
#   - every animation has more than one frame;
#   - every parameter sheet shows its parameter: any two of its tiles (the
#     rectangles its PNG comment names) differ visibly. "Visibly": at least
#     MIN_CHANGED_PERCENT of the tile's pixels differ by more than FUZZ
#     (ImageMagick's colour distance; 10 % is 26 of 255 levels on every
#     channel, a change anyone sees side by side). The gallery renders every
#     tile at the same host time, so two tiles differ only where their
#     settings do: a parameter that changes nothing gives 0 %, and Edge
#     Smooth on a dancer who holds still (its steadying cannot be seen in a
#     still) 0.2 %; the faintest sheet that does show its parameter, Debris
#     (a few leaves on the floor), changes 2 %.
#   tests/docs/gallery_pictures.sh <repository>
set -uo pipefail
repo=${1:?usage: gallery_pictures.sh <repository>}
MIN_CHANGED_PERCENT=1
FUZZ=10%

source "$repo/scripts/checks.sh"

# Pictures a Markdown file links, one a line, relative to the repository.
#   linked_pictures <markdown> <its folder, relative to the repository>
linked_pictures() {
    grep -o '!\[[^]]*\]([^)]*)' "$repo/$1" | sed 's/.*](\(.*\))/\1/' | while read -r target; do
        [[ -n $2 ]] && echo "$2/$target" || echo "$target"
    done
}

linked=$( (linked_pictures docs/guide.md docs; linked_pictures README.md "") | sort -u)
[[ -n $linked ]] || fail "the guide links pictures" "none found"
missing=()
while read -r picture; do
    [[ -f $repo/$picture ]] || missing+=("$picture")
done <<<"$linked"
check "every linked picture exists" "" "${missing[*]}"

unused=()
for file in "$repo"/docs/gallery/*; do
    relative=docs/gallery/${file##*/}
    grep -qxF "$relative" <<<"$linked" || unused+=("$relative")
done
check "every gallery file is linked by the guide or the README" "" "${unused[*]}"

for animation in "$repo"/docs/gallery/anim-*.webp; do
    [[ -e $animation ]] || continue
    frames=$(identify "$animation" 2>/dev/null | wc -l)
    if ((frames > 1)); then
        pass "${animation##*/}: $frames frames"
    else
        fail "${animation##*/} is an animation" "$frames frames"
    fi
done

# Percentage of a tile's pixels that differ visibly between two tiles.
#   changed_percent <sheet> <rect-a> <rect-b>
changed_percent() {
    local differing
    differing=$(compare -metric AE -fuzz "$FUZZ" "$1[$2]" "$1[$3]" null: 2>&1)
    [[ $differing =~ ^[0-9.e+]+$ ]] || { echo "compare: $differing" >&2; echo -1; return; }
    local area=${2%%+*}
    awk -v n="$differing" -v area="$area" 'BEGIN { split(area, s, "x"); printf "%.2f", 100 * n / (s[1] * s[2]) }'
}

sheets=0
for sheet in "$repo"/docs/gallery/param-*.png; do
    [[ -e $sheet ]] || continue
    sheets=$((sheets + 1))
    name=${sheet##*/}
    comment=$(identify -format '%c' "$sheet" 2>/dev/null)
    read -r -a tiles <<<"${comment#tiles }"
    if [[ $comment != tiles\ * ]] || ((${#tiles[@]} < 2)); then
        fail "$name names its tiles" "comment '$comment'"
        continue
    fi
    weakest=
    weakest_pair=
    for ((a = 0; a < ${#tiles[@]}; a++)); do
        for ((b = a + 1; b < ${#tiles[@]}; b++)); do
            percent=$(changed_percent "$sheet" "${tiles[a]}" "${tiles[b]}")
            if [[ -z $weakest ]] || awk -v p="$percent" -v w="$weakest" 'BEGIN { exit !(p < w) }'; then
                weakest=$percent
                weakest_pair="tiles $((a + 1)) and $((b + 1))"
            fi
        done
    done
    if awk -v p="$weakest" -v m="$MIN_CHANGED_PERCENT" 'BEGIN { exit !(p >= m) }'; then
        pass "$name: its tiles differ visibly (at least $weakest % of the pixels, $weakest_pair)"
    else
        fail "$name: its tiles differ visibly" "$weakest_pair differ in $weakest % of the pixels (less than $MIN_CHANGED_PERCENT %)"
    fi
done
((sheets > 0)) || fail "parameter sheets in docs/gallery" "none"
checks_summary
