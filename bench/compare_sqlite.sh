#!/usr/bin/env bash
# The whole-process figure of the listing by name, side by side with the sqlite3 shell:
#
#   bench/compare_sqlite.sh [BUILD_DIR]      (default: build-bench)
#
# Builds a full register of 800 students in the worst order for the insertion (names falling as
# the slots rise) and an sqlite3 database holding the same 800 rows, then times, alternating run
# by run, `printf '3k7' | studentdb > /dev/null` in the register's directory and
# `sqlite3 db.sqlite "SELECT ... ORDER BY name COLLATE NOCASE" > /dev/null`. Prints both medians
# and their ratio, and the write calls and bytes that one full listing sends to the terminal.
# Fails when studentdb's median is more than half of sqlite3's.
#
# Environment: RUNS (default 200), STUDENTDB and SQLITE3 (the programs to time).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build-bench}" && pwd)
runs=${RUNS:-200}
studentdb=${STUDENTDB:-$build_dir/studentdb}
sqlite3=${SQLITE3:-$(command -v sqlite3)}
make_register=$build_dir/bench/make_worst_register
timer=$build_dir/bench/whole_process_timer
keys='3k7'
query='SELECT id,name,average,major,city FROM students ORDER BY name COLLATE NOCASE'
students=800
# studentdb may take at most this fraction of sqlite3's median.
goal_ratio=0.5
# Pause between the keys of the traced run, so that each key arrives in a read of its own.
key_pause=0.3

for program in "$studentdb" "$sqlite3" "$make_register" "$timer"; do
    [[ -x $program ]] || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the register and the database with the same rows ---------------------------------------
"$make_register" "$work" > "$work/students.sql"
"$sqlite3" "$work/db.sqlite" < "$work/students.sql"

# Both must show every student, or the timing means nothing.
listed=$(cd "$work" && printf '%s' "$keys" | "$studentdb" | grep -ao '834[0-9]\{4\}' | sort -u | wc -l)
rows=$("$sqlite3" "$work/db.sqlite" "$query" | wc -l)
if [[ $listed -ne $students || $rows -ne $students ]]; then
    echo "expected $students students: studentdb listed $listed, sqlite3 printed $rows" >&2
    exit 2
fi

# ---- the side-by-side medians ------------------------------------------------------------------
read -r ours_median theirs_median ours_min theirs_min < <(
    "$timer" "$runs" "$work" "$keys" -- "$studentdb" -- "$sqlite3" "$work/db.sqlite" "$query")
ratio=$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.3f", a / b }')

echo "Listing $students students by name, whole process, medians of $runs alternating runs:"
printf '  studentdb  %8.1f us   (fastest %.1f us)   printf %s | studentdb > /dev/null\n' \
    "$ours_median" "$ours_min" "'$keys'"
printf '  sqlite3    %8.1f us   (fastest %.1f us)   sqlite3 db.sqlite "%s" > /dev/null\n' \
    "$theirs_median" "$theirs_min" "$query"
echo "  ratio studentdb / sqlite3: $ratio (goal: at most $goal_ratio)"

# ---- the writes of one listing --------------------------------------------------------------
# The keys arrive one by one; the listing's writes are those between the read that brings '3'
# and the read that brings the key for its final wait.
if ! command -v strace > /dev/null; then
    echo "strace not found: the writes of one listing are not counted" >&2
else
    (
        cd "$work"
        { printf '3'; sleep "$key_pause"; printf 'k'; sleep "$key_pause"; printf '7'; } |
            strace -f -e trace=read,write -o "$work/trace" "$studentdb" > /dev/null
    )
    awk '
        /read\(0, "3"/ { listing = 1; next }
        /read\(0, "k"/ { listing = 0 }
        /write\(1,/ {
            bytes = $NF + 0
            all_writes++; all_bytes += bytes
            if (listing) { writes++; listed_bytes += bytes }
        }
        END {
            printf "Writes to the terminal (fd 1) of one full listing by name: %d calls, %d bytes\n", writes, listed_bytes
            printf "  (the whole run with the menu drawn twice: %d calls, %d bytes)\n", all_writes, all_bytes
        }' "$work/trace"
fi

if awk -v r="$ratio" -v g="$goal_ratio" 'BEGIN { exit !(r > g) }'; then
    echo "GOAL MISSED: studentdb takes more than $goal_ratio of sqlite3's time" >&2
    exit 1
fi
echo "Goal met."
