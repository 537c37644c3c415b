# bash completion for tarvik: areas, commands, options, and files where an
# option or operand names one (BASE and DICT are .prc files).
_tarvik() {
  local cur prev area command opts
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  area=${COMP_WORDS[1]}
  command=${COMP_WORDS[2]}

  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "sound dict web --help --version" -- "$cur"))
    return
  fi
  # web takes options and folders from its first word on.
  if [[ $area == web ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "-l --listen -p --port --threads --timeout --max-results --help" -- "$cur"))
    else
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
    fi
    return
  fi
  if ((COMP_CWORD == 2)); then
    case $area in
      sound) COMPREPLY=($(compgen -W "build info list find say --help" -- "$cur")) ;;
      dict) COMPREPLY=($(compgen -W "build info list lookup match fuzzy serve --help" -- "$cur")) ;;
    esac
    return
  fi

  # Options that take a value: complete the value, not another option.
  # -f is the words file of `sound`, a starting word of `dict list`.
  if [[ $area == dict && $prev == -f ]]; then
    return
  fi
  case $prev in
    -o | --output | -f | --words | -d | --dict)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --dir)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --color)
      COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
      return ;;
    -s | --strategy)
      if [[ $area == dict && $command == match ]]; then
        COMPREPLY=($(compgen -W "exact prefix nprefix substring suffix re regexp soundex lev word first last wild
                                 fuzzy base" -- "$cur"))
        return
      fi ;;
    --words-per-resource)
      COMPREPLY=($(compgen -W "auto 0" -- "$cur"))
      return ;;
    --version-record)
      COMPREPLY=($(compgen -W "none" -- "$cur"))
      return ;;
    --lengths)
      COMPREPLY=($(compgen -W "all none" -- "$cur"))
      return ;;
    --language | --pair-language)
      COMPREPLY=($(compgen -W "engl germ fren ital span russ chin" -- "$cur"))
      return ;;
    -n | --number | -c | --count | --id | --pair-id | --base-version | --quality | --block-size | --aux-code | \
      --author | --author-web | --quality-text | --marketing-name | --size-name | --quality-name | \
      --language-name | --localised | --code-page | --format-version | --quick-density | --name | --limit | \
      --max-distance | --from | -l | --listen | -p | --port | --max-clients | --max-results | --timeout | --threads)
      return ;;
  esac

  case $area/$command in
    sound/build)
      opts="-o --output --id --dir --base-version --quality --words-per-resource --block-size --language
            --aux-code --author --author-web --quality-text --marketing-name --size-name --quality-name
            --language-name --version-record --localised -q --quiet --help" ;;
    sound/info | sound/list) opts="-j --json --help" ;;
    sound/find) opts="-j --json -f --words --dict --help" ;;
    sound/say) opts="-o --output -n --number -f --words --no-clobber --dict --help" ;;
    dict/build)
      opts="-o --output -i --id --dir --pair-id -l --language --pair-language -u --unicode --code-page
            --format-version --quick-density --lengths --word-list --headword-index --name --strict --limit
            -q --quiet --help" ;;
    dict/info) opts="-d --dict --help" ;;
    dict/list) opts="-f --from -n --number -c --count -s --secondary -d --dict --help" ;;
    dict/lookup) opts="-j --json --color -d --dict --help" ;;
    dict/match) opts="-j --json -c --count -s --strategy -d --dict --help" ;;
    dict/fuzzy) opts="-j --json -c --count --max-distance -d --dict --help" ;;
    dict/serve) opts="-l --listen -p --port --max-clients --max-results --timeout --threads --help" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  # Operands: bases and dictionaries, folders to reach them, build inputs.
  if [[ $command == build || $command == serve ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.prc' -- "$cur"))
  fi
  compopt -o filenames 2>/dev/null
}
complete -F _tarvik tarvik
