#!/usr/bin/env bash
# What syncing costs a piped batch: 800 students entered by `printf ... | studentdb` into a blank
# register, beside the sqlite3 shell inserting the same 800 rows one statement at a time (each
# its own synced transaction) and in one transaction. Every run starts from a fresh file in a
# temporary directory on the disk that holds $TMPDIR; prints the median wall time of each and
# the number of fsync calls studentdb made for the batch.
#
#   bench/sync_cost.sh [STUDENTDB]        (default: build/studentdb)
#
# Environment: RUNS (default 11), SQLITE3.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
studentdb=$(realpath "${1:-$here/../build/studentdb}")
sqlite3=${SQLITE3:-$(command -v sqlite3)}
runs=${RUNS:-11}
# The register's geometry, as the build wrote it beside the program from the store's constants.
geometry=$(dirname "$studentdb")/geometry.env
if [[ ! -f $geometry ]]; then
    echo "$geometry is missing: build the program's directory first" >&2
    exit 1
fi
# shellcheck source=/dev/null
. "$geometry"
students=$STUDENTDB_SLOTS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
    printf '1%d\n' "$students"
    for ((i = 0; i < students; i++)); do
        printf 'Student%d\n%d\nMajor\nCity\n%d\n' "$i" $((STUDENTDB_FIRST_ID + i)) $((i % 20))
    done
} > "$work/keys"
{
    echo "CREATE TABLE students(id INTEGER PRIMARY KEY, name TEXT, major TEXT, city TEXT, average REAL);"
} > "$work/schema.sql"
for ((i = 0; i < students; i++)); do
    echo "INSERT INTO students VALUES($((STUDENTDB_FIRST_ID + i)),'Student$i','Major','City',$((i % 20)));"
done > "$work/inserts.sql"
{ echo "BEGIN;"; cat "$work/inserts.sql"; echo "COMMIT;"; } > "$work/transaction.sql"
head -c "$STUDENTDB_REGISTER_BYTES" /dev/zero > "$work/blank"

# Median wall time in milliseconds of `prepare; run` over $runs runs (run timed alone).
median_ms() {
    local prepare=$1 run=$2 times=()
    for ((r = 0; r < runs; r++)); do
        (cd "$work" && eval "$prepare")
        local start end
        start=$(date +%s%N)
        (cd "$work" && eval "$run") > /dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

ours=$(median_ms 'cp blank stud.dat' "\"$studentdb\" < keys")
piped=$(median_ms 'cp blank stud.dat' "cat keys | \"$studentdb\"")
each=$(median_ms 'rm -f db.sqlite; "$sqlite3" db.sqlite < schema.sql' '"$sqlite3" db.sqlite < inserts.sql')
one=$(median_ms 'rm -f db.sqlite; "$sqlite3" db.sqlite < schema.sql' '"$sqlite3" db.sqlite < transaction.sql')
syncs=unknown
if command -v strace > /dev/null; then
    cp "$work/blank" "$work/stud.dat"
    syncs=$(cd "$work" && strace -f -e trace=fsync,fdatasync -o trace "$studentdb" < keys > /dev/null &&
        grep -c 'sync(' trace || true)
fi
echo "A piped batch of $students students, median wall time of $runs runs:"
printf '  studentdb < keys            %8s ms   (%s fsync calls)\n' "$ours" "$syncs"
printf '  cat keys | studentdb        %8s ms\n' "$piped"
printf '  sqlite3, one transaction each %6s ms\n' "$each"
printf '  sqlite3, all in one           %6s ms\n' "$one"
