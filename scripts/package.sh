#!/usr/bin/env bash
# Builds the release packages into dist/:
#   Orin_Petalfall-<version>-windows-x64.zip  the plugin DLL, guide.html (the
#       guide with its pictures, one file), README.txt (the guide as plain
#       text), CHANGELOG.txt, LICENSE.txt (the text files with Windows line
#       endings) and SHA256SUMS
#   orin-petalfall_<version>_amd64.deb        the Linux tools, the plugin
#       module, man pages, guide.html, the changelog and the licence (CPack's
#       DEB generator)
# The guide and the changelog are made with pandoc (scripts/release-docs.sh).
# The version is the project's (CMakeLists.txt).
#
#   scripts/package.sh [options]
#     --out DIR            where the packages go (default: dist)
#     --linux-build DIR    the Linux build tree (default: build)
#     --windows-build DIR  the Windows build folder of scripts/windows-leg.sh
#                          (default: build-win)
#     --windows-tested     the Windows leg has just built and passed in that
#                          folder: package its DLL without running the leg
#                          again (CI). Without it the leg runs first, so the
#                          DLL packaged is always one that passed its checks.
#     --only deb|zip       make one of the two
#
# Either way the DLL packaged is the one in the Windows build tree, and only
# when that tree is up to date with the sources (else the leg's checks were
# made on other bytes).
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"

out_dir=$repo_root/dist
linux_build=$repo_root/build
windows_build=$repo_root/build-win
windows_tested=false
only=
while (($#)); do
    case $1 in
        --out) out_dir=${2:?}; shift 2 ;;
        --linux-build) linux_build=${2:?}; shift 2 ;;
        --windows-build) windows_build=${2:?}; shift 2 ;;
        --windows-tested) windows_tested=true; shift ;;
        --only) only=${2:?}; shift 2 ;;
        -h | --help) awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
        *) echo "package.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ -z $only || $only == deb || $only == zip ]] || { echo "package.sh: --only takes deb or zip" >&2; exit 2; }
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
orin_install_missing "${orin_package_packages[@]}"

# The zip's files are dated by the last commit, so zips made twice from one
# commit and DLL hold the same bytes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$repo_root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_zip() {
    local paths=$windows_build/cmake/tests/windows/leg-paths.txt
    if ! $windows_tested; then
        "$repo_root/scripts/windows-leg.sh" "$windows_build"
    fi
    [[ -f $paths ]] || { echo "package.sh: no Windows build in $windows_build (run scripts/windows-leg.sh)" >&2; return 1; }
    local dll version
    dll=$(sed -n 's/^dll=//p' "$paths")
    version=$(sed -n 's/^version=//p' "$paths")
    [[ -f $dll && -n $version ]] || { echo "package.sh: $paths names no built DLL or no version" >&2; return 1; }
    # Up to date: building the DLL again would do nothing.
    if ! ninja -C "$windows_build/cmake" -n Orin_Petalfall | grep -q '^ninja: no work to do'; then
        echo "package.sh: the DLL in $windows_build is older than the sources: run scripts/windows-leg.sh first" >&2
        return 1
    fi

    local name=Orin_Petalfall-$version-windows-x64
    local stage=$work/$name
    mkdir -p "$stage"
    cp "$dll" "$stage/Orin_Petalfall.dll"
    "$repo_root/scripts/release-docs.sh" guide-html "$stage/guide.html"
    "$repo_root/scripts/release-docs.sh" guide-text "$stage/README.txt"
    "$repo_root/scripts/release-docs.sh" changelog-text "$stage/CHANGELOG.txt"
    sed 's/$/\r/' "$repo_root/LICENSE" >"$stage/LICENSE.txt"
    local files=(Orin_Petalfall.dll guide.html README.txt CHANGELOG.txt LICENSE.txt)
    (cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
    touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
    rm -f "$out_dir/$name.zip"
    # -X: no extra attributes (owners, exact times), -D: no folder entries.
    (cd "$stage" && TZ=UTC zip -q -X -D -9 "$out_dir/$name.zip" "${files[@]}" SHA256SUMS)
    echo "package: $out_dir/$name.zip ($(stat -c %s "$out_dir/$name.zip") bytes)"
}

make_deb() {
    "$repo_root/scripts/build-linux.sh" "$linux_build" orin_package_files
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
    local deb=orin-petalfall_${version}_$(dpkg --print-architecture).deb
    rm -rf "$work/cpack"
    (cd "$linux_build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log") ||
        { cat "$work/cpack.log" >&2; return 1; }
    [[ -f $work/cpack/$deb ]] || { cat "$work/cpack.log" >&2; echo "package.sh: CPack made no $deb" >&2; return 1; }
    mv -f "$work/cpack/$deb" "$out_dir/$deb"
    echo "package: $out_dir/$deb ($(stat -c %s "$out_dir/$deb") bytes)"
}

[[ $only == zip ]] || make_deb
[[ $only == deb ]] || make_zip
