#!/usr/bin/env bash
# The tree built once more, as a distribution or a new contributor builds
# it: without unity batches, with Debian's clang instead of GCC, every
# header compiled on its own (ORIN_CHECK_HEADERS), and no warning allowed.
# A source or header that leans on what a unity batch happened to include
# before it fails here. The same build carries ThreadSanitizer
# (ORIN_SANITIZE_THREADS), so the one compile of the whole tree also checks
# the code that runs threads: the tests labelled "threads" (the worker
# queues, decoding ahead and writing behind, host readback, the tools'
# tests) and a few runs of the tools as a user runs them (a video to a
# video, a video to a folder of PNG frames, a render stopped by SIGINT, a
# live window under Xvfb recording to a file). Any report fails.
#   scripts/clang-leg.sh [build-dir]          (default: build-clang)
# Compiled at -O0 without debug information, which is what makes it cheap
# (the time of the runs is mostly spent in llvmpipe and FFmpeg, which are
# not instrumented); reports name the functions. ccache keeps a second run
# incremental. The last line counts the checks: "N passed, M failed".
#
# scripts/tsan-suppressions.txt holds the suppressions: only for libraries
# built without ThreadSanitizer, each with the reason.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
orin_install_missing "${orin_linux_packages[@]}" "${orin_clang_packages[@]}"

build_dir=${1:-$repo_root/build-clang}
start=$SECONDS
# shellcheck disable=SC2046
CC=clang CXX=clang++ cmake -S "${ORIN_SOURCE_DIR:-$repo_root}" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_UNITY_BUILD=OFF -DORIN_CHECK_HEADERS=ON -DORIN_WARNINGS_AS_ERRORS=ON -DORIN_SANITIZE_THREADS=ON \
  -DCMAKE_CXX_FLAGS="-O0 -g0" -DCMAKE_C_FLAGS="-O0 -g0" $(orin_compiler_launcher_args)
cmake --build "$build_dir"
echo "== clang build without unity, ThreadSanitizer: $((SECONDS - start))s"

# halt_on_error: the first report ends the program, so a test or a run with
# a report fails; exitcode 66 tells such an end from the tools' own 1 and 2.
export TSAN_OPTIONS="suppressions=$repo_root/scripts/tsan-suppressions.txt:halt_on_error=1:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=1"
# llvmpipe rasterizes on the calling thread: its own worker threads are not
# instrumented and would only slow the runs down.
export LP_NUM_THREADS=0
# Left out of the label's tests: orin-render's command-line checks (no
# thread runs) and its byte-for-byte repeat checks (the same threaded runs
# as the footage tests, twice each), a third of the tests' cost here.
skipped='RenderOptions|RenderToolMistake|ProgressLine|RenderClock'
start=$SECONDS
ctest_status=0
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -L threads -E "$skipped") |
    tee "$build_dir/threads-ctest.log" || ctest_status=$?
echo "== ThreadSanitizer tests: $((SECONDS - start))s"
passed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2 \1/p' "$build_dir/threads-ctest.log" |
    tail -n 1 | awk '{ print $1 - $2 }')
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$build_dir/threads-ctest.log" | tail -n 1)
passed=${passed:-0}
failed=${failed:-0}
((ctest_status == 0 || failed > 0)) || failed=1

# The tools as a user runs them, each a check of its own.
start=$SECONDS
tools=$build_dir/tools
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
check() {  # name command...
    local name=$1 status=0
    shift
    "$@" >"$scratch/$name.log" 2>&1 || status=$?
    if ((status == 0)); then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name (exit $status)"
        sed 's/^/    /' "$scratch/$name.log"
    fi
}
# A clip made by the tool: the performer through the effect into FFV1, its
# writer on a thread of its own.
make_clip() {
    "$tools/orin-render" --out "$scratch/clip.mkv" --frames 24 --size 160x90 --quiet
}
video_to_video() {
    "$tools/orin-render" --input "$scratch/clip.mkv" --out "$scratch/again.mp4" --quiet &&
        test -s "$scratch/again.mp4"
}
video_to_folder() {
    "$tools/orin-render" --input "$scratch/clip.mkv" --out "$scratch/frames" --quiet &&
        test -s "$scratch/frames/frame_0023.png"
}
# SIGINT while the performer's worker, the GL thread and the writer all
# run (once the hidden file being written shows): the tool says so, ends
# with 128 + 2 and leaves no file, hidden or not.
stop_mid_run() {
    mkdir -p "$scratch/stop"
    "$tools/orin-render" --out "$scratch/stop/long.mkv" --frames 100000 --size 160x90 --quiet \
        2>"$scratch/stop.err" &
    local pid=$! status=0 i
    for ((i = 0; i < 600; ++i)); do
        [[ -n $(ls -A "$scratch/stop") ]] && break
        sleep 0.1
    done
    sleep 1
    kill -INT "$pid"
    wait "$pid" || status=$?
    cat "$scratch/stop.err"
    [[ $status == 130 && -z $(ls -A "$scratch/stop") ]] && grep -q 'interrupted by SIGINT' "$scratch/stop.err" ||
        { echo "exit $status, left: $(ls -A "$scratch/stop")"; return 1; }
}
# orin-live on the clip under Xvfb: R starts a recording (its writer on a
# thread), --frames ends the run, which closes the recording.
live_recording() {
    mkdir -p "$scratch/live"
    (cd "$scratch/live" && xvfb-run -a -s '-screen 0 640x480x24' sh -c '
        "$0" --input "$1" --size 160x90 --fixed-step --no-panel --frames 150 &
        pid=$!
        for i in $(seq 100); do
            window=$(xdotool search --onlyvisible --name orin-live 2>/dev/null | head -n 1)
            [ -n "$window" ] && break
            sleep 0.2
        done
        [ -n "$window" ] && xdotool windowfocus --sync "$window" key r
        wait $pid' "$tools/orin-live" "$scratch/clip.mkv") || return 1
    local recording
    recording=$(find "$scratch/live" -name '*.mkv' -size +0 | head -n 1)
    [[ -n $recording ]] || { echo "no recording in $scratch/live: $(ls -A "$scratch/live")"; return 1; }
}
check make-clip make_clip
check video-to-video video_to_video
check video-to-folder video_to_folder
check stop-mid-run stop_mid_run
check live-recording live_recording
echo "== ThreadSanitizer tool runs: $((SECONDS - start))s"
echo "$passed passed, $failed failed"
((failed == 0))
