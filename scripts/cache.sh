#!/usr/bin/env bash
# Where test runs keep what outlives a clone, so that a second run on the
# same machine builds incrementally while a fresh machine still works from
# nothing: the build trees, the compiler cache, the wine prefix and GLEW's
# source, under ORIN_CACHE_DIR (default ${XDG_CACHE_HOME:-$HOME/.cache}/orin).
#
# Build trees are configured from "$ORIN_CACHE_DIR/source", a link to the
# clone being tested, not from the clone's own path: CMake refuses a build
# tree made from another source folder, and CI tests a fresh clone in a new
# folder each time. Compiled under one path, every clone's objects are also
# found again by ccache. One run at a time holds the cache (the link is
# shared); a second waits for the first.
#
# Sourced by scripts/test.sh: orin_use_cache <repository> sets
# ORIN_SOURCE_DIR (the link) and CCACHE_DIR for the build scripts.

orin_cache_dir=${ORIN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orin}

orin_use_cache() {
    local repository=$1
    mkdir -p "$orin_cache_dir"
    exec {orin_cache_lock}>"$orin_cache_dir/lock"
    if ! flock -n "$orin_cache_lock"; then
        echo "waiting for another test run to release $orin_cache_dir"
        flock "$orin_cache_lock"
    fi
    ln -sfn "$repository" "$orin_cache_dir/source"
    export ORIN_SOURCE_DIR="$orin_cache_dir/source"
    export CCACHE_DIR=${CCACHE_DIR:-$orin_cache_dir/ccache}
    echo "cache: $orin_cache_dir (source link -> $repository)"
}

# CMake arguments that compile through ccache when it is installed.
orin_compiler_launcher_args() {
    if command -v ccache >/dev/null; then
        echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    fi
}
