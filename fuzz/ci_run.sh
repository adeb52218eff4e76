#!/bin/sh
# Builds the fuzz targets with clang into build-fuzz and runs each one on its seeds, for a bounded
# number of executions; exits non-zero as soon as a target finds a fault (the input that found it
# is saved under build-fuzz/artifacts/<target>/).
#
#   fuzz/ci_run.sh                        each target for $FUZZ_RUNS executions (default 5000)
#   fuzz/ci_run.sh -max_total_time=60     each target for a minute (what `make fuzz` runs)
#
# Any arguments are passed to libFuzzer in place of the bound.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_DIR:-$ROOT/build-fuzz}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
GENERATOR=$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja" || true)
LIMIT=${*:--runs=${FUZZ_RUNS:-5000}}
# Longer than the longest line the line editor keeps.
KEYS_MAX_LEN=8192
# Many keys in a row; the decoder looks at most a few bytes ahead.
KEY_DECODER_MAX_LEN=256
# A few lines of a spreadsheet's CSV; the reader's pieces are cut anywhere in them.
CSV_MAX_LEN=4096
# A small workbook, its parts stored without compression, with room to grow.
XLSX_MAX_LEN=65536
# A run that takes this many seconds is a hang.
TIMEOUT_SECONDS=10

# shellcheck disable=SC2086
cmake -S "$ROOT/fuzz" -B "$BUILD" $GENERATOR -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >/dev/null
cmake --build "$BUILD" -j "${FUZZ_BUILD_JOBS:-4}"
# The register's geometry, as the build wrote it from the store's constants.
. "$BUILD/studentdb/geometry.env"
# A whole register, and two records past its end.
FILE_MAX_LEN=$((STUDENTDB_REGISTER_BYTES + 2 * STUDENTDB_RECORD_BYTES))

# The targets change their working directory, so every path they are given is absolute.
run_target() {
    target=$1
    seeds=$2  # the name of its input directories
    max_len=$3
    mkdir -p "$BUILD/corpus/$seeds" "$BUILD/artifacts/$seeds"
    echo "== $target ($LIMIT)"
    # New inputs go to the first directory, the build's own corpus; the committed seeds and the
    # inputs that once found a fault are only read. A target without saved faults has no folder
    # of them, and none is made in the source tree.
    regressions=$ROOT/fuzz/regressions/$seeds
    [ -d "$regressions" ] || regressions=
    # shellcheck disable=SC2086
    "$BUILD/$target" $LIMIT -max_len="$max_len" -timeout="$TIMEOUT_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$BUILD/artifacts/$seeds/" "$BUILD/corpus/$seeds" \
        "$ROOT/fuzz/seeds/$seeds" ${regressions:+"$regressions"}
}

run_target file_fuzz file "$FILE_MAX_LEN"
run_target keys_fuzz keys "$KEYS_MAX_LEN"
run_target key_decoder_fuzz key_decoder "$KEY_DECODER_MAX_LEN"
run_target csv_fuzz csv "$CSV_MAX_LEN"
run_target xlsx_fuzz xlsx "$XLSX_MAX_LEN"
