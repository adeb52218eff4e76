#!/usr/bin/env bash
# The whole-process figures of make bench, side by side in one run:
#
#   bench/compare_sqlite.sh [BUILD_DIR]      (default: build-bench)
#
# Builds a full register of 800 students in the worst order for the insertion (names falling and
# averages rising as the slots rise) and an sqlite3 database holding the same 800 rows, then
# times, alternating run by run (whole_process_timer), each pair:
#   - each listing, `printf '2k7' | studentdb` (by ID, '3' by name, '4' by average), against
#     `sqlite3 db.sqlite "SELECT ... ORDER BY ..."` for the same rows;
#   - the piped batch that enters those 800 students through the entry form, against
#     `sqlite3 batch.sqlite ".read students.sql"` inserting the 800 rows in one transaction;
#   - the start, `printf 7 | studentdb` (menu, then 7), against a static program that only
#     prints the same menu bytes.
# Prints both medians and their ratio beside each goal. With RESULTS set to a file, appends one
# line "figure|value|goal" per ratio to it (for bench/goals.sh); otherwise fails when a ratio
# misses its goal.
#
# Environment: RUNS (default 200), STUDENTDB and SQLITE3 (the programs to time), RESULTS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build-bench}" && pwd)
runs=${RUNS:-200}
studentdb=${STUDENTDB:-$build_dir/studentdb}
sqlite3=${SQLITE3:-$(command -v sqlite3)}
make_register=$build_dir/bench/make_worst_register
timer=$build_dir/bench/whole_process_timer
menu_only=$build_dir/bench/menu_only
students=800
columns='id,name,average,major,city'
# The most of the other program's median that studentdb may take.
listing_goal=0.33
batch_goal=0.5
start_goal=1.15

for program in "$studentdb" "$sqlite3" "$make_register" "$timer" "$menu_only"; do
    [[ -x $program ]] || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=${RESULTS:-$work/results}

# ---- the register and the databases with the same rows --------------------------------------
"$make_register" "$work" > "$work/students.sql"
"$sqlite3" "$work/db.sqlite" < "$work/students.sql"
"$make_register" --keys > "$work/batch.keys"
# The menu exactly as studentdb draws it, for the program that only prints it (the trailing x
# keeps the final line ends through the command substitution).
menu=$(cd "$work" && printf 7 | "$studentdb"; printf x)
menu=${menu%x}

# Both must show every student, or the timing means nothing.
listed=$(cd "$work" && printf '3k7' | "$studentdb" | grep -ao '834[0-9]\{4\}' | sort -u | wc -l)
rows=$("$sqlite3" "$work/db.sqlite" "SELECT $columns FROM students" | wc -l)
if [[ $listed -ne $students || $rows -ne $students ]]; then
    echo "expected $students students: studentdb listed $listed, sqlite3 printed $rows" >&2
    exit 2
fi

# side_by_side FIGURE GOAL KEYS SHOWN OTHER_COMMAND...: times studentdb reading KEYS from a pipe
# against the other command (shown as SHOWN) and records the ratio of the medians.
side_by_side() {
    local figure=$1 goal=$2 keys=$3 shown=$4
    shift 4
    local ours theirs ours_min theirs_min ratio
    read -r ours theirs ours_min theirs_min < <("$timer" "$runs" "$work" "$keys" -- "$studentdb" -- "$@")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
    printf '%s, medians of %d alternating runs:\n' "$figure" "$runs"
    printf '  studentdb  %8.1f us   (fastest %.1f us)\n' "$ours" "$ours_min"
    printf '  %-10s %8.1f us   (fastest %.1f us)   %s\n' "$(basename "$1")" "$theirs" \
        "$theirs_min" "$shown"
    printf '  ratio %s (goal: at most %s)\n' "$ratio" "$goal"
    echo "$figure / $(basename "$1") (whole process)|$ratio|$goal" >> "$results"
}

# listing FIGURE KEY ORDER: one listing against the query of the same rows in the same order.
listing() {
    local query="SELECT $columns FROM students ORDER BY $3"
    side_by_side "$1" "$listing_goal" "${2}k7" "sqlite3 db.sqlite \"$query\"" \
        "$sqlite3" "$work/db.sqlite" "$query"
}

listing "List by ID" 2 id
listing "List by name" 3 'name COLLATE NOCASE'
listing "List by average" 4 'average DESC'
side_by_side "Piped batch of $students students" "$batch_goal" "$(cat "$work/batch.keys")" \
    "sqlite3 batch.sqlite \".read students.sql\" (one transaction)" \
    "$sqlite3" "$work/batch.sqlite" ".read $work/students.sql"
side_by_side "Start (menu, then 7)" "$start_goal" '7' "a static program writing the menu" \
    "$menu_only" "$menu"

# The batch must have stored every student, or its timing means nothing.
stored=$(cd "$work" && printf '2k7' | "$studentdb" | grep -ao '834[0-9]\{4\}' | sort -u | wc -l)
inserted=$("$sqlite3" "$work/batch.sqlite" "SELECT count(*) FROM students")
if [[ $stored -ne $students || $inserted -ne $students ]]; then
    echo "expected $students students after the batch: studentdb $stored, sqlite3 $inserted" >&2
    exit 2
fi

if [[ -z ${RESULTS:-} ]]; then
    if awk -F'|' '$2 > $3 { missed = 1 } END { exit !missed }' "$results"; then
        echo "GOAL MISSED" >&2
        exit 1
    fi
    echo "Goals met."
fi
