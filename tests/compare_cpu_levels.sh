#!/usr/bin/env bash
# Plays the same movies through the modules of each processor level and
# compares their pictures and sound byte for byte with the shipped (auto)
# module's, so that the portable and AVX2 forms run through a real module
# on a machine where the shipped one always picks the fastest. The movies:
# the player's end-to-end movie, the demo movie, and one written to take
# every hot loop through its vector steps and their rests (with a seek).
set -uo pipefail
flickplay=$1
write_level_movies=$2
demo_movie=$3
auto=$4
shift 4
source "$(dirname "$0")/support/script_checks.sh"

"$write_level_movies" . || { echo "FAIL: cannot write the movies" >&2; exit 1; }
cp "$demo_movie" demo.flick || { echo "FAIL: no demo movie at $demo_movie" >&2; exit 1; }

dump() {
  local movie=$1 module=$2 out=$3
  "$flickplay" dump "$movie" --plugin "$module" --video "$out.rgb" --audio "$out.s16" --seek 31:500 2>err.txt ||
    fail "$movie through $module: exit $? ($(cat err.txt))"
}

for movie in player.flk every_form.flk demo.flick; do
  dump "$movie" "$auto" auto
  [ -s auto.rgb ] && [ -s auto.s16 ] || fail "$movie gave no pictures or no sound"
  for module in "$@"; do
    dump "$movie" "$module" other
    cmp -s auto.rgb other.rgb || fail "$movie: the pictures of $module differ from the shipped module's"
    cmp -s auto.s16 other.s16 || fail "$movie: the sound of $module differs from the shipped module's"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "every processor level plays every movie alike"
