#!/usr/bin/env bash
# Checks the DLL's version resource (VERSIONINFO) as Windows shows it in the
# file's properties: read back from the built DLL with windres, which turns
# the resource section into resource-script text again.
#
#   tests/windows/check-dll-version.sh <Orin_Petalfall.dll> <version x.y.z> [windres]
set -euo pipefail

dll=${1:?usage: check-dll-version.sh <dll> <version> [windres]}
version=${2:?usage: check-dll-version.sh <dll> <version> [windres]}
windres=${3:-x86_64-w64-mingw32-windres}
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || { echo "not a version x.y.z: '$version'" >&2; exit 2; }
numbers="${BASH_REMATCH[1]}, ${BASH_REMATCH[2]}, ${BASH_REMATCH[3]}, 0"

script=$("$windres" -J coff -O rc -i "$dll" 2>&1) || { echo "$script"; script=; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/checks.sh"
# The value of one header line ("FILEVERSION 1, 0, 0, 0") or of one string
# ("VALUE "ProductName", "Orin Petalfall"").
header() { awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' <<<"$script"; }
string() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$script" | head -n 1; }

echo "version resource of $dll"
check "one version resource" 1 "$(grep -c ' VERSIONINFO$' <<<"$script")"
check "file version" "$numbers" "$(header FILEVERSION)"
check "product version" "$numbers" "$(header PRODUCTVERSION)"
check "file type: DLL" 0x2 "$(header FILETYPE)"
check "FileVersion" "$version" "$(string FileVersion)"
check "ProductVersion" "$version" "$(string ProductVersion)"
check "ProductName" "Orin Petalfall" "$(string ProductName)"
check "FileDescription" "Orin Petalfall, an FFGL 2.1 video effect plugin" "$(string FileDescription)"
check "OriginalFilename" "Orin_Petalfall.dll" "$(string OriginalFilename)"
check "language: U.S. English, Unicode" "0x409, 1200" "$(sed -n 's/^ *VALUE "Translation", //p' <<<"$script")"
checks_summary
