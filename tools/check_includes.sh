#!/bin/sh
# Fails when a source file under the given folder (src/ by default) includes a header by a path
# that climbs out of its own folder ("../console/console.h"): such a path is found beside the
# including file, so it builds even when the floor that includes it does not stand on the floor
# of the header. Every header of another room is named from its floor, as "console/console.h".
#
#   tools/check_includes.sh           the folder src/ of the repository
#   tools/check_includes.sh FOLDER    another folder
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
FOLDER=${1:-$ROOT/src}

FOUND=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?\.\./' "$FOLDER" \
    --include='*.cpp' --include='*.h' || true)
if [ -n "$FOUND" ]; then
    printf '%s\n' "$FOUND"
    echo "includes that climb out of their folder: name the header from its floor instead" >&2
    exit 1
fi
