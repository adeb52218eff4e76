#!/usr/bin/env bash
# The speed goals of make bench, each figure printed beside its goal:
#
#   bench/goals.sh [BUILD_DIR]      (default: build-bench)
#
#   - instructions per listed row (callgrind, whole process less the start, which is the run of
#     `printf 7 | studentdb`) for each listing of the worst-order register of 800;
#   - bytes sent to the terminal by a full listing by name of 800 students of mixed-length texts
#     (UTF-8 among them), and of 800 with names of every length, majors that run into the city
#     and long cities, each as a ratio to the visible text the listing leaves in tmux,
#     scrollback included;
#   - write calls of a piped batch that enters 800 students;
#   - the whole-process ratios to the sqlite3 shell and to a static menu (compare_sqlite.sh);
#   - what the register's versions cost: the piped batch and a listing against the program of the
#     commit before them, and the calls of a listing that touch the versions (version_cost.sh);
#   - the cost of the slot guard: a piped batch that rewrites only the slots crossing a page of
#     the file (each rewrite keeps its undo beside the register), as a ratio to the same batch on
#     the slots after them (no undo), over a register full of students;
#   - a sorted listing of a 1,000,000-record file: its whole-process time and its ratio to `cat`
#     of the same file.
# Fails when any goal is missed.
#
# Environment: RUNS (for compare_sqlite.sh), BIG_RUNS (default 20), STUDENTDB.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "${1:-$here/../build-bench}" && pwd)
studentdb=${STUDENTDB:-$build_dir/studentdb}
make_register=$build_dir/bench/make_worst_register
timer=$build_dir/bench/whole_process_timer
big_runs=${BIG_RUNS:-20}
# The register's geometry, as the build wrote it from the store's constants.
geometry=$build_dir/geometry.env
if [[ ! -f $geometry ]]; then
    echo "$geometry is missing: build $build_dir first (make bench)" >&2
    exit 1
fi
# shellcheck source=/dev/null
. "$geometry"
students=$STUDENTDB_SLOTS
big_records=1000000

# The goals.
by_id_instructions=1500
by_name_instructions=2000
by_average_instructions=2000
terminal_bytes_ratio=1.10
batch_write_calls=3000
big_listing_ms=30
big_listing_cat_ratio=3
guarded_batch_ratio=2.5
# The slots that cross a page of the register; each is rewritten guard_rounds times in the
# guard's batch.
crossing_slots=$STUDENTDB_CROSSING_SLOTS
guard_rounds=60
guard_runs=${GUARD_RUNS:-100}

# The terminal of the byte count: its size, a history that holds the whole listing, and how long
# to wait for the listing to arrive.
window_columns=80
window_rows=25
history_lines=20000
poll_seconds=0.05
deadline_seconds=30
# Polls in a row with no new output before the listing counts as complete.
quiet_polls=4

for program in "$studentdb" "$make_register" "$timer" valgrind strace tmux; do
    command -v "$program" > /dev/null || { echo "missing: $program" >&2; exit 2; }
done

work=$(mktemp -d)
socket=studentdb-bench-$$
cleanup() {
    tmux -L "$socket" kill-server 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
results=$work/results
: > "$results"

# ---- instructions per listed row -------------------------------------------------------------
mkdir "$work/worst"
"$make_register" "$work/worst" > /dev/null

# instructions KEYS: the instructions of one whole run of studentdb reading KEYS from a pipe.
instructions() {
    (cd "$work/worst" && printf '%s' "$1" |
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$studentdb" \
            > /dev/null 2> "$work/callgrind.log")
    awk '/^summary:/ { print $2 }' "$work/callgrind.out"
}

start=$(instructions 7)
echo "Instructions (callgrind): the start, menu then 7: $start"
for listing in "2|by ID|$by_id_instructions" "3|by name|$by_name_instructions" \
    "4|by average|$by_average_instructions"; do
    IFS='|' read -r key label goal <<< "$listing"
    total=$(instructions "${key}k7")
    per_row=$(awk -v t="$total" -v s="$start" -v n="$students" 'BEGIN { printf "%.0f", (t - s) / n }')
    echo "  list $label: $total in all, $per_row per row"
    echo "Instructions per row, list $label (callgrind, less the start)|$per_row|$goal" >> "$results"
done

# ---- bytes to the terminal against the visible text ------------------------------------------
printf 'set -g history-limit %d\n' "$history_lines" > "$work/tmux.conf"

# wait_until COMMAND...: polls until COMMAND succeeds; fails after the deadline.
wait_until() {
    local polls
    polls=$(awk -v d="$deadline_seconds" -v p="$poll_seconds" 'BEGIN { print int(d / p) }')
    for ((i = 0; i < polls; i++)); do
        if "$@"; then return 0; fi
        sleep "$poll_seconds"
    done
    echo "timed out waiting for: $*" >&2
    exit 2
}
pane_text() { tmux -L "$socket" capture-pane -p -S - -E -; }
shows_menu() { pane_text | grep -q 'Select:'; }
listed_rows() { pane_text | grep -c '^834[0-9]\{4\}' || true; }
shows_every_row() { [[ $(listed_rows) -eq $students ]]; }
# True once the captured output has stopped growing for quiet_polls polls in a row.
output_settled() {
    local size
    size=$(stat -c %s "$work/terminal.bytes")
    if [[ $size == "${last_size:-}" ]]; then
        quiet=$((quiet + 1))
    else
        quiet=0
        last_size=$size
    fi
    ((quiet >= quiet_polls))
}

# terminal_bytes OPTION LABEL: the full listing by name of the register that make_worst_register
# OPTION makes, its bytes against the text it leaves in tmux, recorded as a goal.
terminal_bytes() {
    local option=$1 label=$2 sent visible bytes_ratio
    rm -rf "$work/texts" && mkdir "$work/texts"
    "$make_register" "$option" "$work/texts"
    tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x "$window_columns" -y "$window_rows" \
        "cd '$work/texts' && '$studentdb'"
    wait_until shows_menu
    tmux -L "$socket" pipe-pane -o "cat > '$work/terminal.bytes'"
    tmux -L "$socket" send-keys 3
    wait_until shows_every_row
    quiet=0
    last_size=
    wait_until output_settled
    # The text left in the terminal from the listing's first row on (the clearing pushes the
    # menu into the scrollback above it), without the blank lines below the last row.
    pane_text | awk '
        /^Student.s Information/ && !started { started = 1; print previous }
        started { lines[++n] = $0 }
        { previous = $0 }
        END { while (n > 0 && lines[n] == "") n--; for (i = 1; i <= n; i++) print lines[i] }
    ' > "$work/visible.txt"
    tmux -L "$socket" kill-server
    sent=$(stat -c %s "$work/terminal.bytes")
    visible=$(stat -c %s "$work/visible.txt")
    bytes_ratio=$(awk -v s="$sent" -v v="$visible" 'BEGIN { printf "%.3f", s / v }')
    echo "Terminal bytes of a full listing by name ($label): $sent sent, $visible visible"
    echo "Bytes to the terminal / visible text, list by name, $label|$bytes_ratio|$terminal_bytes_ratio" >> "$results"
}

terminal_bytes --mixed "mixed texts"
terminal_bytes --long "long fields"

# ---- write calls of a piped batch ------------------------------------------------------------
# The keys come through a pipe, as from another program.
(cd "$work/worst" && "$make_register" --keys |
    strace -f -e trace=write,writev,pwrite64 -o "$work/batch.trace" "$studentdb" > /dev/null)
batch_writes=$(grep -cE '(write|writev|pwrite64)\(' "$work/batch.trace" || true)
echo "Write calls of a piped batch of $students students (terminal and file): $batch_writes"
echo "Write calls, piped batch of $students students|$batch_writes|$batch_write_calls" >> "$results"

# ---- the slot guard: rewrites of the slots that cross a page ---------------------------------
# guard_keys OFFSET: a batch that rewrites each slot crossing a page (OFFSET 0), or the slot after
# each (OFFSET 1), guard_rounds times, each time with another name and another average, so that
# every rewrite changes both sides of the page boundary.
guard_keys() {
    awk -v offset="$1" -v rounds="$guard_rounds" -v slots="$students" \
        -v first="$STUDENTDB_FIRST_ID" -v record="$STUDENTDB_RECORD_BYTES" \
        -v page="$STUDENTDB_PAGE_BYTES" 'BEGIN {
        n = 0
        for (s = 0; s < slots; s++)
            if (int(record * s / page) != int((record * s + record - 1) / page)) crossing[n++] = s
        printf "1%d\n", rounds * n
        for (r = 0; r < rounds; r++)
            for (i = 0; i < n; i++)
                printf "Name%d\n%d\nCS\nRasht\n%d.5\n", r, first + crossing[i] + offset, r
    }'
}
mkdir "$work/guard"
cp "$work/worst/stud.dat" "$work/guard/stud.dat"
read -r guarded plain _ < <("$timer" "$guard_runs" "$work/guard" "$(guard_keys 0)" \
    --second-keys "$(guard_keys 1)" -- "$studentdb" -- "$studentdb")
rewrites=$((guard_rounds * crossing_slots))
guard_ratio=$(awk -v a="$guarded" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')
guard_cost=$(awk -v a="$guarded" -v b="$plain" -v n="$rewrites" 'BEGIN { printf "%.1f", (a - b) / n }')
printf 'Slot guard, %d rewrites, medians of %d runs: crossing slots %.2f ms, the slots after them %.2f ms: %s us per guarded rewrite\n' \
    "$rewrites" "$guard_runs" "$(awk -v a="$guarded" 'BEGIN { print a / 1000 }')" \
    "$(awk -v a="$plain" 'BEGIN { print a / 1000 }')" "$guard_cost"
echo "Batch of $rewrites rewrites of crossing slots / of other slots ($guard_cost us each)|$guard_ratio|$guarded_batch_ratio" >> "$results"

# ---- side by side with sqlite3 and a static menu ---------------------------------------------
RESULTS=$results "$here/compare_sqlite.sh" "$build_dir"

# ---- the versions' cost, against the program before them -------------------------------------
RESULTS=$results "$here/version_cost.sh" "$build_dir"

# ---- a sorted listing of a 1,000,000-record file ---------------------------------------------
mkdir "$work/big"
"$make_register" --records "$big_records" "$work/big"
read -r ours theirs ours_min _ < <(
    "$timer" "$big_runs" "$work/big" '3k7' -- "$studentdb" -- cat "$work/big/stud.dat")
big_ms=$(awk -v a="$ours" 'BEGIN { printf "%.1f", a / 1000 }')
big_ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
printf 'List by name of a %d-record file, medians of %d runs: %.1f ms (fastest %.1f), cat %.1f ms\n' \
    "$big_records" "$big_runs" "$big_ms" "$(awk -v a="$ours_min" 'BEGIN { print a / 1000 }')" \
    "$(awk -v a="$theirs" 'BEGIN { print a / 1000 }')"
rm -rf "$work/big"
echo "List by name of $big_records records (ms, whole process)|$big_ms|$big_listing_ms" >> "$results"
echo "List by name of $big_records records / cat of the file|$big_ratio|$big_listing_cat_ratio" >> "$results"

# ---- every figure beside its goal ------------------------------------------------------------
echo
echo "Goals of make bench:"
awk -F'|' '
    {
        met = ($2 + 0 <= $3 + 0)
        missed += !met
        printf "  %-66s %10s   goal <= %-6s %s\n", $1, $2, $3, met ? "met" : "MISSED"
    }
    END {
        if (missed) printf "%d of %d goals missed.\n", missed, NR
        else print "Every goal met."
        exit missed > 0
    }' "$results"
