#!/usr/bin/env bash
# The player's command line. Every failure is one line on stderr and an exit
# status (1: nothing played, 2: usage); a failed dump leaves existing
# outputs as they were, and its summary says the movie did not open and why.
# An output that would overwrite the plugin, the movie or a file the movie
# reads is refused before anything is written. The success paths run
# against the scripted stand-in plugin (tests/support/scripted_plugin.cpp):
# pairs of packets at 0, 40 and 80 ms, 4 x 2 pictures filled with the time in
# ms, audio bytes 0x5A; the real plugin plays the movies of write_test_movie.
set -uo pipefail
flickplay=$1
scripted_built=$2
write_test_movie=$3
source "$(dirname "$0")/support/script_checks.sh"

# Copies, so that a run that wrongly writes over its plugin cannot break the
# build.
cp "$scripted_built" scripted.vxm
cp "$(dirname "$flickplay")/flickwright.vxm" real.vxm
scripted=$work/scripted.vxm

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

# state: every file and link under the scratch directory with a hash of its
# bytes or its target, leaving out what the last command printed.
state() {
  local skip=(\( -name out.txt -o -name err.txt \) -prune -o)
  find . "${skip[@]}" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum
  find . "${skip[@]}" -type l -printf '%p -> %l\n' | LC_ALL=C sort
}

# expect_untouched STATUS NAME COMMAND...: as expect, and no file under the
# scratch directory was created, changed or removed (no temporary file left
# behind either).
expect_untouched() {
  local status=$1 name=$2
  local before
  before=$(state)
  expect "$@"
  [ "$(state)" = "$before" ] || fail "$name: files changed: $(diff <(echo "$before") <(state) | tr '\n' ' ')"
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
rm video.raw audio.raw
expect 1 failed-open-creates-no-outputs "$flickplay" dump notes.txt --video video.raw --audio audio.raw --summary summary.json
[ ! -e video.raw ] && [ ! -e audio.raw ] || fail "a dump that did not open created its outputs"
grep -q '^{"opened":false,"error":".*notes.txt.*"}$' summary.json || fail "failed-open summary is $(cat summary.json)"

expect 1 info-json-bad-file "$flickplay" info notes.txt --json
grep -q '^{"opened":false,"error":".*notes.txt.*"}$' out.txt || fail "info --json on a bad file printed $(cat out.txt)"
expect 1 info-missing "$flickplay" info no-such.flk

# A plugin path that is not a loadable module.
expect 1 plugin-not-a-module "$flickplay" info notes.txt --plugin notes.txt
grep -q 'plugin' err.txt || fail "plugin-not-a-module: message does not mention the plugin: $(cat err.txt)"
expect 1 plugin-missing "$flickplay" dump notes.txt --plugin "$work/none.vxm" --video v.raw --audio a.raw

# Usage errors.
expect 2 no-arguments "$flickplay"
expect 2 unknown-command "$flickplay" paly notes.txt
expect 2 dump-without-outputs "$flickplay" dump notes.txt
expect 2 info-without-movie "$flickplay" info
expect 2 bad-seek "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek 3
expect 2 seek-ms-beyond-32-bits "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek 0:4294967296
expect 2 negative-seek "$flickplay" dump notes.txt --video v.raw --audio a.raw --seek -1:5
expect 2 volume-without-directory "$flickplay" info notes.txt --volume Work=
expect 2 volume-without-name "$flickplay" info notes.txt --volume =/tmp
expect 2 volume-twice "$flickplay" info notes.txt --volume work=/a --volume WORK:=/b
expect 0 help "$flickplay" dump --help

# Outputs that would overwrite what the run reads are refused (exit 2)
# before anything is written: the plugin (also through a link), the movie
# (also under another name of it), a picture or sound the movie
# links (also through a hard link, and when the open fails after reading
# it), and the digests given to --verify.
printf 'SCRIPTED' >Movie.flk
ln Movie.flk other-name.flk
ln -s scripted.vxm plugin-link.vxm
"$write_test_movie" linked.flk linked work || fail "cannot write the linked movie"
ln work/sound.8svx sound-copy.8svx
mkdir half-work
cp work/pictures -r half-work/
printf '%s  video\n%s  audio\n' "$(printf '0%.0s' $(seq 32))" "$(printf '0%.0s' $(seq 32))" >zero.md5
refused() {
  expect_untouched 2 "$@"
  grep -q 'refusing to overwrite it' err.txt || fail "$2: $(cat err.txt)"
}
refused video-is-plugin "$flickplay" dump Movie.flk --plugin scripted.vxm --video scripted.vxm --audio a.raw
refused audio-is-plugin-by-link "$flickplay" dump Movie.flk --plugin "$scripted" --video v.raw --audio plugin-link.vxm
refused summary-is-real-plugin "$flickplay" dump linked.flk --plugin real.vxm --volume Work=work \
  --video v.raw --audio a.raw --summary real.vxm
refused video-is-movie "$flickplay" dump Movie.flk --plugin "$scripted" --video Movie.flk --audio a.raw
refused summary-is-movie-other-name "$flickplay" dump other-name.flk --plugin "$scripted" --video v.raw \
  --audio a.raw --summary Movie.flk
refused video-is-linked-picture "$flickplay" dump linked.flk --plugin real.vxm --volume Work=work \
  --video work/pictures/backdrop.ilbm --audio a.raw
grep -q 'a file the movie reads' err.txt || fail "the refusal does not say what the file is: $(cat err.txt)"
refused audio-is-linked-sound-by-hard-link "$flickplay" dump linked.flk --plugin real.vxm --volume Work=work \
  --video v.raw --audio sound-copy.8svx
refused summary-is-picture-read-before-failing "$flickplay" dump linked.flk --plugin real.vxm \
  --volume Work=half-work --video v.raw --audio a.raw --summary half-work/pictures/backdrop.ilbm
refused video-is-verify-file "$flickplay" dump Movie.flk --plugin "$scripted" --verify zero.md5 --video zero.md5

# Two outputs that are one file would mix pictures, sound and summary, and
# only one output can have standard output; character devices keep nothing
# and may be shared.
printf 'kept' >old.json
ln -s old.json link.json
expect_untouched 2 video-is-audio "$flickplay" dump notes.txt --video same.raw --audio same.raw
expect_untouched 2 summary-is-video-by-link "$flickplay" dump notes.txt --video old.json --audio a.raw --summary link.json
expect_untouched 2 both-to-standard-output "$flickplay" dump Movie.flk --plugin "$scripted" --video - --audio -
expect_untouched 2 digests-and-video-to-standard-output "$flickplay" dump Movie.flk --plugin "$scripted" --md5 --video -
expect_untouched 0 both-to-dev-null "$flickplay" dump Movie.flk --plugin "$scripted" --video /dev/null --audio /dev/null
[ ! -s out.txt ] || fail "both-to-dev-null printed $(cat out.txt)"

# A run that fails after the movie opened leaves every existing output as it
# was and no temporary file: an output in a missing directory (whichever of
# them it is), a plugin that runs out of memory.
printf 'SCRIPTEDM' >hungry.flk
printf 'old video' >v.raw
printf 'old audio' >a.raw
printf 'old summary' >s.json
expect_untouched 1 audio-in-missing-directory "$flickplay" dump Movie.flk --plugin "$scripted" --video v.raw \
  --audio missing/a.raw --summary s.json
grep -q 'cannot create "missing/a.raw"' err.txt || fail "audio-in-missing-directory: $(cat err.txt)"
expect_untouched 1 summary-in-missing-directory "$flickplay" dump Movie.flk --plugin "$scripted" --video v.raw \
  --audio a.raw --summary missing/s.json
expect_untouched 1 digests-with-video-in-missing-directory "$flickplay" dump Movie.flk --plugin "$scripted" --md5 \
  --video missing/v.raw
[ ! -s out.txt ] || fail "a failed run printed digests: $(cat out.txt)"
expect_untouched 1 packet-out-of-memory "$flickplay" dump hungry.flk --plugin "$scripted" --video v.raw --audio a.raw \
  --summary s.json
grep -q 'out of memory' err.txt || fail "packet-out-of-memory: $(cat err.txt)"

# A run ended by a signal leaves no temporary file: the video's is made, then
# opening the audio (a pipe nobody reads) waits until the run is stopped.
rm -f v.raw
mkfifo waiting.pipe
"$flickplay" dump Movie.flk --plugin "$scripted" --video v.raw --audio waiting.pipe 2>/dev/null &
dumper=$!
for _ in $(seq 100); do
  compgen -G '.v.raw.*' >/dev/null && break
  sleep 0.05
done
compgen -G '.v.raw.*' >/dev/null || fail "interrupted: the video's temporary file never appeared"
kill -TERM "$dumper"
wait "$dumper"
[ $? -eq $((128 + 15)) ] || fail "interrupted: the run did not end by its signal"
[ -z "$(compgen -G '.v.raw*')" ] && [ ! -e v.raw ] || fail "interrupted: left $(ls -A | tr '\n' ' ')"
rm -f waiting.pipe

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

# --md5 prints md5sum's lines for the bytes dump writes, and --verify checks
# a run against such lines, naming the stream that differs; with either,
# --video and --audio may be left out.
expect 0 scripted-raw "$flickplay" dump plain.flk --plugin "$scripted" --video v.raw --audio a.raw --seek 2:0
digests="$(md5sum <v.raw | cut -c1-32)  video
$(md5sum <a.raw | cut -c1-32)  audio"
expect 0 md5 "$flickplay" dump plain.flk --plugin "$scripted" --md5 --seek 2:0
[ "$(cat out.txt)" = "$digests" ] || fail "--md5 printed $(cat out.txt), md5sum gives $digests"
expect 0 md5-beside-files "$flickplay" dump plain.flk --plugin "$scripted" --md5 --seek 2:0 --video v2.raw --audio a2.raw
[ "$(cat out.txt)" = "$digests" ] || fail "--md5 beside files printed $(cat out.txt)"
cmp -s v.raw v2.raw && cmp -s a.raw a2.raw || fail "--md5 beside files changed what they hold"
expect 0 audio-to-standard-output "$flickplay" dump plain.flk --plugin "$scripted" --seek 2:0 --video v2.raw --audio -
cmp -s a.raw out.txt || fail "--audio - did not write the sound to standard output"
expect 0 video-to-standard-output "$flickplay" dump plain.flk --plugin "$scripted" --seek 2:0 --video - --audio a2.raw
cmp -s v.raw out.txt || fail "--video - did not write the pictures to standard output"
expect 2 only-video "$flickplay" dump plain.flk --plugin "$scripted" --video v.raw

# other_digit LINE: the digests with the first digit of line LINE (1:
# video, 2: audio) changed.
other_digit() {
  printf '%s\n' "$digests" | awk -v line="$1" 'NR == line { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } 1'
}
verify() {
  local status=$1 name=$2 pattern=$3
  cat >check.md5
  expect "$status" "$name" "$flickplay" dump plain.flk --plugin "$scripted" --seek 2:0 --verify check.md5
  [ ! -s out.txt ] || fail "$name: --verify printed $(cat out.txt)"
  [ -z "$pattern" ] || grep -q -- "$pattern" err.txt || fail "$name: message lacks \"$pattern\": $(cat err.txt)"
}
printf '%s\n' "$digests" | verify 0 verify-passes ''
printf '%s\n' "$digests" | tac | awk '{ print toupper($1) " *" $2 }' | verify 0 verify-any-order-case-and-marker ''
other_digit 1 | verify 1 verify-video-differs '^flickplay: video differs from "check.md5"$'
other_digit 2 | verify 1 verify-audio-differs '^flickplay: audio differs from "check.md5"$'
other_digit 1 | awk 'NR == 2 { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } 1' |
  verify 1 verify-both-differ 'video and audio differ'
printf '%s\n' "$digests" | head -n 1 | verify 2 verify-without-audio 'no audio digest'
printf '%s\n%s\n' "$digests" "$(printf '%s\n' "$digests" | head -n 1)" | verify 2 verify-video-twice 'twice'
verify 2 verify-not-digests 'line 1' <notes.txt
expect 2 verify-missing "$flickplay" dump plain.flk --plugin "$scripted" --verify no-such.md5
grep -q 'cannot read "no-such.md5"' err.txt || fail "verify-missing: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all command line checks passed"
