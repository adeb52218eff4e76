#!/bin/sh
# Installs the Debian packages that one use of the project needs and the machine lacks:
#
#   tools/install-deps.sh build    what the build needs (make run, make install)
#   tools/install-deps.sh test     that, and what the tests need (make test)
#   tools/install-deps.sh ci       all of that, the package's, and what only CI needs (.ci/run)
#   tools/install-deps.sh bench    what the build needs, and what the benchmarks need (make bench)
#   tools/install-deps.sh deb      what the build needs, and what the Debian package needs (make deb)
#
# The packages are listed once, in tools/packages.txt. When every one is there it prints nothing
# and asks apt nothing. Otherwise it says in one line what it installs and how, and installs it
# with apt-get, as root or through sudo. When it cannot (no apt-get; neither root nor sudo) or the
# install fails, it prints the command to run and exits with status 1.
set -eu

LIST=$(dirname "$0")/packages.txt
INSTALL="apt-get install -y --no-install-recommends"

case ${1:-} in
    build) groups="build" ;;
    test) groups="build test" ;;
    ci) groups="build test ci deb" ;;
    bench) groups="build bench" ;;
    deb) groups="build deb" ;;
    *)
        echo "usage: $0 build|test|ci|bench|deb" >&2
        exit 2
        ;;
esac

# A package checked by dpkg counts only when dpkg has it fully installed.
dpkg_has() {
    case $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true) in
        "install ok installed") return 0 ;;
        *) return 1 ;;
    esac
}

missing=""
while read -r group package check; do
    case $group in '' | '#'*) continue ;; esac
    case " $groups " in *" $group "*) ;; *) continue ;; esac
    if [ "$check" = dpkg ]; then
        dpkg_has "$package" && continue
    else
        command -v "$check" >/dev/null 2>&1 && continue
    fi
    missing="$missing $package"
done <"$LIST"

[ -n "$missing" ] || exit 0
missing=${missing# }

# The command a root shell runs; with "sudo " before each apt-get for an ordinary user.
install_command() {
    echo "${1}apt-get update && ${1}$INSTALL $missing"
}

cannot_install() {
    echo "install-deps: missing $missing, and $1. Run as root:" >&2
    echo "    $(install_command "")" >&2
    exit 1
}

if ! command -v apt-get >/dev/null 2>&1; then
    cannot_install "there is no apt-get here to install it with"
fi
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo "
else
    cannot_install "this user is not root and there is no sudo"
fi

echo "install-deps: missing $missing; installing with: $(install_command "$sudo")"
# shellcheck disable=SC2086
if ! ${sudo}apt-get update || ! ${sudo}$INSTALL $missing; then
    echo "install-deps: the install failed (see above); once its cause is fixed, run:" >&2
    echo "    $(install_command "$sudo")" >&2
    exit 1
fi
