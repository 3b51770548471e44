#!/usr/bin/env bash
# What every program of the project does alike on its command line: --help
# and --version answered on stdout with exit 0 and no file written, usage
# errors as one line with exit 2 and a pointer to --help, a mistyped command
# named with the nearest one, and never an option taken for a file name.
# Arguments: the project's version, then the programs.
set -uo pipefail
version=$1
shift
programs=("$@")
source "$(dirname "$0")/support/script_checks.sh"

# expect STATUS NAME COMMAND...: runs COMMAND in an empty directory and
# checks the exit status and that nothing was written there.
expect() {
  local status=$1 name=$2
  shift 2
  rm -rf run && mkdir run
  (cd run && "$@" >../out.txt 2>../err.txt)
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit $got, expected $status ($(cat err.txt))"
  [ -z "$(ls -A run)" ] || fail "$name: wrote $(ls -A run)"
}

# expect_usage_error NAME LINE COMMAND...: exit 2 and exactly LINE on stderr.
expect_usage_error() {
  local name=$1 line=$2
  shift 2
  expect 2 "$name" "$@"
  [ "$(cat err.txt)" = "$line" ] || fail "$name: said $(cat err.txt)"
}

for program in "${programs[@]}"; do
  name=$(basename "$program")
  expect 0 "$name --version" "$program" --version
  [ "$(cat out.txt)" = "$name $version" ] || fail "$name --version printed $(cat out.txt)"
  expect 0 "$name --help" "$program" --help
  grep -q "^Usage: $name " out.txt || fail "$name --help printed $(head -3 out.txt)"
  expect 2 "$name --no-such-option" "$program" --no-such-option
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "^$name: .*(see $name\( [a-z]*\)\? --help)$" err.txt ||
    fail "$name --no-such-option said $(cat err.txt)"
done

flickplay=${programs[0]}
flickmake=${programs[1]}
demo_assets=${programs[2]}
expect_usage_error mistyped-info "flickplay: unknown command 'inf'; did you mean 'info'? (see flickplay --help)" \
  "$flickplay" inf movie.flk
expect_usage_error mistyped-dump "flickplay: unknown command 'dmup'; did you mean 'dump'? (see flickplay --help)" \
  "$flickplay" dmup movie.flk
expect_usage_error unknown-command "flickplay: unknown command 'frobnicate' (see flickplay --help)" \
  "$flickplay" frobnicate movie.flk
expect_usage_error usage-after-parse \
  "flickplay: --volume takes NAME=DIR, not \"Work\" (see flickplay info --help)" \
  "$flickplay" info movie.flk --volume Work
expect 0 info-help "$flickplay" info --help
grep -q "^Usage: flickplay info " out.txt || fail "info --help printed $(head -3 out.txt)"

expect_usage_error mistyped-build "flickmake: unknown command 'biuld'; did you mean 'build'? (see flickmake --help)" \
  "$flickmake" biuld movie.toml
expect_usage_error build-without-output "flickmake: --output is required (see flickmake build --help)" \
  "$flickmake" build movie.toml

# A directory that looks like an option is written only when the line says
# it is one, after "--".
expect_usage_error assets-without-directory \
  "flickwright_demo_assets: DIRECTORY is required (see flickwright_demo_assets --help)" "$demo_assets"
(cd "$work" && mkdir -- --help && "$demo_assets" -- --help) || fail "the assets were not written into --help after --"
[ -f "$work/--help/coast.png" ] || fail "the directory named --help holds $(ls -- "$work/--help")"

[ "$failures" -eq 0 ] || exit 1
echo "all command line habit checks passed"
