#!/usr/bin/env bash
# What the register's versions cost, against the program as it was before them, in one run:
#
#   bench/version_cost.sh [BUILD_DIR]      (default: build-bench)
#
# Builds studentdb of the commit before the versions (BASELINE_COMMIT) into a folder of its own,
# then times, alternating run by run (whole_process_timer), in the same directory:
#   - the piped batch that enters 800 students into a full register (one version a batch: the
#     register before its first student), against the same batch of the program before;
#   - the listing by name, which keeps no version, against the same listing before;
# and counts the file calls of a listing that name the folder of versions (strace): none.
# Prints each figure beside its goal. With RESULTS set to a file, appends one line
# "figure|value|goal" per figure to it (for bench/goals.sh); otherwise fails when one misses.
#
# Environment: RUNS (default 200), BASELINE_COMMIT, BASELINE_STUDENTDB (a program built already,
# instead of building the commit), STUDENTDB, RESULTS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build-bench}" && pwd)
runs=${RUNS:-200}
studentdb=${STUDENTDB:-$build_dir/studentdb}
make_register=$build_dir/bench/make_worst_register
timer=$build_dir/bench/whole_process_timer
# The last commit before the register kept versions.
baseline_commit=${BASELINE_COMMIT:-ee14960}
# The most of the earlier program's median that studentdb may take now.
batch_goal=1.2
listing_goal=1.10
listing_version_calls=0

for program in "$studentdb" "$make_register" "$timer" strace cmake; do
    command -v "$program" > /dev/null || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=${RESULTS:-$work/results}

# ---- the program before the versions ---------------------------------------------------------
baseline=${BASELINE_STUDENTDB:-}
if [[ -z $baseline ]]; then
    mkdir "$work/source"
    git -C "$here/.." archive "$baseline_commit" | tar -x -C "$work/source"
    cmake -S "$work/source" -B "$work/build" -DSTUDENTDB_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
        > "$work/build.log"
    cmake --build "$work/build" -j "$(nproc)" --target studentdb >> "$work/build.log"
    baseline=$work/build/studentdb
fi

# ---- the figures -------------------------------------------------------------------------------
mkdir "$work/run"
"$make_register" "$work/run" > /dev/null
batch_keys=$("$make_register" --keys)

# ratio LABEL KEYS GOAL: the medians of studentdb and of the program before on KEYS, and their
# ratio beside GOAL.
ratio() {
    local ours theirs
    read -r ours theirs _ < <("$timer" "$runs" "$work/run" "$2" --second-keys "$2" \
        -- "$studentdb" -- "$baseline")
    local value
    value=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%s, medians of %d runs: %.2f ms, before the versions %.2f ms\n' "$1" "$runs" \
        "$(awk -v a="$ours" 'BEGIN { print a / 1000 }')" \
        "$(awk -v a="$theirs" 'BEGIN { print a / 1000 }')"
    echo "$1 / before the versions (ms $(awk -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "%.2f / %.2f", a / 1000, b / 1000 }'))|$value|$3" >> "$results"
}

ratio "Piped batch of 800 students" "${batch_keys}k7" "$batch_goal"
ratio "Listing by name" "3k7" "$listing_goal"

(cd "$work/run" && rm -rf stud.dat.versions && printf '3k7' |
    strace -f -o "$work/listing.trace" "$studentdb" > /dev/null)
calls=$(grep -c 'stud\.dat\.versions' "$work/listing.trace" || true)
echo "File calls of a listing that name stud.dat.versions: $calls"
echo "File calls of a listing naming the folder of versions|$calls|$listing_version_calls" >> "$results"

if [[ -z ${RESULTS:-} ]]; then
    awk -F'|' '{ met = ($2 + 0 <= $3 + 0); missed += !met
                 printf "  %-66s %10s   goal <= %-6s %s\n", $1, $2, $3, met ? "met" : "MISSED" }
               END { exit missed > 0 }' "$results"
fi
