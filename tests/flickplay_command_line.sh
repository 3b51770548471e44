#!/usr/bin/env bash
# The player's command line. Every failure is one line on stderr and an exit
# status (1: nothing played, 2: usage); a failed dump leaves existing
# outputs as they were, and its summary says the movie did not open and why. The success paths
# run against the scripted stand-in plugin (tests/support/scripted_plugin.cpp):
# pairs of packets at 0, 40 and 80 ms, 4 x 2 pictures filled with the time in
# ms, audio bytes 0x5A.
set -uo pipefail
flickplay=$1
scripted=$2
source "$(dirname "$0")/support/script_checks.sh"

# expect STATUS NAME COMMAND...: runs COMMAND, checks the exit status and, for
# failures, that stderr is exactly one line.
expect() {
  local status=$1 name=$2
  shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit $got, expected $status ($(cat err.txt))"
  if [ "$status" -eq 1 ]; then
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: stderr is not one line: $(cat err.txt)"
  fi
}

# expect_failed_dump NAME MOVIE PATTERN: the dump fails, names the cause,
# leaves the outputs that were there untouched and writes a summary that says
# the movie did not open, with the same reason.
expect_failed_dump() {
  local name=$1 movie=$2 pattern=$3
  printf 'old video' >video.raw
  printf 'old audio' >audio.raw
  printf 'old summary' >summary.json
  expect 1 "$name" "$flickplay" dump "$movie" --video video.raw --audio audio.raw --summary summary.json
  [ "$(cat video.raw)" = 'old video' ] || fail "$name: video output changed"
  [ "$(cat audio.raw)" = 'old audio' ] || fail "$name: audio output changed"
  [ "$(cat summary.json)" = "{\"opened\":false,\"error\":\"$(sed 's/^flickplay: //; s/\\/\\\\/g; s/"/\\"/g' err.txt)\"}" ] ||
    fail "$name: summary is $(cat summary.json)"
  grep -q -- "$pattern" err.txt || fail "$name: message lacks \"$pattern\": $(cat err.txt)"
}

mkdir folder
printf 'just some text, not a movie\n' >notes.txt
head -c 4096 /dev/urandom >noise.bin

expect_failed_dump missing-file "$work/no-such.flk" 'no-such.flk'
expect_failed_dump missing-file-reason "$work/no-such.flk" 'No such file'
expect_failed_dump directory folder 'directory'
expect_failed_dump text-file notes.txt 'notes.txt'
expect_failed_dump random-bytes noise.bin 'noise.bin'

expect 1 info-json-bad-file "$flickplay" info notes.txt --json
grep -q '^{"opened":false,"error":".*notes.txt.*"}$' out.txt || fail "info --json on a bad file printed $(cat out.txt)"
expect 1 info-missing "$flickplay" info no-such.flk

# A plugin path that is not a loadable module.
expect 1 plugin-not-a-module "$flickplay" info notes.txt --plugin notes.txt
grep -q 'plugin' err.txt || fail "plugin-not-a-module: message does not mention the plugin: $(cat err.txt)"
expect 1 plugin-missing "$flickplay" dump notes.txt --plugin "$work/none.vxm" --video v.raw --audio a.raw

# Usage errors.
expect 2 no-arguments "$flickplay"
expect 2 unknown-command "$flickplay" play notes.txt
expect 2 dump-without-outputs "$flickplay" dump notes.txt
expect 2 info-without-movie "$flickplay" info
expect 2 bad-seek "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek 3
expect 2 seek-ms-beyond-32-bits "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek 0:4294967296
expect 2 negative-seek "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek -1:5
expect 2 volume-without-directory "$flickplay" info notes.txt --volume Work=
expect 2 volume-without-name "$flickplay" info notes.txt --volume =/tmp
expect 2 volume-twice "$flickplay" info notes.txt --volume work=/a --volume WORK:=/b
expect 0 help "$flickplay" dump --help

# An output that is the movie itself, also under another letter case of its
# name, is refused before anything is written.
printf 'precious' >Movie.flk
expect 2 output-is-movie "$flickplay" dump Movie.flk --video Movie.flk --audio a.raw
expect 2 summary-is-movie-other-case "$flickplay" dump movie.FLK --video v.raw --audio a.raw --summary Movie.flk
[ "$(cat Movie.flk)" = 'precious' ] || fail "the movie was overwritten"

# Two outputs that are one file would mix pictures, sound and summary.
expect 2 video-is-audio "$flickplay" dump notes.txt --video same.raw --audio same.raw
printf 'kept' >old.json
ln -s old.json link.json
expect 2 summary-is-video-by-link "$flickplay" dump notes.txt --video old.json --audio a.raw --summary link.json
[ "$(cat old.json)" = 'kept' ] || fail "a refused dump wrote its outputs"

# Success paths with the scripted plugin.
printf 'SCRIPTED' >plain.flk
expect 0 scripted-info "$flickplay" info plain.flk --plugin "$scripted" --json
[ "$(cat out.txt)" = '{"opened":true,"width":4,"height":2,"lengthMs":120,"sampleRate":22050,"audioChannels":2,"videoFrames":3,"format":"Scripted","warnings":[]}' ] ||
  fail "scripted info printed $(cat out.txt)"

# The scripted plugin plays what the plugin's own code cannot open, so
# there is nothing to inspect.
expect 1 scripted-resources "$flickplay" info plain.flk --plugin "$scripted" --resources
grep -q 'but its inspection did not' err.txt || fail "scripted-resources: $(cat err.txt)"

expect 0 scripted-dump "$flickplay" dump plain.flk --plugin "$scripted" --video v.raw --audio a.raw --summary s.json
[ "$(cat s.json)" = '{"opened":true,"width":4,"height":2,"lengthMs":120,"videoFrames":3,"videoPackets":3,"audioPackets":3}' ] ||
  fail "scripted dump summary is $(cat s.json)"
# Three pictures of 8 words each, in packet order.
expected_words="$(printf '0 %.0s' 1 2 3 4 5 6 7 8)$(printf '40 %.0s' 1 2 3 4 5 6 7 8)$(printf '80 %.0s' 1 2 3 4 5 6 7 8)"
[ "$(od -An -tu4 -v v.raw | tr -s ' \n' ' ' | sed 's/^ //')" = "$expected_words" ] ||
  fail "scripted dump pictures are $(od -An -tu4 -v v.raw)"
[ "$(stat -c %s a.raw)" -eq $((3 * 3528)) ] || fail "scripted dump audio is $(stat -c %s a.raw) bytes"
[ "$(od -An -tx1 -v a.raw | tr -s ' \n' '\n' | sort -u | tr -d '\n')" = "5a" ] || fail "scripted dump audio bytes"

# Seeks before call 2, applied in the order given: 40 then 0 leaves the clock
# at 0, so the pair at 0 ms comes twice (four pairs); the other order would
# give three. A call that is never reached changes nothing.
expect 0 scripted-seeks "$flickplay" dump plain.flk --plugin "$scripted" --video v.raw --audio a.raw \
  --summary s.json --seek 2:40 --seek 2:0 --seek 1000:0
grep -q '"videoPackets":4,"audioPackets":4' s.json || fail "seeks gave $(cat s.json)"

# Directory requests answered from --volume, letter case ignored in the volume
# and in the file name ("cel" is stored as "CEL").
printf 'SCRIPTEDV' >asks.flk
mkdir disk
printf 'cel' >disk/CEL
expect 0 volume-answered "$flickplay" dump asks.flk --plugin "$scripted" --video v.raw --audio a.raw --volume work="$work/disk"
expect 1 volume-unanswered "$flickplay" dump asks.flk --plugin "$scripted" --video v.raw --audio a.raw --volume Other=/x
grep -q "Amiga volume 'Work:'; give --volume Work=DIR$" err.txt || fail "volume-unanswered: $(cat err.txt)"
expect 1 volume-wrong-directory "$flickplay" dump asks.flk --plugin "$scripted" --video v.raw --audio a.raw \
  --volume WORK="$work/folder"
grep -q "cannot open \"$work/folder/cel\"" err.txt || fail "volume-wrong-directory: $(cat err.txt)"
long_directory="/$(printf 'd%.0s' $(seq 1 1100))"
expect 1 volume-directory-too-long "$flickplay" info asks.flk --plugin "$scripted" --volume Work="$long_directory"
grep -q 'does not fit' err.txt || fail "volume-directory-too-long: $(cat err.txt)"

printf 'SCRIPTEDM' >hungry.flk
expect 1 packet-out-of-memory "$flickplay" dump hungry.flk --plugin "$scripted" --video v.raw --audio a.raw --summary s.json
grep -q 'out of memory' err.txt || fail "packet-out-of-memory: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all command line checks passed"
