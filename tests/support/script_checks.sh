# Shared by the player's test scripts: a scratch directory to work in and a
# count of failed checks. Source it after reading the script's arguments.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
