# bash completion for studentdb-file: its commands, each command's options, the values of the
# options that take one of a fixed set, and file names where a file is expected. Installed as
# share/bash-completion/completions/studentdb-file, where bash-completion loads it on first use;
# it needs nothing of bash-completion itself, so `source` works as well.
#
# A new command goes in _studentdb_file_options (and _studentdb_file_operands when it takes a
# file); a new option that takes a value goes in _studentdb_file_values, with its fixed set of
# values, "files" for a file name, or nothing for a free text. tests/filetool/completion_test.cpp
# holds these tables to the program's own --help texts.

# The options of each command (--register and --help are every command's).
declare -gA _studentdb_file_options=(
    [export]="--format --order --separator --decimal-comma --raw"
    [import]="--replace --separator --encoding"
    [report]="--order --format --title"
    [find]="--field"
    [check]=""
    [edit]="--name --major --city --average"
    [remove]=""
    [history]="--forget"
    [undo]=""
    [restore]=""
)
_studentdb_file_common="--register --help"

# What a command's operands are: "files", or not completed (IDs, for example).
declare -gA _studentdb_file_operands=(
    [export]=files
    [import]=files
    [report]=files
)

# Every option that takes a value, and its values: "COMMAND OPTION" where they differ between
# commands, "OPTION" otherwise. Quoted values are offered as they are to be typed.
declare -gA _studentdb_file_values=(
    ["export --format"]="csv json xlsx ods"
    ["report --format"]="html text"
    [--order]="id name average"
    ["export --separator"]="';' tab"
    ["import --separator"]="',' ';' tab"
    [--encoding]="utf-8 windows-1252 iso-8859-1"
    [--register]=files
    [--title]=""
    [--field]="name major city"
    [--name]=""
    [--major]=""
    [--city]=""
    [--average]=""
)

# True when OPTION takes a value, for COMMAND or for every command.
_studentdb_file_takes_value() {
    [[ -v _studentdb_file_values["$2 $1"] || -v _studentdb_file_values["$1"] ]]
}

# Offers the words (split at blanks) that begin with the word being completed.
_studentdb_file_offer() {
    local -a words
    local word
    read -ra words <<<"$1"
    for word in "${words[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

# Offers the file and directory names that begin with the word being completed.
_studentdb_file_offer_files() {
    compopt -o filenames 2>/dev/null
    local name
    while IFS= read -r name; do
        COMPREPLY+=("$name")
    done < <(compgen -f -- "$cur")
}

# Offers the values of OPTION for COMMAND.
_studentdb_file_offer_values() {
    local values=${_studentdb_file_values["$2 $1"]-${_studentdb_file_values["$1"]-}}
    if [[ $values == files ]]; then
        _studentdb_file_offer_files
    else
        _studentdb_file_offer "$values"
    fi
}

_studentdb_file() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--format=cs" at the '=': complete the value of the option before it.
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The command: the first word before this one that is neither an option nor its value.
    local command="" word k
    for ((k = 1; k < COMP_CWORD; k++)); do
        word=${COMP_WORDS[k]}
        if [[ $word == -?* ]]; then
            [[ ${COMP_WORDS[k + 1]-} == = ]] && ((k += 2)) && continue
            _studentdb_file_takes_value "$word" "$command" && ((k++))
        elif [[ -z $command && $word != = ]]; then
            command=$word
        fi
    done

    if [[ $prev == -?* ]] && _studentdb_file_takes_value "$prev" "$command"; then
        _studentdb_file_offer_values "$prev" "$command"
    elif [[ -z $command && $cur == -* ]]; then
        _studentdb_file_offer "$_studentdb_file_common --version"
    elif [[ -z $command ]]; then
        _studentdb_file_offer "${!_studentdb_file_options[*]}"
    elif [[ ! -v _studentdb_file_options["$command"] ]]; then
        return 0
    elif [[ $cur == -* ]]; then
        _studentdb_file_offer "${_studentdb_file_options[$command]} $_studentdb_file_common"
    elif [[ ${_studentdb_file_operands[$command]-} == files ]]; then
        _studentdb_file_offer_files
    fi
    return 0
}

complete -F _studentdb_file studentdb-file
