#!/usr/bin/env bash
# The package leg: makes both release packages from the trees the other legs
# built (scripts/package.sh) and checks them as a user gets them. The zip:
# its contents, its DLL the very bytes the Windows leg tested, the checksums,
# the text files' Windows line ends, guide.html holding every picture of the
# guide, the DLL's version resource. The Debian package: exactly the files it
# should carry, its dependencies, its changelog's version, Debian's package
# checker (lintian) without an error or a warning, then installed on this
# machine with apt-get, the installed orin-render run from another folder (it
# must load the installed module), and purged with nothing left behind.
# Last, the guide's gallery script at a tiny size into a temporary folder.
# Every check runs; the last line counts them.
#
#   scripts/package-leg.sh <linux-build> <windows-build>|-
#
# "-" for the Windows build: the Windows leg did not pass, so there is no
# tested DLL to package; the zip's checks count as one failure.
# Installing needs root (or sudo), as apt-get does.
set -uo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo_root/scripts/install-deps.sh"
linux_build=${1:?usage: package-leg.sh <linux-build> <windows-build>|-}
windows_build=${2:?usage: package-leg.sh <linux-build> <windows-build>|-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dist=$work/dist

source "$repo_root/scripts/checks.sh"
finish() {
    checks_summary
    exit
}

orin_install_missing "${orin_package_packages[@]}" "${orin_package_check_packages[@]}" "${orin_gallery_packages[@]}" ||
    fail "installing the packaging tools"

# The pictures the guide shows, one a line, as guide.md names them.
guide_pictures() { grep -o '!\[[^]]*\]([^)]*)' "$repo_root/docs/guide.md" | sed 's/.*](\(.*\))/\1/'; }

# A self-contained guide.html: every picture of the guide embedded, and no
# file or address it would have to fetch.
check_guide_html() {  # <guide.html> <where>
    local html=$1 where=$2
    check "$where: every picture of the guide embedded in guide.html" "$(guide_pictures | wc -l)" \
        "$(grep -o '<img src="data:image/[a-z]*;base64,' "$html" | wc -l)"
    check "$where: guide.html fetches nothing" "" \
        "$(grep -oE '(src|href)="[^"#][^"]*"' "$html" | grep -vE '^(src|href)="(data:|https?:|mailto:)' | head -n 3 | paste -sd ' ')"
}

echo "== packages"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt" 2>/dev/null)
[[ -n $version ]] || { fail "the Linux build tree $linux_build" "no project version in its CMakeCache.txt"; finish; }
arch=$(dpkg --print-architecture)
zip_name=Orin_Petalfall-$version-windows-x64.zip
deb_name=orin-petalfall_${version}_$arch.deb
zip=$dist/$zip_name
deb=$dist/$deb_name

if "$repo_root/scripts/package.sh" --only deb --out "$dist" --linux-build "$linux_build"; then
    pass "package.sh makes $deb_name"
else
    fail "package.sh makes $deb_name"
fi
if [[ $windows_build == - ]]; then
    fail "the Windows zip" "the Windows leg did not pass: no tested DLL to package"
elif "$repo_root/scripts/package.sh" --only zip --out "$dist" --windows-build "$windows_build" --windows-tested; then
    pass "package.sh makes $zip_name"
else
    fail "package.sh makes $zip_name"
fi

if [[ -f $zip ]]; then
    echo "== the zip ($(stat -c %s "$zip") bytes)"
    check "zip contents" "CHANGELOG.txt LICENSE.txt Orin_Petalfall.dll README.txt SHA256SUMS guide.html" \
        "$(zipinfo -1 "$zip" | LC_ALL=C sort | xargs)"
    unpacked=$work/zip
    mkdir -p "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    tested_dll=$(sed -n 's/^dll=//p' "$windows_build/cmake/tests/windows/leg-paths.txt")
    if cmp -s "$unpacked/Orin_Petalfall.dll" "$tested_dll"; then
        pass "the DLL is the one the Windows leg tested"
    else
        fail "the DLL is the one the Windows leg tested" "differs from $tested_dll"
    fi
    if (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS); then pass "SHA256SUMS"; else fail "SHA256SUMS"; fi
    for text in README.txt CHANGELOG.txt LICENSE.txt; do
        lines=$(wc -l <"$unpacked/$text")
        crlf=$(grep -c $'\r$' "$unpacked/$text")
        check "$text: every line ends in CRLF" "$lines" "$crlf"
    done
    check "README.txt: plain text, no Markdown pictures or links" 0 \
        "$(grep -cE '!\[|\]\(' "$unpacked/README.txt")"
    check_guide_html "$unpacked/guide.html" "the zip"
    if "$repo_root/tests/windows/check-dll-version.sh" "$unpacked/Orin_Petalfall.dll" "$version" >"$work/version.log"; then
        pass "the zip's DLL carries version resource $version"
    else
        sed 's/^/    /' "$work/version.log"
        fail "the zip's DLL carries version resource $version"
    fi
fi

if [[ -f $deb ]]; then
    echo "== the Debian package ($(stat -c %s "$deb") bytes)"
    libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/orin-petalfall
    docdir=usr/share/doc/orin-petalfall
    expected=("$libdir/Orin_Petalfall.so" "$docdir/copyright" "$docdir/guide.html" "$docdir/changelog.gz")
    for look in "$repo_root"/looks/*.txt; do
        expected+=("$docdir/looks/$(basename "$look")")
    done
    for tool in orin-render orin-live orin-soak; do
        if [[ -f $linux_build/tools/$tool ]]; then
            expected+=("usr/bin/$tool" "usr/share/man/man1/$tool.1.gz")
        fi
    done
    # Files only; the folders that hold them come with them.
    check "package contents" "$(printf '%s\n' "${expected[@]}" | sort | xargs)" \
        "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort | xargs)"
    unpacked_deb=$work/deb
    mkdir -p "$unpacked_deb"
    dpkg-deb -x "$deb" "$unpacked_deb"
    if [[ -f $unpacked_deb/$docdir/changelog.gz ]]; then
        zcat "$unpacked_deb/$docdir/changelog.gz" >"$work/changelog"
        check "changelog.gz: its newest entry is this version" "$version" \
            "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)"
    fi
    [[ -f $unpacked_deb/$docdir/guide.html ]] && check_guide_html "$unpacked_deb/$docdir/guide.html" "the package"
    # Debian's checker: every error and warning is a failure, each named.
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
    check "lintian: no errors or warnings" "" "$(grep -E '^[EW]: ' "$work/lintian.log" | paste -sd ';')"
    check "package name and version" "orin-petalfall $version" \
        "$(dpkg-deb -f "$deb" Package Version | cut -d' ' -f2 | xargs)"
    depends=$(dpkg-deb -f "$deb" Depends)
    # liblo7: orin-live's OSC remote control.
    if [[ $depends == *libc6* && $depends == *libglew* && $depends == *liblo7* ]]; then
        pass "dependencies found by dpkg-shlibdeps"
    else
        fail "dependencies found by dpkg-shlibdeps" "Depends: $depends"
    fi

    echo "== install, run, purge"
    if orin_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${orin_apt_options[@]}" install -y \
        --no-install-recommends "$deb" >"$work/install.log" 2>&1; then
        pass "apt-get install ./$deb_name"
        # From a folder of its own, as a user would: the installed tool must
        # find the installed module by itself.
        elsewhere=$work/elsewhere
        mkdir -p "$elsewhere"
        if (cd "$elsewhere" && LD_DEBUG=files /usr/bin/orin-render --quiet --out frames --frames 3 --size 96x54 \
            --param Material=Auto >../render.log 2>"$work/render.err"); then
            check "the installed orin-render renders 3 frames" 3 "$(find "$elsewhere/frames" -name 'frame_*.png' | wc -l)"
        else
            tail -n 5 "$work/render.err"
            fail "the installed orin-render renders 3 frames"
        fi
        if grep -q "file=/$libdir/Orin_Petalfall.so .*dynamically loaded" "$work/render.err"; then
            pass "it loads the installed module /$libdir/Orin_Petalfall.so"
        else
            fail "it loads the installed module /$libdir/Orin_Petalfall.so" \
                "$(grep -o 'file=[^ ]*Orin_Petalfall[^ ]*' "$work/render.err" | head -n 1)"
        fi
        if man -w orin-render >/dev/null 2>&1 || [[ -f /usr/share/man/man1/orin-render.1.gz ]]; then
            pass "man page orin-render(1) installed"
        else
            fail "man page orin-render(1) installed"
        fi
    else
        tail -n 20 "$work/install.log"
        fail "apt-get install ./$deb_name"
    fi
    if orin_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${orin_apt_options[@]}" purge -y orin-petalfall \
        >"$work/purge.log" 2>&1; then
        pass "apt-get purge orin-petalfall"
    else
        tail -n 20 "$work/purge.log"
        fail "apt-get purge orin-petalfall"
    fi
    left=()
    for path in "${expected[@]}" "$libdir" usr/share/doc/orin-petalfall; do
        [[ -e /$path ]] && left+=("/$path")
    done
    # Purged: dpkg knows the package no more, or as "not-installed".
    status=$(dpkg-query -W -f='${Status}' orin-petalfall 2>/dev/null)
    [[ -z $status || $status == *" not-installed" ]] || left+=("dpkg's record of orin-petalfall ($status)")
    check "nothing left behind" "" "${left[*]}"
fi

echo "== gallery"
if "$repo_root/scripts/gallery.sh" --quick --size 64x36 --render "$linux_build/tools/orin-render" "$work/gallery" \
    >"$work/gallery.log" 2>&1; then
    pass "gallery.sh: $(tail -n 1 "$work/gallery.log")"
else
    tail -n 10 "$work/gallery.log"
    fail "gallery.sh at a tiny size"
fi
finish
