# bash completion for vellumtrim-batch                                  -*- shell-script -*-
# Options, file names for INPUT and after -o, the encoding's names after --encoding; nothing
# where a text or a number of an operation is due.

_vellumtrim_batch() {
  local -A arguments=(
    [-o]=1 [--encoding]=1
    [--delete-every]=2 [--keep]=1 [--prepend]=1 [--append]=1
    [--delete-first]=1 [--delete-last]=1 [--delete-at]=2
    [--semicolon-after]=1 [--semicolon-before]=1 [--semicolon-before-from-25]=1
  )
  local cur=${COMP_WORDS[COMP_CWORD]}

  # The program takes an option's arguments as they come, even ones that look like options,
  # so the words are walked the same way to learn what the word being completed is.
  local i=1 owner='' positionalOnly=0
  while ((i < COMP_CWORD)); do
    local word=${COMP_WORDS[i]}
    if ((!positionalOnly)) && [[ -n $word && -n ${arguments[$word]+set} ]]; then
      if ((i + arguments[$word] >= COMP_CWORD)); then
        owner=$word
        break
      fi
      ((i += arguments[$word] + 1))
      continue
    fi
    ((!positionalOnly)) && [[ $word == -- ]] && positionalOnly=1
    ((i++))
  done

  COMPREPLY=()
  case $owner in
    -o) ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W 'windows-1251 cp1251' -- "$cur")
      return
      ;;
    ?*) return ;;
    *)
      if ((!positionalOnly)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${!arguments[*]} --bytes --help --version" -- "$cur")
        return
      fi
      ;;
  esac
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _vellumtrim_batch vellumtrim-batch
