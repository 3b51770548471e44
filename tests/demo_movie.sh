#!/usr/bin/env bash
# The demo movie that scripts/play shows: it opens and plays to the end with
# the real plugin. Its 33 frames last 6 ticks each except the last, which
# lasts 8: 32 x 6 + 8 = 200 ticks of 20 ms, 4000 ms, 100 video frames.
set -uo pipefail
flickplay=$1
demo_movie=$2
source "$(dirname "$0")/support/script_checks.sh"

"$demo_movie" demo.flick || { echo "FAIL: cannot write the demo movie" >&2; exit 1; }

"$flickplay" info demo.flick --json >info.json 2>err.txt || fail "info: exit $? ($(cat err.txt))"
[ "$(cat info.json)" = '{"opened":true,"width":352,"height":240,"lengthMs":4000,"sampleRate":22050,"audioChannels":2,"videoFrames":100,"format":"Flick Wright","warnings":[]}' ] ||
  fail "info printed $(cat info.json)"

# A clock that adds 0.04 a hundred times reaches 4.000000000000003, which
# truncates to 4000 ms, the end: 100 pairs.
"$flickplay" dump demo.flick --video video.raw --audio audio.raw --summary summary.json 2>err.txt ||
  fail "dump: exit $? ($(cat err.txt))"
packets=$(sed -n 's/.*"videoPackets":\([0-9]*\).*/\1/p' summary.json)
[ "$packets" = 100 ] || fail "dump summary is $(cat summary.json)"
[ "$(stat -c %s video.raw)" -eq $((${packets:-0} * 352 * 240 * 4)) ] || fail "video is $(stat -c %s video.raw) bytes"
[ "$(stat -c %s audio.raw)" -eq $((${packets:-0} * 3528)) ] || fail "audio is $(stat -c %s audio.raw) bytes"

# In the first picture the sky's top left corner is colour 16 (0x0F33), but
# the sky band 16 to 31 has cycled once, so it shows colour 31 (0x0F3C); the
# floor's bottom left corner is colour 2 (0x0235), outside the band.
word() { od -An -tx4 -v -j"$1" -N4 video.raw | tr -d ' \n'; }
[ "$(word 0)" = 00f030c0 ] || fail "the sky's corner is $(word 0)"
[ "$(word $((239 * 352 * 4)))" = 00203050 ] || fail "the floor's corner is $(word $((239 * 352 * 4)))"

[ "$failures" -eq 0 ] || exit 1
echo "all demo movie checks passed"
