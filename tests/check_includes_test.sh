#!/bin/sh
# tools/check_includes.sh finds an include that climbs out of its folder, and names the file and
# line; an include named from its floor passes.
set -u
CHECK=$1
DIR=$(mktemp -d)
trap 'rm -r "$DIR"' EXIT
mkdir "$DIR/store"
echo '#include "store/open_register.h"' >"$DIR/store/fine.cpp"
sh "$CHECK" "$DIR" || { echo "an include named from its floor was refused"; exit 1; }
echo '#include "../console/console.h"' >"$DIR/store/climbs.h"
if OUT=$(sh "$CHECK" "$DIR" 2>&1); then
    echo "the climbing include was not found"
    exit 1
fi
case $OUT in
*store/climbs.h:1:*) ;;
*) echo "the finding does not name the file and line: $OUT"; exit 1 ;;
esac
