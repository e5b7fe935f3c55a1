# shellcheck shell=bash
# This is bash completion for tavrel-cli: its options, its three commands, and file names for
# their operands. It is installed as bash-completion's completions/tavrel-cli, which loads it on
# first use.

_tavrel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} word command='' operands=0 ended='' i
    COMPREPLY=()
    # Reads the words before the cursor: the command, how many operands follow it, whether "--"
    # ended the options. Bash splits "--jobs=4" into "--jobs", "=" and "4".
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $ended && ($word == -j || $word == --jobs) ]]; then
            ((i++))
            [[ ${COMP_WORDS[i]} != = ]] || ((i++))
        elif [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -n $ended || $word == - || $word != -* ]]; then
            if [[ -z $command ]]; then command=$word; else ((operands++)); fi
        fi
    done
    # The number after -j or --jobs is the user's to type.
    case ${COMP_WORDS[COMP_CWORD - 1]} in
    -j | --jobs) [[ -n $ended ]] || return 0 ;;
    =) [[ -n $ended || ${COMP_WORDS[COMP_CWORD - 2]} != --jobs ]] || return 0 ;;
    esac

    if [[ -z $ended && $cur == -* ]]; then
        local options='-- -q --quiet --timings -h --help -V --version'
        [[ $command == measure ]] || options+=' --no-sync'
        [[ $command == compress ]] || options+=' -j --jobs'
        [[ $command == compress || $command == decompress ]] || options+=' --json'
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'compress decompress measure' -- "$cur")
    elif [[ $command == measure ]] || { ((operands < 2)) && [[ $command == compress || $command == decompress ]]; }; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}
complete -F _tavrel_cli tavrel-cli
