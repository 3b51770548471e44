#!/usr/bin/env bash
# The player and the real plugin on movies whose files live on Amiga volumes
# (tests/support/write_volume_movies.cpp): where a volume's directory comes
# from, every missing volume and file named in one run with the options that
# fix them, and each error a failed open reports, from a movie that shows it.
set -uo pipefail
flickplay=$1
write_volume_movies=$2
source "$(dirname "$0")/support/script_checks.sh"

"$write_volume_movies" "$work" || { echo "FAIL: cannot write the movies" >&2; exit 1; }

# run STATUS NAME ARGS...: runs flickplay with stdin from /dev/null (no one
# to ask) and checks the exit status; a failure is one line on stderr.
run() {
  local status=$1 name=$2
  shift 2
  "$flickplay" "$@" </dev/null >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit $got, expected $status ($(cat err.txt))"
  if [ "$status" -eq 1 ]; then
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: stderr is not one line: $(cat err.txt)"
  fi
}

# expect_error NAME LINE ARGS...: the run fails with exactly LINE on stderr.
expect_error() {
  local name=$1 line=$2
  shift 2
  run 1 "$name" "$@"
  [ "$(cat err.txt)" = "flickplay: $line" ] || fail "$name: said $(cat err.txt)"
}

# Disks copied next to the movie under other letter cases are found, and
# each choice is said.
mkdir beside
cp linked.flk beside/
cp -r disks/Work beside/wORK
cp -r "disks/Ram Disk" "beside/RAM DISK"
cp -r disks/Sounds beside/sounds
run 0 disks-beside info beside/linked.flk
grep -qx 'width: 8' out.txt || fail "disks-beside: printed $(cat out.txt)"
[ "$(cat err.txt)" = "flickplay: Amiga volume 'Work:' is the directory 'beside/wORK' beside the movie
flickplay: Amiga volume 'Ram Disk:' is the directory 'beside/RAM DISK' beside the movie
flickplay: Amiga volume 'Sounds:' is the directory 'beside/sounds' beside the movie" ] ||
  fail "disks-beside: said $(cat err.txt)"
# --volume wins over a disk beside the movie.
run 0 volume-over-beside info beside/linked.flk --volume "work=$work/disks/Work"
grep -q "'Work:'" err.txt && fail "volume-over-beside: searched for Work anyway: $(cat err.txt)"
# dump answers from --volume only, so a script gets the same answer
# wherever the movie lies.
run 1 dump-answers-only dump beside/linked.flk --video v.raw --audio a.raw
grep -q "no directory for Amiga volumes 'Work:', 'Ram Disk:', 'Sounds:'" err.txt || fail "dump-answers-only: $(cat err.txt)"

# Every volume without a directory and every file that is not where its
# volume says, in one run, ending with the options that fix them, quoted
# for the shell.
mkdir -p only-sky/pics
cp disks/Work/pics/sky only-sky/pics/
expect_error every-missing-piece \
  "linked.flk: no directory for Amiga volumes 'Ram Disk:', 'Sounds:'; not found: 'Work:pics/ground' in '$work/only-sky'; give --volume 'Ram Disk=DIR' --volume Sounds=DIR --volume Work=DIR" \
  info linked.flk --no-prompt --volume "Work=$work/only-sky"
eval "fixes=($(sed 's/.*; give //' err.txt))"
[ "${fixes[*]}" = "--volume Ram Disk=DIR --volume Sounds=DIR --volume Work=DIR" ] && [ "${#fixes[@]}" -eq 6 ] ||
  fail "the fixes do not paste as ${#fixes[@]} words: ${fixes[*]}"
# A file that is there but cannot be read is not missing: the host says why.
mkdir -p ground-is-a-directory/pics/ground
cp disks/Work/pics/sky ground-is-a-directory/pics/
expect_error file-is-a-directory "cannot open \"$work/ground-is-a-directory/pics/ground\": it is a directory" \
  info linked.flk --volume "Work=$work/ground-is-a-directory" --volume "Ram Disk=$work/disks/Ram Disk" \
  --volume "Sounds=$work/disks/Sounds"
run 0 all-given info linked.flk --volume "Work=$work/disks/Work" --volume "ram disk=$work/disks/Ram Disk" \
  --volume "SOUNDS:=$work/disks/Sounds"

# A name from the movie cannot send terminal escapes or fake a line.
run 1 control-name info control-name.flk
LC_ALL=C grep -q $'[\x01-\x1f]' err.txt && fail "control-name: control bytes reach the terminal: $(od -c err.txt)"
grep -qF "'W\\x1B]0;owned\\x07\\x1B[2K\\x0Dplayed OK\\x0A:'" err.txt || fail "control-name: said $(cat err.txt)"

# Not a movie: what the file starts with instead, shown printable.
printf 'just some text, not a movie\n' >notes.txt
expect_error not-a-movie 'notes.txt is not a Flickwright movie (it starts with "just some te")' info notes.txt
printf 'FORM\x00\x00\x01\x02ILBM' >picture.iff
expect_error not-a-movie-binary \
  'picture.iff is not a Flickwright movie (it starts with "FORM\x00\x00\x01\x02ILBM")' info picture.iff
: >empty.flk
expect_error empty 'empty.flk is not a Flickwright movie (it is empty)' info empty.flk

# References the plugin refuses: which one, and which rule it breaks.
work_volume=(--volume "Work=$work/disks/Work")
expect_error refused-leaves "refused-leaves.flk: backdrop 2: the path 'Work:../x' leaves its volume" \
  info refused-leaves.flk "${work_volume[@]}"
expect_error refused-no-volume "refused-no-volume.flk: sound 0: the path 'fx' names no volume" \
  info refused-no-volume.flk "${work_volume[@]}"
expect_error refused-name "refused-name.flk: cel set 0: the file name '../ball.set' is not a plain file name" \
  info refused-name.flk "${work_volume[@]}"
expect_error refused-unterminated \
  "refused-unterminated.flk: backdrop 2: the path field has no end within its 256 bytes" \
  info refused-unterminated.flk "${work_volume[@]}"

# Damaged: where the plugin stopped reading, of how many bytes.
expect_error damaged-frame 'damaged-frame.flk: reading stopped at byte 47 of 51' info damaged-frame.flk
expect_error damaged-tag 'damaged-tag.flk: reading stopped at byte 37 of 40' info damaged-tag.flk
expect_error damaged-before-refused 'damaged-before-refused.flk: reading stopped at byte 47 of 337' \
  info damaged-before-refused.flk "${work_volume[@]}"

# One NAME=DIR per --volume, as the help says.
run 2 volume-takes-one-pair info linked.flk --volume "Work=$work/disks/Work" "Sounds=$work/disks/Sounds"
grep -q 'not expected: Sounds=' err.txt || fail "volume-takes-one-pair: $(cat err.txt)"
run 0 info-help info --help
grep -q -- '--volume NAME=DIR  *The directory that stands for Amiga volume NAME; one pair per option' out.txt ||
  fail "info --help: $(grep -- --volume out.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all volume and error checks passed"
