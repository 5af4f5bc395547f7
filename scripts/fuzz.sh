#!/usr/bin/env bash
# A long fuzzing run of one target (tests/fuzz), for a person at a machine;
# CI runs each target for seconds only (scripts/fuzz-leg.sh).
#   scripts/fuzz.sh [--debian-libs] TARGET SECONDS [build-dir]
#   scripts/fuzz.sh --list
# TARGET is a folder of tests/fuzz: png, jpeg, video, command_line,
# plugmain. Builds the targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (default build dir: build-fuzz, or
# build-fuzz-debian-libs), then fuzzes from the target's corpus. The inputs
# it finds are kept in <build-dir>/fuzz-corpus/TARGET and grow from run to
# run; an input that fails is written to <build-dir>/fuzz-artifacts/ and
# the run stops. Once its fault is fixed, copy it into tests/fuzz/TARGET/
# as crash-<what> so that the suite replays it from then on.
#
# --debian-libs  builds Debian's libpng and libjpeg-turbo from their
#     sources (`apt-get source`, adding deb-src entries when the machine
#     has none) with the same instrumentation and links them in place of
#     the system's. Worth it for png and jpeg: the fuzzer then sees the
#     branches inside the libraries (chunk and marker parsing, Huffman and
#     arithmetic decoding, interlacing), not only our side of them, so it
#     reaches the inputs that drive the libraries into their error paths
#     and large allocations far sooner, and the sanitizers see the
#     libraries' own reads and writes. The first run builds them (a few
#     CPU-minutes); libjpeg-turbo's SIMD code is left out, since the
#     sanitizers cannot see into assembly.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
source "$repo_root/scripts/cache.sh"
source "$repo_root/scripts/fuzz-env.sh"

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
}

debian_libs=false
case ${1:-} in
    --help | -h) usage; exit 0 ;;
    --list) orin_fuzz_target_names "$repo_root"; exit 0 ;;
    --debian-libs) debian_libs=true; shift ;;
esac
if (($# < 2)); then
    usage >&2
    exit 2
fi
target=$1
seconds=$2
if [[ ! -d $repo_root/tests/fuzz/$target ]]; then
    echo "fuzz.sh: no target '$target'; the targets are: $(orin_fuzz_target_names "$repo_root" | tr '\n' ' ')" >&2
    exit 2
fi
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: SECONDS must be a whole number, got '$seconds'" >&2; exit 2; }
if $debian_libs; then
    build_dir=${3:-$repo_root/build-fuzz-debian-libs}
else
    build_dir=${3:-$repo_root/build-fuzz}
fi
orin_install_missing "${orin_linux_packages[@]}" "${orin_clang_packages[@]}"
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
flags="-O1 -gline-tables-only"
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
library_args=()

# Fetches a Debian source package into $build_dir/debian-src/<package>
# once and prints its tree.
debian_source() {  # package
    local parent=$build_dir/debian-src/$1 tree
    tree=$(find "$parent" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
    if [[ -z $tree ]]; then
        orin_install_missing dpkg-dev >&2
        orin_enable_debian_sources "$1" >&2
        rm -rf "$parent"
        mkdir -p "$parent"
        local as_user=()
        # As root apt hands the download to its _apt user, who cannot write here.
        [[ $(id -u) -eq 0 ]] && as_user=(-o APT::Sandbox::User=root)
        # The release's own version when a mirror lacks the newest (a
        # security update's source is not always where its binaries are).
        local release
        release=$(. /etc/os-release && echo "$VERSION_CODENAME")
        (cd "$parent" && { apt-get "${orin_apt_options[@]}" "${as_user[@]}" source "$1" ||
            { rm -rf "${parent:?}"/*; apt-get "${orin_apt_options[@]}" "${as_user[@]}" source "$1/$release"; }; }) >&2
        tree=$(find "$parent" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    fi
    [[ -n $tree ]] || { echo "fuzz.sh: apt-get source $1 gave no source tree" >&2; return 1; }
    echo "$tree"
}

if $debian_libs; then
    prefix=$build_dir/debian-libs
    if [[ ! -f $prefix/lib/libpng16.a ]]; then
        png_source=$(debian_source libpng1.6) || exit 1
        (cd "$png_source" && CC=clang CFLAGS="$flags $sanitizers" ./configure --prefix="$prefix" --disable-shared \
            --enable-static --with-pic && make -j "$(nproc)" && make install)
    fi
    if [[ ! -f $prefix/lib/libjpeg.a ]]; then
        jpeg_source=$(debian_source libjpeg-turbo) || exit 1
        cmake -S "$jpeg_source" -B "$build_dir/debian-src/libjpeg-turbo-build" -G Ninja -DCMAKE_C_COMPILER=clang \
            -DCMAKE_C_FLAGS="$flags $sanitizers" -DCMAKE_BUILD_TYPE=None -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
            -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
            -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
        cmake --build "$build_dir/debian-src/libjpeg-turbo-build" --target install
    fi
    # Only static libraries there: found before the system's shared ones.
    library_args=(-DCMAKE_PREFIX_PATH="$prefix")
fi

# shellcheck disable=SC2046
CC=clang CXX=clang++ cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_UNITY_BUILD=ON \
  -DORIN_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" "${library_args[@]}" \
  $(orin_compiler_launcher_args)
cmake --build "$build_dir" --target "fuzz_$target"

corpus=$build_dir/fuzz-corpus/$target
artifacts=$build_dir/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
echo "fuzzing $target for ${seconds}s; new inputs in $corpus, failing ones in $artifacts"
status=0
orin_run_fuzzer "$build_dir" "$target" "$seconds" "$artifacts" "$corpus" "$repo_root/tests/fuzz/$target" \
    2>&1 | tee "$build_dir/fuzz-$target.log" || status=$?
echo "fuzz_$target: $(orin_fuzz_summary "$build_dir/fuzz-$target.log")"
exit "$status"
