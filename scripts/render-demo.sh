#!/usr/bin/env bash
# Renders the effect over the built-in animated performer into a folder of
# PNG frames. Installs what is missing and builds first.
#   scripts/render-demo.sh [output-folder] [orin-render options...]
# Default: 60 frames at 640x360 into out/demo.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=${1:-$repo_root/out/demo}
shift || true
"$repo_root/scripts/build-linux.sh" "$repo_root/build" orin-render Orin_Petalfall
"$repo_root/build/tools/orin-render" --out "$out_dir" --frames 60 --size 640x360 "$@"
