#!/usr/bin/env bash
# Tests of the set-up (tools/install-deps.sh and the configuring in `make test`), run by .ci/run
# as root on a machine where every package of tools/packages.txt is installed:
#
# - with every package there, the install step prints nothing and calls neither apt-get nor sudo;
# - with packages missing (a PATH that lacks their commands), it names them in one line and
#   installs them through apt-get, through sudo for an ordinary user, and when it cannot install
#   or the install fails it stops with the exact command to run;
# - a build directory configured without GoogleTest is configured again by `make test`, which
#   then runs the tests;
# - `make deb` builds the Debian package, `apt-get install ./studentdb_*.deb` installs it, both
#   programs run from the PATH, man finds the pages, the bash completion offers the commands, and
#   `apt-get remove` takes every file of the package away again.
#
# In the cases of the install step, apt-get and sudo are stand-ins that record their calls. The
# package case alone installs for real (as root, which CI is): on the way out, however the script
# ends, the package is removed again if it is still installed, and a studentdb package that was
# installed before the script started is left alone (the case is skipped). Prints one line a case
# and "N passed, N failed" at the end; exits non-zero when any case failed.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
NOBODY=65534
INSTALL="apt-get install -y --no-install-recommends"

work=$(mktemp -d)
# Set while the package of the last case is installed, so that the exit removes it.
package_installed=no
leave() {
    if [[ $package_installed == yes ]]; then
        echo "setup-test: removing the studentdb package this test installed" >&2
        DEBIAN_FRONTEND=noninteractive apt-get remove -y studentdb >/dev/null 2>&1 ||
            dpkg --remove studentdb >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap leave EXIT
trap 'exit 130' INT TERM HUP
# The unprivileged user runs a copy of the install step and writes the calls log here.
chmod 755 "$work"
mkdir "$work/tools" "$work/fake" "$work/bare" "$work/bare-apt"
cp "$ROOT/tools/install-deps.sh" "$ROOT/tools/packages.txt" "$work/tools/"
calls=$work/calls

# The stand-ins: each records its name and arguments; sudo then runs the rest of its command,
# apt-get exits with $FAKE_APT_STATUS (by default it fails, so that an unexpected call shows).
cat >"$work/fake/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_CALLS"
exit "${FAKE_APT_STATUS:-1}"
EOF
cat >"$work/fake/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$FAKE_CALLS"
exec "$@"
EOF
chmod 755 "$work/fake/apt-get" "$work/fake/sudo"

# A PATH with the build's commands and the few the install step uses, and nothing else: the
# tests' and CI's commands are missing there. bare-apt adds the apt-get stand-in.
for tool in cmake g++ make pkg-config dirname id dpkg-query; do
    ln -s "$(command -v "$tool")" "$work/bare/$tool"
    ln -s "$(command -v "$tool")" "$work/bare-apt/$tool"
done
ln -s "$work/fake/apt-get" "$work/bare-apt/apt-get"

passed=0
failed=0
pass() {
    echo "ok - $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL - $1"
    shift
    printf '    %s\n' "$@"
    failed=$((failed + 1))
}

# Runs the copied install step for GROUP with PATH; AS is "root" or "nobody". Sets status, out
# (standard output), err (standard error) and made (the recorded calls, one a line).
run_install() {
    local as=$1 path=$2 group=$3
    local -a user=()
    [[ $as == nobody ]] && user=(setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups)
    : >"$calls"
    chmod 666 "$calls"
    "${user[@]}" env -i PATH="$path" FAKE_CALLS="$calls" FAKE_APT_STATUS="${FAKE_APT_STATUS:-1}" \
        "$work/tools/install-deps.sh" "$group" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    made=$(cat "$calls")
}

# The packages the last run asked apt-get to install, from its recorded install call.
installed_list() {
    sed -n "s/^$INSTALL //p" <<<"$made"
}

# 1. Everything there: no output, no call, whatever the group.
for group in build test ci; do
    run_install root "$work/fake:$PATH" "$group"
    if ((status == 0)) && [[ -z $out$err$made ]]; then
        pass "all present ($group): nothing said, no apt-get or sudo call"
    else
        fail "all present ($group): nothing said, no apt-get or sudo call" "status $status" \
            "out: $out" "err: $err" "calls: $made"
    fi
done

# 2. The build's packages there, the tests' missing: the build asks for nothing.
run_install root "$work/bare-apt" build
if ((status == 0)) && [[ -z $out$err$made ]]; then
    pass "build needs present: the build installs nothing of the tests'"
else
    fail "build needs present: the build installs nothing of the tests'" "status $status" \
        "out: $out" "err: $err" "calls: $made"
fi

# 3. Installing as root and through sudo: one line first, then apt-get update and install of the
#    missing packages (the tests' commands, not GoogleTest, which is there, nor the build's).
for as in root nobody; do
    if [[ $as == root ]]; then path=$work/bare-apt sudo=""; else path=$work/fake sudo="sudo "; fi
    FAKE_APT_STATUS=0 run_install "$as" "$path:$work/bare" test
    list=$(installed_list)
    expected_calls="${sudo}apt-get update"
    [[ -n $sudo ]] && expected_calls+=$'\napt-get update'
    expected_calls+=$'\n'"${sudo}$INSTALL $list"
    [[ -n $sudo ]] && expected_calls+=$'\n'"$INSTALL $list"
    line="install-deps: missing $list; installing with: ${sudo}apt-get update && ${sudo}$INSTALL $list"
    if ((status == 0)) && [[ $out == "$line" && -z $err && $made == "$expected_calls" &&
        " $list " == *" tmux "* && " $list " != *" libgtest-dev "* && " $list " != *" cmake "* ]]
    then
        pass "missing, as $as: one line, then ${sudo}apt-get update and install"
    else
        fail "missing, as $as: one line, then ${sudo}apt-get update and install" "status $status" \
            "out: $out" "err: $err" "calls: $made"
    fi
done

# 4. Cannot install, or the install fails: status 1 and the exact command on standard error, no
#    call when it cannot install, only the failing update when it tried (apt-get fails here).
#    as; PATH; sudo in the command; calls made (| between two); the words
cannot_cases=(
    "root;$work/bare;;;there is no apt-get here to install it with. Run as root:"
    "nobody;$work/bare;;;there is no apt-get here to install it with. Run as root:"
    "nobody;$work/bare-apt;;;this user is not root and there is no sudo. Run as root:"
    "root;$work/bare-apt;;apt-get update;the install failed"
    "nobody;$work/fake:$work/bare;sudo ;sudo apt-get update|apt-get update;the install failed"
)
for entry in "${cannot_cases[@]}"; do
    IFS=';' read -r as path sudo expected_calls words <<<"$entry"
    name="${words%%.*}, as $as: stops with the command to run"
    run_install "$as" "$path" test
    shown=$(sed -n 's/^    //p' <<<"$err")
    if ((status == 1)) && [[ $err == *"$words"* &&
        $shown == "${sudo}apt-get update && ${sudo}$INSTALL "*tmux* &&
        $made == "${expected_calls//|/$'\n'}" ]]; then
        pass "$name"
    else
        fail "$name" "status $status" "out: $out" "err: $err" "calls: $made"
    fi
done

# 5. A build directory configured without GoogleTest: `make test` configures it again and runs
#    the tests; after that the check configures nothing.
build=$work/build-without-gtest
cmake -S "$ROOT" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null 2>&1
make -C "$ROOT" --no-print-directory test BUILD_DIR="$build" >"$work/make.log" 2>&1
status=$?
again=$("$ROOT/tools/configure.sh" --tests "$build" 2>&1)
if ((status == 0)) && grep -q "configured without GoogleTest; configuring it again" "$work/make.log" &&
    grep -q "tests passed" "$work/make.log" && ! grep -q "No tests were found" "$work/make.log" &&
    [[ -z $again ]]; then
    pass "build configured without GoogleTest: make test configures it again and runs the tests"
else
    fail "build configured without GoogleTest: make test configures it again and runs the tests" \
        "status $status" "configure afterwards: $again" "$(tail -20 "$work/make.log")"
fi

# 6. The Debian package, installed and removed for real.
# shellcheck source=tools/setup-test-package.sh
source "$ROOT/tools/setup-test-package.sh"
package_cases

echo "$passed passed, $failed failed"
((failed == 0))
