#!/usr/bin/env bash
# The player and the real plugin on a written movie (tests/support/
# test_movie_helpers.cpp, PlayerTestMovie, and its linked twin): an 8 x 4 picture whose pixel
# 8r + c has CMAP colour (8i, 0x80 + i, 0xFF - i), two frames of 6 ticks
# (240 ms), and in frame 1 a sound whose byte i is 7i + 3, at volume 64 and
# period 161.
set -uo pipefail
flickplay=$1
write_test_movie=$2
source "$(dirname "$0")/support/script_checks.sh"

"$write_test_movie" movie.flk || { echo "FAIL: cannot write the movie" >&2; exit 1; }

# 240 / 1000.0 x 25.0 truncates to 6 frames.
expected='{"opened":true,"width":8,"height":4,"lengthMs":240,"sampleRate":22050,"audioChannels":2,"videoFrames":6,'
expected+='"format":"Flick Wright","warnings":[]}'
expect_info movie.flk "$expected"

# Pairs at 0, 40, 80, 120, 160 and 200 ms; six steps of 0.04 reach
# 0.24000000000000002, which is 240 ms, the end.
dump_movie movie.flk 6 8 4
[ "$(cat summary.json)" = '{"opened":true,"width":8,"height":4,"lengthMs":240,"videoFrames":6,"videoPackets":6,"audioPackets":6}' ] ||
  fail "dump summary is $(cat summary.json)"

# The first picture's row 0 starts with colours 0 to 3, row 1 with colour 8.
words() { od -An -tx4 -v "$@" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
[ "$(words -N16 video.raw)" = '000080ff 000881fe 001082fd 001883fc' ] || fail "picture row 0 is $(words -N16 video.raw)"
[ "$(words -j32 -N4 video.raw)" = '004088f7' ] || fail "picture row 1 starts with $(words -j32 -N4 video.raw)"

# Period 161 plays at 22030 Hz, a step just below 1: sample frames 0 and 1
# both take byte 0 (3), frame 2 byte 1 (10); each byte b comes out as b x 256
# on both sides.
samples=$(od -An -td2 -v -N12 audio.raw | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$samples" = '768 768 768 768 2560 2560' ] || fail "first samples are $samples"

# --md5 gives md5sum's lines for the bytes just dumped; the same movie with
# its picture and sound linked from a volume plays the same bytes; and the
# whole movie can be dumped to /dev/null, as the benchmarks do.
digests="$(md5sum <video.raw | cut -c1-32)  video
$(md5sum <audio.raw | cut -c1-32)  audio"
"$flickplay" dump movie.flk --md5 >digests.txt 2>err.txt || fail "dump --md5: exit $? ($(cat err.txt))"
[ "$(cat digests.txt)" = "$digests" ] || fail "--md5 printed $(cat digests.txt), md5sum gives $digests"
"$write_test_movie" linked.flk linked work || fail "cannot write the linked movie"
"$flickplay" dump linked.flk --volume Work="$work/work" --verify digests.txt 2>err.txt ||
  fail "the linked movie does not play the embedded one's bytes: $(cat err.txt)"
"$flickplay" dump movie.flk --video /dev/null --audio /dev/null 2>err.txt || fail "dump to /dev/null: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all end-to-end player checks passed"
