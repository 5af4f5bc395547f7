#!/usr/bin/env bash
# Makes the seed inputs of the fuzz targets' corpora (tests/fuzz/<target>/
# seed-*): tiny files of each kind a reader takes, so that the fuzzer
# starts from valid structure. Run once by hand; the seeds are kept in the
# repository beside the inputs the fuzzer found faults with (crash-*).
#   tests/fuzz/make_seeds.sh <build-dir>     (with orin-render built)
# PNG of every colour type from the few lines of Python below (zlib and
# CRC from its standard library), JPEG from Debian's cjpeg
# (libjpeg-turbo-progs), video from orin-render in each format it writes.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
mkdir -p "$here/png" "$here/jpeg" "$here/video" "$here/command_line" "$here/plugmain"

python3 - "$here/png" <<'PYTHON'
import struct, sys, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(name, width, height, depth, colour, row, extra=b"", interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + row(y) for y in range(height))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(f"{folder}/seed-{name}.png", "wb").write(data)
png("rgba8", 4, 3, 8, 6, lambda y: bytes((x * 60, y * 80, 200, 255 - x * 50) [i % 4] for x in range(4) for i in range(4)))
png("rgb8", 3, 3, 8, 2, lambda y: bytes((x * 90 + y * 20) % 256 for x in range(9)))
png("grey1", 9, 2, 1, 0, lambda y: bytes([0b10110010, 0b10000000]))
png("greyalpha16", 2, 2, 16, 4, lambda y: bytes(range(y * 8, y * 8 + 8)))
png("palette-trns", 4, 4, 4, 3, lambda y: bytes([0x01, 0x23]),
    chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", bytes([0, 128, 255])))
png("rgb-interlaced", 5, 5, 8, 2, lambda y: bytes((x * 17 + y) % 256 for x in range(15)), interlace=1)
png("grey-trns", 3, 2, 8, 0, lambda y: bytes([10, 20, 30]), chunk(b"tRNS", bytes([0, 20])))
PYTHON

ppm=$(mktemp)
trap 'rm -f "$ppm"' EXIT
python3 - "$ppm" <<'PYTHON'
import sys
width, height = 16, 8
pixels = bytes((x * 16 + c * 70 + y * 9) % 256 for y in range(height) for x in range(width) for c in range(3))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
PYTHON
cjpeg -quality 90 "$ppm" >"$here/jpeg/seed-baseline.jpg"
cjpeg -quality 75 -progressive "$ppm" >"$here/jpeg/seed-progressive.jpg"
cjpeg -grayscale "$ppm" >"$here/jpeg/seed-grey.jpg"
cjpeg -sample 2x2 -restart 1 "$ppm" >"$here/jpeg/seed-420-restart.jpg"
cjpeg -arithmetic "$ppm" >"$here/jpeg/seed-arithmetic.jpg"

for out in seed-ffv1.mkv seed-h264.mp4 seed-prores.mov; do
    "$build/tools/orin-render" --out "$here/video/$out" --frames 3 --size 32x16 --quiet
done

# Command lines: the first byte picks the tool (0 render, 1 live, 2 soak,
# 3 bench), the arguments follow, each ended by a NUL.
args() {  # file tool arguments...
    local file=$1 tool=$2
    shift 2
    { printf "\\x0$tool"; for arg in "$@"; do printf '%s\0' "$arg"; done; } >"$here/command_line/$file"
}
args seed-render 0 --out look.mp4 --input clip.mov --size=320x180 --fps 29.97 --param Palette=Gold --pad pow2 \
    --background '#3366cc' --max-picture-mb 64 --frames 30
args seed-live 1 --input a.mp4 --size 640x360 --fixed-step --frames 12 --screenshot s.png --param=Body_Tint=0.3
args seed-soak 2 --frames 100 --seed 7 --wide 0.5 --progress 10
args seed-bench 3 --sizes 320x180,1280x720 --frames 10

# plugMain: runs of calls as PlugMainFuzz.cpp reads them (code index,
# whose instance, pointer or not, then the code's own bytes).
printf '\x06\x01\x01\x00\x00\x00\x3f\x00\x00\x07\x01\x01\x00\x05\x01\x01\x00' >"$here/plugmain/seed-set-get"
printf '\x0c\x01\x01\x40\x59\x00\x00\x00\x00\x00\x00\x15\x01\x01\x42\xf0\x00\x00\x3f\x00\x00\x00' >"$here/plugmain/seed-time-beat"
printf '\x18\x01\x01\x02\x17\x01\x01\x03\x20\x01\x01\x00\x10\x01' >"$here/plugmain/seed-range-name"
printf '\x16\x02\x01\x04host\x031.0\x01\x01\x1f\x00\x01\x05' >"$here/plugmain/seed-host"
