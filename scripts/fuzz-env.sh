#!/usr/bin/env bash
# What scripts/fuzz-leg.sh and scripts/fuzz.sh share: the targets' names,
# the sanitizers' settings and one libFuzzer run. Sourced, not run.

# The targets: a corpus folder under tests/fuzz each.
orin_fuzz_target_names() {  # source-dir
    local folder
    for folder in "$1"/tests/fuzz/*/; do
        basename "$folder"
    done
}

# Mesa's driver keeps allocations for the life of the process (the plugin
# target makes a GL context); loaded up front it stays loaded, so that its
# allocations keep a library name to be suppressed by.
orin_fuzz_environment() {  # repository
    local driver
    driver=$(find /usr/lib -name swrast_dri.so -print -quit)
    export LD_PRELOAD=${driver}
    export LSAN_OPTIONS="suppressions=$1/scripts/lsan-suppressions.txt:print_suppressions=0"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # llvmpipe rasterizes on the calling thread.
    export LP_NUM_THREADS=0
}

# One run of a target: `seconds` of fuzzing after the corpus folders are
# read (the first takes what is new). A crash's input goes to
# `artifacts`/<target>-crash-<sha1>; libFuzzer's exit status is the run's.
orin_run_fuzzer() {  # build-dir target seconds artifacts corpus-folder...
    local build_dir=$1 target=$2 seconds=$3 artifacts=$4
    shift 4
    (
        orin_fuzz_environment "$repo_root"
        "$build_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$@"
    )
}

# "123456 runs in 10 s (12345 exec/s), coverage 812, corpus 45 inputs"
# from a run's log.
orin_fuzz_summary() {  # log
    awk '
        /^stat::number_of_executed_units:/ { runs = $2 }
        /^stat::average_exec_per_sec:/ { speed = $2 }
        /^Done [0-9]+ runs in [0-9]+ second/ { seconds = $5 }
        /(INITED|DONE|NEW|REDUCE|pulse)/ {
            for (i = 1; i <= NF; ++i) {
                if ($i == "cov:") coverage = $(i + 1)
                if ($i == "corp:") { split($(i + 1), c, "/"); corpus = c[1] }
            }
        }
        END { printf "%d runs in %s s (%d exec/s), coverage %d, corpus %d inputs\n", runs, seconds == "" ? "?" : seconds, speed, coverage, corpus }
    ' "$1"
}
