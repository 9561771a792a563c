#!/usr/bin/env bash
# The manual page names every command and every option that zevo-api's own
# help lists, and `--version` prints the project's version.
#
# manpage_test.sh ZEVO_API MANPAGE_MARKDOWN VERSION
set -euo pipefail

api=$1
page=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$("$api" --version)" = "zevo-api $version" ] || fail "--version prints '$("$api" --version)'"

help=$("$api" --help)
grep -q "^Without --root, every command acts on this machine's own files" <<<"$help" \
  || fail "--help does not say what a command acts on without --root"

# The commands, from the help's list of subcommands.
commands=$("$api" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p')
[ -n "$commands" ] || fail "no commands in --help"
missing=()
for command in $commands; do
  grep -q "^\*\*$command\*\*" "$page" || missing+=("command $command")
  for option in $("$api" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "\\$option" "$page" || missing+=("$command $option")
  done
done
for option in $("$api" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "\\$option" "$page" || missing+=("$option")
done
[ ${#missing[@]} -eq 0 ] || fail "the manual page lacks: ${missing[*]}"
echo "PASS"
