# bash completion for dunmarsh and dunpak. Installed once under each
# program's name in share/bash-completion/completions, where bash-completion
# loads it on the first Tab after either name; it can also be sourced
# directly (`. dunmarsh.bash`): it needs bash alone.
#
#   dunmarsh ARCHIVE DIR [-b] [-n] [-c] [-s]
#   dunpak list|extract|test|plan ... (and l, x, t, p)

# Archives: the *.pak files (any case) and folders to go into; any file
# when there is no *.pak.
_dunmarsh_archives() {
  local cur=$1 line
  local -a found=()
  while IFS= read -r line; do found+=("$line"); done < <(compgen -f -X '!*.[pP][aA][kK]' -- "$cur")
  if [ ${#found[@]} -eq 0 ]; then
    while IFS= read -r line; do found+=("$line"); done < <(compgen -f -- "$cur")
  else
    while IFS= read -r line; do found+=("$line"); done < <(compgen -d -- "$cur")
  fi
  COMPREPLY=("${found[@]}")
  compopt -o filenames 2>/dev/null
}

_dunmarsh_folders() {
  local cur=$1 line
  COMPREPLY=()
  while IFS= read -r line; do COMPREPLY+=("$line"); done < <(compgen -d -- "$cur")
  compopt -o filenames 2>/dev/null
}

# The words before the current one that are operands: not options, and
# from the word at $2 on (the verb's operands start after it).
_dunmarsh_operand_count() {
  local first=$1 i count=0 ended=0
  for ((i = first; i < COMP_CWORD; i++)); do
    if [ $ended -eq 0 ] && [ "${COMP_WORDS[i]}" = -- ]; then
      ended=1
    elif [ $ended -eq 1 ] || [[ ${COMP_WORDS[i]} != -?* ]]; then
      count=$((count + 1))
    fi
  done
  echo "$count"
}

_dunmarsh() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  # Options count from the third argument on.
  case $(_dunmarsh_operand_count 1) in
    0) _dunmarsh_archives "$cur" ;;
    1) _dunmarsh_folders "$cur" ;;
    *) COMPREPLY=($(compgen -W '-b -n -c -s' -- "$cur")) ;;
  esac
}

_dunpak() {
  local cur=${COMP_WORDS[COMP_CWORD]} verb options
  COMPREPLY=()
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W 'list extract test plan' -- "$cur"))
    return
  fi
  verb=${COMP_WORDS[1]}
  case $verb in
    list | l) options='--csv --json' ;;
    extract | x) options='-f -s -p --' ;;
    test | t) options='--json' ;;
    plan | p) options='-b --csv --json' ;;
    *) return ;;
  esac
  # Options stand anywhere after the verb, until "--".
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do [ "${COMP_WORDS[i]}" = -- ] && options=''; done
  if [[ $cur == -* && -n $options ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case $verb:$(_dunmarsh_operand_count 2) in
    *:0) _dunmarsh_archives "$cur" ;;
    extract:1 | x:1 | plan:1 | p:1) _dunmarsh_folders "$cur" ;;
  esac
}

complete -F _dunmarsh dunmarsh
complete -F _dunpak dunpak
