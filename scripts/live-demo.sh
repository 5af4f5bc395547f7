#!/usr/bin/env bash
# Opens the effect live in a window over the built-in animated performer,
# with the parameter panel. Installs what is missing and builds first.
#   scripts/live-demo.sh [orin-live options...]
# e.g. scripts/live-demo.sh --camera /dev/video0, or --input clip.mp4.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$repo_root/scripts/build-linux.sh" "$repo_root/build" orin-live Orin_Petalfall
exec "$repo_root/build/tools/orin-live" "$@"
