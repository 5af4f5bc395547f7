#!/usr/bin/env bash
# Soaks the plugin module until a deadline, one seed after another, and
# stops at the first run that fails, keeping its whole output.
#   scripts/soak-night.sh [hours] [orin-soak options...]     (default: 8 hours)
# Each run is 20,000 calls at the tool's ordinary sizes and shapes unless the
# options say otherwise; every run's last line goes to soak-night.log, a
# failed run's output to soak-night-<seed>.log, both in the current folder.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
hours=${1:-8}
shift || true
build_dir=${ORIN_BUILD_DIR:-$repo_root/build}
"$repo_root/scripts/build-linux.sh" "$build_dir" orin-soak Orin_Petalfall

deadline=$((SECONDS + hours * 3600))
seed=$(date +%s)
runs=0
while ((SECONDS < deadline)); do
  log=$(mktemp)
  if "$build_dir/tools/orin-soak" --frames 20000 --seed "$seed" "$@" >"$log" 2>&1; then
    echo "seed $seed: $(tail -n 1 "$log")" | tee -a soak-night.log
    rm -f "$log"
  else
    mv "$log" "soak-night-$seed.log"
    echo "seed $seed FAILED: $(tail -n 1 "soak-night-$seed.log") (whole output in soak-night-$seed.log)" | tee -a soak-night.log
    exit 1
  fi
  runs=$((runs + 1))
  seed=$((seed + 1))
done
echo "$runs runs, none failed" | tee -a soak-night.log
