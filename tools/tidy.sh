#!/bin/sh
# Runs clang-tidy with the repository's .clang-tidy on every source file of src/ and tests/ (with
# tests/.clang-tidy on top of it there; the headers are checked through the files that include
# them), using the compile commands of the build directory (build/, or $TIDY_BUILD_DIR; configured
# first when it has none). Each finding is shown once, however many files include its header.
# Exits non-zero when there is any finding.
#
#   tools/tidy.sh                   every file of src/ and tests/
#   tools/tidy.sh FILE...           only these files (each must be in the compile commands)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TIDY_BUILD_DIR:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
TIDY=${CLANG_TIDY:-clang-tidy}
JOBS=${TIDY_JOBS:-4}

if [ ! -f "$BUILD/compile_commands.json" ]; then
    GENERATOR=$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja" || true)
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD" $GENERATOR >/dev/null
fi

cd "$ROOT"
REPORT=$(mktemp)
trap 'rm -f "$REPORT"' EXIT
if [ $# -gt 0 ]; then
    printf '%s\n' "$@"
else
    find src tests -name '*.cpp' | sort
fi | xargs -P "$JOBS" -n 1 "$TIDY" -p "$BUILD" --quiet >"$REPORT" 2>/dev/null || true

# A finding starts with "file:line:column: warning:" (or error:); the lines up to the next one
# (the source line, the caret, notes) belong to it.
awk '
    /^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { key = $0; keep = !(key in seen); seen[key] = 1;
                                                if (keep) findings++ }
    keep { print }
    END { printf "clang-tidy: %d finding(s)\n", findings; exit findings > 0 }
' "$REPORT"
