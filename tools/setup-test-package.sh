# The Debian package case of tools/setup-test.sh, which sources this file: it uses that script's
# ROOT, work, pass, fail and package_installed (set to yes while the package is installed, so
# that the script's exit removes it).
#
# `make deb` builds the package into $work/deb; apt-get installs it; the programs are run from
# /usr/bin as anyone would run them; apt-get removes it; afterwards no file of the package is
# left, nor any folder that it brought.
# shellcheck shell=bash
# shellcheck disable=SC2154 # ROOT and work are the sourcing script's

# The files (not the folders) that the package must hold, as dpkg -c shows them without "./".
PACKAGE_FILES="usr/bin/studentdb
usr/bin/studentdb-file
usr/bin/studentdb-file-xlsx
usr/share/bash-completion/completions/studentdb-file
usr/share/man/man1/studentdb-file.1.gz
usr/share/man/man1/studentdb.1.gz"

# The programs run from the PATH of a fresh login, whatever this shell's PATH holds first (a
# `make install` of /usr/local/bin, say).
INSTALLED_PATH=/usr/bin:/bin

package_is_installed() {
    [[ $(dpkg-query -W -f='${Status}' studentdb 2>/dev/null) == "install ok installed" ]]
}

# Every path of the package, folders too, one a line, each with a leading /.
package_paths() {
    dpkg-deb -c "$1" | awk '{print $NF}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | grep -v '^/$'
}

# The commands of studentdb-file's own help, sorted.
help_commands() {
    PATH=$INSTALLED_PATH studentdb-file --help |
        sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' | sort
}

# What the installed completion offers for `studentdb-file <TAB>`, sorted.
completed_commands() {
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/completions/studentdb-file || exit 1
        function=$(complete -p studentdb-file | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        COMP_WORDS=(studentdb-file ""); COMP_CWORD=1; COMP_LINE="studentdb-file "
        COMP_POINT=${#COMP_LINE}
        "$function" || exit 1
        printf "%s\n" "${COMPREPLY[@]}"' | sort
}

# Builds the package; sets deb to its path. False after a fail line.
build_package() {
    local name="make deb: one package, its name, version, maintainer, dependencies and files"
    if ! make -C "$ROOT" --no-print-directory deb DEB_DIR="$work/deb" >"$work/deb.log" 2>&1; then
        fail "$name" "make deb failed:" "$(tail -20 "$work/deb.log")"
        return 1
    fi
    local -a debs=("$work"/deb/studentdb_*.deb)
    deb=${debs[0]}
    local files fields
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort)
    fields=$(dpkg-deb -f "$deb" Package Version Maintainer Depends Description)
    if ((${#debs[@]} == 1)) && [[ -f $deb && $files == "$PACKAGE_FILES" &&
        $fields == *"Package: studentdb"* && $fields == *"Version: 1.0"* &&
        $fields == *"Maintainer: "*"<"*">"* && $fields == *"Depends: "*libzip* &&
        $(wc -l <<<"$fields") -gt 6 ]]; then
        pass "$name"
    else
        fail "$name" "packages: ${debs[*]}" "files:" "$files" "fields:" "$fields"
        return 1
    fi
}

# Installs the package with apt-get as an administrator would. False after a fail line.
install_package() {
    local name="apt-get install ./studentdb_*.deb installs it"
    package_installed=yes
    if (cd "$work/deb" && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends ./studentdb_*.deb) >"$work/apt.log" 2>&1 &&
        package_is_installed; then
        pass "$name"
    else
        fail "$name" "$(tail -20 "$work/apt.log")"
        return 1
    fi
}

# One student in CSV as studentdb-file exports it.
CLASS_CSV=$'id,name,major,city,average\r\n8343001,Mina,EE,Qom,9.5\r\n'

# Runs an installed program in the folder $class, with its output and errors on standard output.
installed() {
    (cd "$class" && PATH=$INSTALLED_PATH "$@" 2>&1)
}

# Runs the installed programs in a fresh folder: the menu from a pipe makes a blank register,
# studentdb-file checks it, and a student goes through its workbook helper both ways.
run_installed_programs() {
    local name="studentdb and studentdb-file run from the PATH" class=$work/class
    mkdir "$class"
    local located version made checked status=0 exported
    located=$(PATH=$INSTALLED_PATH && command -v studentdb)
    version=$(installed studentdb --version)
    installed sh -c "printf '0y x7' | studentdb" >/dev/null
    made=$(stat -c %s "$class/stud.dat" 2>/dev/null)
    checked=$(installed studentdb-file check) || status=$?
    printf '%s' "$CLASS_CSV" >"$class/class.csv"
    installed studentdb-file import class.csv >/dev/null &&
        installed studentdb-file export --format xlsx class.xlsx >/dev/null &&
        installed studentdb-file import --replace class.xlsx >/dev/null
    exported=$(installed studentdb-file export; echo .)
    if [[ $located == /usr/bin/studentdb && $version == "studentdb 1.0" && $made == 57600 &&
        $status == 0 && ${exported%.} == "$CLASS_CSV" ]]; then
        pass "$name"
    else
        fail "$name" "studentdb: $located" "version: $version" "stud.dat: ${made:-none} bytes" \
            "check ($status): $checked" "after the workbook: ${exported%.}"
    fi
}

check_manual_and_completion() {
    local page
    page=$(env -u MANPATH PATH=$INSTALLED_PATH man -w studentdb-file 2>&1)
    if [[ $page == /usr/share/man/man1/studentdb-file.1.gz ]]; then
        pass "man -w studentdb-file finds the installed page"
    else
        fail "man -w studentdb-file finds the installed page" "man -w: $page"
    fi
    local offered expected
    offered=$(completed_commands 2>&1)
    expected=$(help_commands)
    if [[ -n $expected && $offered == "$expected" ]]; then
        pass "the completion offers the commands of the help for studentdb-file <TAB>"
    else
        fail "the completion offers the commands of the help for studentdb-file <TAB>" \
            "offered:" "$offered" "commands of the help:" "$expected"
    fi
}

# Removes the package; then no path that it brought is left.
remove_package() {
    local name="apt-get remove studentdb leaves no file of the package"
    local listed left=""
    listed=$(dpkg -L studentdb)
    if ! DEBIAN_FRONTEND=noninteractive apt-get remove -y studentdb >"$work/apt.log" 2>&1; then
        fail "$name" "$(tail -20 "$work/apt.log")"
        return
    fi
    package_is_installed || package_installed=no
    local path
    while read -r path; do
        [[ -z $path ]] && continue
        grep -qxF "$path" "$work/there-before" && continue
        [[ -e $path || -L $path ]] && left+="$path "
    done <<<"$listed"
    if [[ $package_installed == no && -z $left && -n $listed ]]; then
        pass "$name"
    else
        fail "$name" "still installed: $package_installed" "left: $left"
    fi
}

package_cases() {
    if ((EUID != 0)); then
        echo "skip - the Debian package: installing it needs root"
        return
    fi
    if package_is_installed; then
        echo "skip - the Debian package: a studentdb package is installed here already, left alone"
        return
    fi
    local deb=""
    build_package || return
    # What of the package's paths the machine has before the install (/usr/bin, say): those stay.
    local path
    while read -r path; do
        [[ -e $path || -L $path ]] && echo "$path"
    done < <(package_paths "$deb") >"$work/there-before"
    install_package || return
    run_installed_programs
    check_manual_and_completion
    remove_package
}
