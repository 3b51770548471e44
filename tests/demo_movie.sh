#!/usr/bin/env bash
# The demo movie that scripts/play shows, as the build made it with
# flickmake: it opens and plays to its end with the real plugin, and its
# linked variant plays exactly the same pictures and sound. Its 208 frames
# last 6 ticks of 20 ms each: 24960 ms, and 24.96 x 25 = 624 frames.
set -uo pipefail
flickplay=$1
demo=$2
source "$(dirname "$0")/support/script_checks.sh"

expected='{"opened":true,"width":352,"height":240,"lengthMs":24960,"sampleRate":22050,"audioChannels":2,"videoFrames":624,'
expected+='"format":"Flick Wright","warnings":[]}'
expect_info "$demo/demo.flick" "$expected"

# The clock adds 0.04 after each pair and stops once its milliseconds reach
# the length; the sum of doubles decides how many pairs that takes.
packets=$(awk 'BEGIN { clock = 0; n = 0; while (int(clock * 1000) < 24960) { clock += 0.04; n++ } print n }')
dump_movie "$demo/demo.flick" "$packets" 352 240

# The top left corner is the top of the dusk sky, entry 2 of the backdrop's
# colour map (0x202858); the last picture is at night, whose entry 2 is
# 0x000010.
word() { od -An -tx4 -v -j"$1" -N4 video.raw | tr -d ' \n'; }
[ "$(word 0)" = 00202858 ] || fail "the first picture's corner is $(word 0)"
last=$(word $(((packets - 1) * 352 * 240 * 4)))
[ "$last" = 00000010 ] || fail "the last picture's corner is $last"

# The tune is there: the sound is not silent.
od -An -td2 -v audio.raw | awk '/[1-9]/ { heard = 1 } END { exit !heard }' || fail "the sound is silent"

"$flickplay" dump "$demo/linked/demo.flick" --volume "FW=$demo/linked/FW" --video linked.raw --audio linked.s16 \
  2>err.txt ||
  fail "dump of the linked movie: exit $? ($(cat err.txt))"
cmp -s video.raw linked.raw || fail "the linked movie shows other pictures"
cmp -s audio.raw linked.s16 || fail "the linked movie plays another sound"

[ "$failures" -eq 0 ] || exit 1
echo "all demo movie checks passed"
