#!/usr/bin/env bash
# The bash completion of dayvex and dayvex-db, loaded into a plain bash (no
# bash-completion package needed) and asked for completions as bash asks:
# COMP_WORDS and COMP_CWORD set, the function called, COMPREPLY read.
#
#   completion_test.sh DAYVEX_DB COMPLETION_DIR
set -u
db=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$2
# shellcheck source=/dev/null
source "$dir/dayvex" && source "$dir/dayvex-db" || exit 1
failures=0

# complete FUNCTION WORD... : the completions of the last word.
complete_words() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function"
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect WHAT GOT WORD... : each WORD is among the completions, or with
# "!" in front is not.
expect() {
  local what=$1 got=$2 word
  shift 2
  for word in "$@"; do
    if [[ $word == !* ]]; then
      if grep -qxF -- "${word#!}" <<<"$got"; then
        echo "FAIL: $what: '${word#!}' offered: $(tr '\n' ' ' <<<"$got")"
        failures=$((failures + 1))
      fi
    elif ! grep -qxF -- "$word" <<<"$got"; then
      echo "FAIL: $what: no '$word' in: $(tr '\n' ' ' <<<"$got")"
      failures=$((failures + 1))
    fi
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir "board dir" screens
touch DAYVEX.DAT notes.txt

# complete -p names the functions the scripts registered.
complete -p dayvex | grep -q -- '-F _dayvex dayvex$' || {
  echo "FAIL: dayvex has no completion"
  failures=$((failures + 1))
}
complete -p dayvex-db | grep -q -- '-F _dayvex_db dayvex-db$' || {
  echo "FAIL: dayvex-db has no completion"
  failures=$((failures + 1))
}

expect "dayvex --" "$(complete_words _dayvex dayvex --)" \
  --board --list --dry-run --help --version
expect "dayvex -L" "$(complete_words _dayvex dayvex -L)" -LIST
expect "dayvex --board" "$(complete_words _dayvex dayvex --board '')" \
  "board dir" screens '!notes.txt'
expect "dayvex --board=" "$(complete_words _dayvex dayvex --board = b)" \
  "board dir"

expect "commands" "$(complete_words _dayvex_db "$db" '')" \
  export import check dates preview calendar ics init help
expect "cal" "$(complete_words _dayvex_db "$db" cal)" calendar '!check'
expect "after -b DIR" "$(complete_words _dayvex_db "$db" -b screens ch)" check
expect "calendar options" \
  "$(complete_words _dayvex_db "$db" calendar 2027 --)" \
  --target --monday --html --force --board --help '!--png'
expect "preview options" "$(complete_words _dayvex_db "$db" preview --p)" --png
expect "init --bbs" "$(complete_words _dayvex_db "$db" init --bbs s)" synchronet
# Every package dayvex-db knows (as its refusal of an unknown one lists
# them) completes after --bbs.
mapfile -t packages < <("$db" init nowhere --bbs=? 2>&1 |
  sed -n 's/.*not one of //p' | tr -d ',' | tr ' ' '\n')
((${#packages[@]} >= 7)) || {
  echo "FAIL: no list of packages from dayvex-db init --bbs=?"
  failures=$((failures + 1))
}
expect "init --bbs" "$(complete_words _dayvex_db "$db" init --bbs '')" \
  "${packages[@]}"
# The completion asks the program for them: a new package needs no edit
# there.
for package in "${packages[@]}"; do
  if grep -qw -- "$package" "$dir/dayvex-db"; then
    echo "FAIL: the completion names the package '$package' itself"
    failures=$((failures + 1))
  fi
done
expect "init --bbs=" "$(complete_words _dayvex_db "$db" init --bbs = w)" wwiv
expect "--target" "$(complete_words _dayvex_db "$db" calendar --target '')" 1 2 3
expect "--png DIR" "$(complete_words _dayvex_db "$db" preview --png '')" \
  "board dir" screens '!notes.txt'
expect "check FILE" "$(complete_words _dayvex_db "$db" check '')" \
  DAYVEX.DAT notes.txt screens
expect "calendar BOARD" "$(complete_words _dayvex_db "$db" calendar 2027 '')" \
  "board dir" '!DAYVEX.DAT'
expect "--html FILE" "$(complete_words _dayvex_db "$db" calendar --html n)" \
  notes.txt
expect "help COMMAND" "$(complete_words _dayvex_db "$db" help pr)" preview

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all completions as expected"
