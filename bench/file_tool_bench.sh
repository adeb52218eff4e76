#!/usr/bin/env bash
# The whole-process figures of studentdb-file's export and import of 800 students, side by side
# with the sqlite3 shell doing the same:
#
#   bench/file_tool_bench.sh [BUILD_DIR]      (default: build-bench)
#
# export: `studentdb-file export > /dev/null` against
#         `sqlite3 db.sqlite .headers\ on ".mode csv" "SELECT ..." > /dev/null`;
# import: `studentdb-file import --replace students.csv` (a new register, synced and renamed into
#         place) against `sqlite3 import.sqlite "DROP TABLE IF EXISTS imported" ".import --csv
#         students.csv imported"` (into a table of a database file, in sqlite's default, synced
#         mode). Runs alternate, in one run of this script. Prints both medians and their ratio for
#         each; fails when studentdb-file's median is more than half of sqlite3's for either.
# report: `studentdb-file report > /dev/null` (HTML, by name) and `report --format text`, each
#         against `studentdb-file export > /dev/null` of the same register; fails when either
#         takes more than 1.5 times the export's median;
# xlsx:   the same two beside them with `--format xlsx` (a workbook written whole) and
#         `import --replace students.xlsx`, each timed against its CSV counterpart, no goal; and
#         when /usr/bin/time is there, the peak memory of each process importing the workbook
#         and hostile ones at the reader's bounds (goal: 32 MiB each, and every one imported or
#         refused in words under `ulimit -v 65536`), and the time a crawling zip takes to be
#         refused (goal: 1 s);
# ods:    `--format ods` and `import --replace students.ods` each timed against the xlsx
#         counterpart (goal: at most 1.5 times its median), and the spreadsheet's import among
#         the peak memory figures.
#
# Environment: RUNS (default 200), STUDENTDB_FILE and SQLITE3 (the programs to time).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build-bench}" && pwd)
runs=${RUNS:-200}
tool=${STUDENTDB_FILE:-$build_dir/studentdb-file}
sqlite3=${SQLITE3:-$(command -v sqlite3)}
make_register=$build_dir/bench/make_worst_register
timer=$build_dir/bench/whole_process_timer
query='SELECT id,name,major,city,average FROM students'
students=800
goal_ratio=0.5
report_goal_ratio=1.5

for program in "$tool" "$sqlite3" "$make_register" "$timer"; do
    [[ -x $program ]] || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the register, the database with the same rows, and the CSV that both import ------------
"$make_register" "$work" > "$work/students.sql"
"$sqlite3" "$work/db.sqlite" < "$work/students.sql"
(cd "$work" && "$tool" export students.csv)

# Each must handle every student, or the timing means nothing.
ours=$(( $(cd "$work" && "$tool" export | wc -l) - 1 ))
theirs=$(( $("$sqlite3" "$work/db.sqlite" .headers\ on ".mode csv" "$query" | wc -l) - 1 ))
if [[ $ours -ne $students || $theirs -ne $students ]]; then
    echo "expected $students students: studentdb-file exported $ours, sqlite3 $theirs" >&2
    exit 2
fi

missed=0
# Times the two commands after "--" against each other and prints one block of figures.
# GOAL (default: goal_ratio) and THEIRS (default: sqlite3), when set, name the goal and the
# second command.
compare() {
    local title=$1 ours_text=$2 theirs_text=$3 goal=${GOAL:-$goal_ratio} theirs=${THEIRS:-sqlite3}
    shift 3
    local ours_median theirs_median ours_min theirs_min ratio
    read -r ours_median theirs_median ours_min theirs_min < <("$timer" "$runs" "$work" "" "$@")
    ratio=$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.3f", a / b }')
    echo "$title of $students students, whole process, medians of $runs alternating runs:"
    printf '  %-14s %8.1f us   (fastest %.1f us)   %s\n' "${OURS:-studentdb-file}" "$ours_median" \
        "$ours_min" "$ours_text"
    printf '  %-14s %8.1f us   (fastest %.1f us)   %s\n' "$theirs" "$theirs_median" "$theirs_min" \
        "$theirs_text"
    local goal_text="at most $goal"
    [[ $goal == none ]] && goal_text="none, a figure beside the others"
    echo "  ratio ${OURS:-studentdb-file} / $theirs: $ratio (goal: $goal_text)"
    [[ $goal == none ]] && return
    if awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r > g) }'; then
        echo "GOAL MISSED: $title takes more than $goal times $theirs's time" >&2
        missed=1
    fi
}

compare "Export" "studentdb-file export > /dev/null" \
    "sqlite3 db.sqlite '.headers on' '.mode csv' \"$query\" > /dev/null" \
    -- "$tool" export \
    -- "$sqlite3" "$work/db.sqlite" ".headers on" ".mode csv" "$query"
compare "Import" "studentdb-file import --replace students.csv" \
    "sqlite3 import.sqlite 'DROP TABLE IF EXISTS imported' '.import --csv students.csv imported'" \
    -- "$tool" import --replace students.csv \
    -- "$sqlite3" "$work/import.sqlite" "DROP TABLE IF EXISTS imported" \
    ".import --csv $work/students.csv imported"

# The report holds every student; the register is the one export has just been timed on.
reported=$(cd "$work" && "$tool" report --format text --order id | grep -c '^ *8343[0-9]\{3\} ')
if [[ $reported -ne $students ]]; then
    echo "expected $students students in the report, found $reported" >&2
    exit 2
fi
GOAL=$report_goal_ratio THEIRS=export compare "HTML report" "studentdb-file report > /dev/null" \
    "studentdb-file export > /dev/null" -- "$tool" report -- "$tool" export
GOAL=$report_goal_ratio THEIRS=export compare "Text report" \
    "studentdb-file report --format text > /dev/null" "studentdb-file export > /dev/null" \
    -- "$tool" report --format text -- "$tool" export

# The workbook beside the CSV: the same students, timed against the CSV export and import.
(cd "$work" && "$tool" export --format xlsx students.xlsx)
GOAL=none OURS=xlsx THEIRS=csv compare "Export as xlsx" \
    "studentdb-file export --format xlsx students.xlsx" "studentdb-file export students.csv" \
    -- "$tool" export --format xlsx out.xlsx -- "$tool" export out.csv
GOAL=none OURS=xlsx THEIRS=csv compare "Import of xlsx" \
    "studentdb-file import --replace students.xlsx" "studentdb-file import --replace students.csv" \
    -- "$tool" --register xlsx.dat import --replace students.xlsx \
    -- "$tool" --register csv.dat import --replace students.csv
if ! cmp -s "$work/xlsx.dat" "$work/csv.dat"; then
    echo "the xlsx and the CSV import stored different registers" >&2
    exit 2
fi
echo "  workbook $(stat -c %s "$work/students.xlsx") bytes, CSV $(stat -c %s "$work/students.csv") bytes"

# The OpenDocument spreadsheet beside the xlsx workbook: each within ods_goal_ratio of its time.
ods_goal_ratio=1.5
(cd "$work" && "$tool" export --format ods students.ods)
GOAL=$ods_goal_ratio OURS=ods THEIRS=xlsx compare "Export as ods" \
    "studentdb-file export --format ods students.ods" \
    "studentdb-file export --format xlsx students.xlsx" \
    -- "$tool" export --format ods out.ods -- "$tool" export --format xlsx out.xlsx
GOAL=$ods_goal_ratio OURS=ods THEIRS=xlsx compare "Import of ods" \
    "studentdb-file import --replace students.ods" \
    "studentdb-file import --replace students.xlsx" \
    -- "$tool" --register ods.dat import --replace students.ods \
    -- "$tool" --register xlsx.dat import --replace students.xlsx
if ! cmp -s "$work/ods.dat" "$work/csv.dat"; then
    echo "the ods and the CSV import stored different registers" >&2
    exit 2
fi
echo "  spreadsheet $(stat -c %s "$work/students.ods") bytes"

# Peak memory of each process importing a workbook: the class's, and workbooks at the bounds that
# once took hundreds of MB (made by bench/hostile_workbooks.py); the goal is 32 MiB for each of
# studentdb-file and its helper. The helper is measured alone (run as studentdb-file runs it);
# studentdb-file alone beside a stand-in helper that replays the real one's output. Then the time
# a crawling workbook (20,000 extra entries, 2,970 copies of its end record) takes to be refused.
memory_goal_kib=32768
crawl_goal_seconds=1
if [[ -x /usr/bin/time ]] && command -v python3 >/dev/null; then
    python3 "$here/hostile_workbooks.py" "$work/students.xlsx" "$work"
    helper=$build_dir/studentdb-file-xlsx
    mkdir -p "$work/replay"
    cp "$tool" "$work/replay/studentdb-file"
    columns="id name major city average"
    echo "Peak memory of a workbook's import (goal: at most $memory_goal_kib KiB for each process):"
    for book in students.xlsx students.ods bomb.xlsx wide.xlsx many-rows.xlsx many-entries.xlsx; do
        # The helper's parent must be the program that runs it: sh's PID is time's once it execs.
        helper_kib=$(cd "$work" && sh -c 'exec /usr/bin/time -f %M "$1" read $$ $2 < "$3" 2>&1 \
            > replay.out' sh "$helper" "$columns" "$book" | tail -n 1 || true)
        printf '#!/bin/sh\ncat > /dev/null; cat "%s"\n' "$work/replay.out" \
            > "$work/replay/studentdb-file-xlsx"
        chmod +x "$work/replay/studentdb-file-xlsx"
        tool_kib=$(cd "$work" && /usr/bin/time -f %M "$work/replay/studentdb-file" \
            --register peak.dat import "$book" 2>&1 >/dev/null | tail -n 1 || true)
        both_kib=$(cd "$work" && /usr/bin/time -f %M "$tool" --register peak.dat import "$book" \
            2>&1 >/dev/null | tail -n 1 || true)
        printf '  %-18s %9s bytes: helper %6s KiB, studentdb-file %6s KiB (whole import %s KiB)\n' \
            "$book" "$(stat -c %s "$work/$book")" "$helper_kib" "$tool_kib" "$both_kib"
        for kib in "$helper_kib" "$tool_kib"; do
            if (( kib > memory_goal_kib )); then
                echo "GOAL MISSED: the import of $book takes $kib KiB" >&2
                missed=1
            fi
        done
        # In 64 MiB of address space each imports or is refused with a message, never fails.
        status=0
        (cd "$work" && ulimit -v 65536 && "$tool" --register small.dat import "$book" \
            > /dev/null 2> small.err) || status=$?
        if (( status > 1 )); then
            echo "GOAL MISSED: under ulimit -v 65536 the import of $book fails: $(tail -n 2 \
                "$work/small.err")" >&2
            missed=1
        fi
    done
    crawl=$( { cd "$work" && /usr/bin/time -f %e "$tool" --register peak.dat import crawl.xlsx \
        > /dev/null 2> crawl.err; } 2>&1 || true; tail -n 1 "$work/crawl.err")
    echo "  crawl.xlsx ($(stat -c %s "$work/crawl.xlsx") bytes) refused in $crawl s" \
        "(goal: at most $crawl_goal_seconds s): $(head -n 1 "$work/crawl.err")"
    if awk -v t="$crawl" -v g="$crawl_goal_seconds" 'BEGIN { exit !(t > g) }'; then
        echo "GOAL MISSED: the crawling workbook takes more than $crawl_goal_seconds s" >&2
        missed=1
    fi
fi

# The import really stored every student.
stored=$(( $(cd "$work" && "$tool" export | wc -l) - 1 ))
imported=$("$sqlite3" "$work/import.sqlite" "SELECT count(*) FROM imported")
if [[ $stored -ne $students || $imported -ne $students ]]; then
    echo "expected $students students imported: studentdb-file $stored, sqlite3 $imported" >&2
    exit 2
fi

if (( missed )); then exit 1; fi
echo "Goals met."
