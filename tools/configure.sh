#!/bin/sh
# Configures a build directory with CMake when it needs it:
#
#   tools/configure.sh [--tests] DIR [CMAKE_ARG...]
#
# A directory without a CMake cache is configured (with Ninja when it is there). With --tests the
# directory must also build the tests: one configured without them (GoogleTest not found then,
# or the tests switched off) is configured again, so that a package installed since is picked up.
# Otherwise the directory is left to the build, which runs CMake again when the project changed.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
tests=no
if [ "${1:-}" = --tests ]; then
    tests=yes
    shift
fi
BUILD=$1
shift
CACHE=$BUILD/CMakeCache.txt

# The tests are built when they are switched on and CMake found GoogleTest: it records where it
# found it, and only when it found it.
builds_tests() {
    ! grep -qs '^STUDENTDB_TESTS:BOOL=OFF' "$CACHE" &&
        grep -qs '^FIND_PACKAGE_MESSAGE_DETAILS_GTest:' "$CACHE"
}

if [ ! -f "$CACHE" ]; then
    generator=""
    command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$BUILD" $generator "$@"
elif [ "$tests" = yes ] && ! builds_tests; then
    echo "configure: $BUILD was configured without GoogleTest; configuring it again"
    cmake -S "$ROOT" -B "$BUILD" -DSTUDENTDB_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF "$@"
fi

if [ "$tests" = yes ] && ! builds_tests; then
    echo "configure: CMake did not find GoogleTest (Debian: libgtest-dev), so there are no tests" >&2
    exit 1
fi
