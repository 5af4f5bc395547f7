#!/usr/bin/env bash
# Checks what a Windows host and loader see of the plugin DLL, from its PE
# tables (objdump -p): a 64-bit DLL, exporting exactly plugMain and
# SetLogCallback by name and nothing else, and importing only DLLs every
# Windows machine has (the C and C++ runtimes are linked in statically).
#
#   tests/windows/check-dll-tables.sh <Orin_Petalfall.dll> [objdump]
set -euo pipefail

dll=${1:?usage: check-dll-tables.sh <dll> [objdump]}
objdump=${2:-x86_64-w64-mingw32-objdump}

expected_exports="SetLogCallback plugMain"
# Compared case-insensitively: the linker keeps the case of the import library.
expected_imports="kernel32.dll msvcrt.dll opengl32.dll"

headers=$("$objdump" -p "$dll")

# Names listed under "[Ordinal/Name Pointer] Table", up to the blank line.
exported_names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
                      inside && NF == 0 {exit}
                      inside {print $NF}' <<<"$headers" | sort | xargs)
# Entries of the export address table, named or not: an ordinal-only export
# is just as visible to GetProcAddress.
exported_entries=$(awk '/^Export Address Table -- Ordinal Base/ {inside = 1; next}
                        inside && NF == 0 {exit}
                        inside {n++} END {print n + 0}' <<<"$headers")
imported_dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u | xargs)
file_format=$(awk '/file format/ {print $NF; exit}' <<<"$headers")

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/checks.sh"

echo "PE tables of $dll"
check "64-bit PE image" "pei-x86-64" "$file_format"
check "exported names" "$expected_exports" "$exported_names"
check "export address table entries" "$(wc -w <<<"$expected_exports")" "$exported_entries"
check "imported DLLs" "$expected_imports" "$imported_dlls"
checks_summary
