#!/usr/bin/env bash
# The Windows leg: cross-builds Orin_Petalfall.dll and the Windows test
# programs with mingw-w64, checks the DLL's export and import tables and its
# version resource, and runs
# the platform-layer test, the host and the performance-log check under wine
# on a virtual X display (WGL served by Mesa llvmpipe).
#
#   scripts/windows-leg.sh [build-dir]      (default: /tmp/build-win)
#
# On a fresh Debian 12 machine it first installs what is missing (as root,
# or through sudo), adds Debian's deb-src entries and fetches GLEW's source
# with `apt-get source glew` into the build directory, where it and the wine
# prefix are kept for the next run. Every failure stops the leg with a
# non-zero exit; nothing waits longer than its timeout.
#
# Environment: ORIN_WIN_BUILD_TYPE (default Release, the shipped DLL),
# ORIN_WIN_JOBS (default: number of CPUs), ORIN_WIN_RUN_TIMEOUT (seconds for
# wine start-up plus the host, default 600), ORIN_SOURCE_DIR (configure from
# this path to the repository, scripts/cache.sh).
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
source_dir=${ORIN_SOURCE_DIR:-$repo_root}
build_root=$(mkdir -p "${1:-/tmp/build-win}" && cd "${1:-/tmp/build-win}" && pwd)
build_type=${ORIN_WIN_BUILD_TYPE:-Release}
jobs=${ORIN_WIN_JOBS:-$(nproc)}
run_timeout=${ORIN_WIN_RUN_TIMEOUT:-600}

cmake_dir="$build_root/cmake"
glew_parent="$build_root/glew-src"
wine_prefix="$build_root/wineprefix"
last_frame="$build_root/last-frame.ppm"

leg_start=$SECONDS
step_start=$SECONDS
current_step="start"
step() {
    if [[ $current_step != start ]]; then
        printf '== %s: %ds\n' "$current_step" $((SECONDS - step_start))
    fi
    current_step=$1
    step_start=$SECONDS
    printf '== %s\n' "$current_step"
}
trap 'echo "== windows leg FAILED during: $current_step ($((SECONDS - step_start))s; $((SECONDS - leg_start))s in all)" >&2' ERR

# Prints the GLEW source tree, fetching it first when the build dir has none.
glew_source_dir() {
    local found
    found=$(find "$glew_parent" -maxdepth 3 -path '*/src/glew.c' 2>/dev/null | head -n 1)
    if [[ -z $found ]]; then
        orin_enable_debian_sources glew >&2
        rm -rf "$glew_parent"
        mkdir -p "$glew_parent"
        local as_user=()
        # As root apt would hand the download to its _apt user, who cannot
        # write here; it then warns and downloads as root anyway.
        [[ $(id -u) -eq 0 ]] && as_user=(-o APT::Sandbox::User=root)
        (cd "$glew_parent" && apt-get "${orin_apt_options[@]}" "${as_user[@]}" source glew) >&2
        found=$(find "$glew_parent" -maxdepth 3 -path '*/src/glew.c' | head -n 1)
    fi
    [[ -n $found ]] || { echo "apt-get source glew gave no src/glew.c" >&2; return 1; }
    dirname "$(dirname "$found")"
}

# Wine paths: wine maps drive Z: to the Linux root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

step "packages"
orin_install_missing "${orin_windows_packages[@]}"

step "GLEW source"
glew_dir=$(glew_source_dir)
echo "GLEW source: $glew_dir"

step "configure"
# A build folder configured from another checkout (CI clones anew) cannot be
# reused: CMake refuses a cache made for a different source folder.
if [[ -f $cmake_dir/CMakeCache.txt ]] &&
    ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$cmake_dir/CMakeCache.txt"; then
    echo "build folder was configured from another checkout: starting it afresh"
    rm -rf "$cmake_dir"
fi
# shellcheck disable=SC2046
cmake -S "$source_dir" -B "$cmake_dir" -G Ninja $(orin_compiler_launcher_args) \
    -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/toolchain-mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DORIN_GLEW_SOURCE_DIR="$glew_dir"

step "build"
cmake --build "$cmake_dir" --parallel "$jobs" --target Orin_Petalfall orin_wgl_host orin_win32_platform_test \
    orin_perf_log_check
paths_file="$cmake_dir/tests/windows/leg-paths.txt"
[[ -f $paths_file ]] || { echo "no $paths_file: the build defines no Orin_Petalfall target" >&2; false; }
built_path() {  # the path CMake wrote for one binary, "name=path"
    sed -n "s/^$1=//p" "$paths_file"
}
dll=$(built_path dll)
host=$(built_path host)
platform_test=$(built_path platform_test)
perf_log_check=$(built_path perf_log_check)
for built in "$dll" "$host" "$platform_test" "$perf_log_check"; do
    [[ -f $built ]] || { echo "not built: '$built'" >&2; false; }
done
echo "DLL: $dll ($(stat -c %s "$dll") bytes)"
x86_64-w64-mingw32-objdump -p "$dll" | grep 'DLL Name' || true

step "PE tables"
"$repo_root/tests/windows/check-dll-tables.sh" "$dll"

step "version resource"
"$repo_root/tests/windows/check-dll-version.sh" "$dll" "$(built_path version)"

step "wine run"
rm -f "$last_frame"
export WINEPREFIX="$wine_prefix" WINEARCH=win64 WINEDEBUG=-all
# wine turns Windows' UTF-16 file names into Linux ones through the locale's
# character set; under the bare "C" locale of a fresh machine non-ASCII names
# cannot be made at all. A UTF-8 locale (built into Debian's libc) makes the
# run the same everywhere.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# No Mono or Gecko: nothing here needs them, and their installers would wait
# for a click.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
# Mesa's on-disk shader cache skips compiling a shader it has seen before,
# and with it the compiler's warnings that the host reports: without the
# cache a run here sees what a run on a fresh machine sees.
export MESA_SHADER_CACHE_DISABLE=true
# One X session for the prefix set-up and the run: a wine desktop process
# started on an earlier, closed display would make window creation fail.
# `wineserver -w` lets the set-up's helper processes finish first.
scratch="$build_root/platform-scratch"
perf_scratch="$build_root/perf-log-scratch"
rm -rf "$scratch" "$perf_scratch"
mkdir -p "$perf_scratch"
timeout --kill-after=20 "$run_timeout" xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
    set -u
    platform_test=$1 scratch=$2 host=$3 dll=$4 last_frame=$5 perf_log_check=$6 perf_scratch=$7
    # A first start creates the prefix. Debian ships 64-bit wine only, so its
    # complaint about syswow64\rundll32.exe is expected.
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        wineboot --init || exit 1
    fi
    wineserver -w
    wine "$platform_test" "$scratch"
    platform_status=$?
    wine "$host" "$dll" "$last_frame"
    host_status=$?
    # Wine makes Documents in the prefix a link to the home folder (or to
    # its Documents). The performance-log check writes into the documents
    # folder, so the prefix gets a folder of its own there and the leg
    # writes nothing outside the build folder. Done here, after any prefix
    # update the runs above set off, which would put the link back.
    perf_status=0
    for documents in "$WINEPREFIX"/drive_c/users/*/Documents; do
        if [[ -L $documents ]] && ! { rm "$documents" && mkdir "$documents"; }; then
            echo "could not make $documents a folder of the prefix" >&2
            perf_status=1
        fi
    done
    # One process per case: the DLL reads its folders once per process.
    if ((perf_status == 0)); then
        wine "$perf_log_check" "$dll" documents || perf_status=1
        wine "$perf_log_check" "$dll" marker "$perf_scratch" || perf_status=1
    fi
    wineserver -k 2>/dev/null
    wineserver -w
    exit $((platform_status != 0 || host_status != 0 || perf_status != 0))
' wine-run "$platform_test" "$(windows_path "$scratch")" \
    "$host" "$(windows_path "$dll")" "$(windows_path "$last_frame")" \
    "$perf_log_check" "$(windows_path "$perf_scratch")"

printf '== %s: %ds\n' "$current_step" $((SECONDS - step_start))
printf '== windows leg passed in %ds\n' $((SECONDS - leg_start))
