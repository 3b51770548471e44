#!/usr/bin/env bash
# flickplay play in a real X server (Xvfb): what the window shows equals the
# pictures dump writes, pixel for pixel; the sound the device is given equals
# dump's sound track; the keys and a window manager's close request work;
# without a display or a sound device the player says so.
#
# The movie (tests/support/test_movie_helpers.h, WindowTestMovie) is a
# 64 x 48 picture scrolled by one pixel a frame, frames of 120 ms, so that
# every picture differs from the one before it.
set -uo pipefail
flickplay=$1
write_test_movie=$2
close_window=$3
source "$(dirname "$0")/support/script_checks.sh"

"$write_test_movie" long.flk window 250 || { echo "FAIL: cannot write the movie" >&2; exit 1; }
"$write_test_movie" short.flk window 25 || { echo "FAIL: cannot write the movie" >&2; exit 1; }

# A display of our own, on the first free number Xvfb finds.
exec 3>display.txt
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do [ -s display.txt ] && break; sleep 0.05; done
export DISPLAY=":$(cat display.txt)"
# The software renderer draws the same on every machine, straight into the
# window (no GL library between, whose own allocations would be reported
# by the sanitizer builds); the pictures are whole-pixel copies either way.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0

# Xvfb now and then hangs up on a new client when the machine is busy (the
# connection is accepted, then closed before the server's first reply), so
# a program that could not connect is run again. x_try COMMAND...: COMMAND,
# tried up to five times while it fails to reach the display.
x_try() {
  local attempt
  for attempt in 1 2 3 4 5; do
    "$@" 2>x_try.err && { cat x_try.err >&2; return 0; }
    grep -qiE "open display|connect to display" x_try.err || { cat x_try.err >&2; return 1; }
    sleep 0.2
  done
  cat x_try.err >&2
  return 1
}

player_pid=
# start_player NAME ARGS...: starts flickplay ARGS in the background and
# waits for its window.
start_player() {
  local name=$1
  shift
  local attempt
  for attempt in 1 2 3; do
    "$flickplay" "$@" 2>"$name.err" &
    player_pid=$!
    window=
    for _ in $(seq 1 100); do
      window=$(mapped_window)
      [ -n "$window" ] && break
      sleep 0.05
    done
    [ -n "$window" ] && break
    # A player that could not reach the display is started again, as x_try
    # runs the other programs again.
    grep -q 'flickplay: no display' "$name.err" || break
    wait "$player_pid"
  done
  [ -n "$window" ] || fail "$name: no window appeared ($(cat "$name.err"))"
  sleep 0.3
  # The window asked for first may be replaced while the renderer is set
  # up, so the one to talk to is the one mapped now.
  window=$(mapped_window)
  [ -n "$window" ] || fail "$name: the window went away ($(cat "$name.err"))"
}

# The player's mapped window, if it has one.
mapped_window() {
  xdotool search --onlyvisible --pid "$player_pid" --name 'flk' 2>/dev/null | tail -n 1
}

# wait_exit NAME STATUS [SECONDS]: the player ends within SECONDS (5) with
# STATUS; one that does not is killed.
wait_exit() {
  local tries=$((${3:-5} * 20))
  for _ in $(seq 1 "$tries"); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$player_pid" 2>/dev/null; then
    fail "$1: the player did not quit"
    kill -9 "$player_pid"
  fi
  wait "$player_pid"
  local status=$?
  [ "$status" -eq "$2" ] || fail "$1: exit $status, expected $2 ($(cat "$1.err"))"
}

# shot FILE: the window's picture area as raw 32-bit words (bgr0).
shot() {
  eval "$(x_try xdotool getwindowgeometry --shell "$window")"
  x_try ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -pix_fmt bgr0 -f rawvideo "$1"
}

# first_picture MS SCALE FILE: the first picture dump gives after a seek to
# MS, each pixel made a SCALE x SCALE block, as raw words.
first_picture() {
  "$flickplay" dump long.flk --video dump.raw --audio /dev/null --seek "0:$1" 2>/dev/null ||
    fail "dump --seek 0:$1 failed"
  head -c $((64 * 48 * 4)) dump.raw >picture.raw
  ffmpeg -loglevel error -y -f rawvideo -pixel_format bgr0 -video_size 64x48 -i picture.raw \
    -vf "scale=$((64 * $2)):$((48 * $2)):flags=neighbor" -pix_fmt bgr0 -f rawvideo "$3"
}

# same_pixels A B: equal colours in every pixel (the fourth byte of a word
# carries nothing).
same_pixels() {
  python3 -c '
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
sys.exit(0 if len(a) == len(b) and all(a[i:i + 3] == b[i:i + 3] for i in range(0, len(a), 4)) else 1)' "$1" "$2"
}

# The picture after --start, paused, at whole-pixel scales 1 and 2.
for scale in 1 2; do
  start_player "start-scale-$scale" play long.flk --start 5000 --paused --scale "$scale" --no-audio
  shot shown.raw
  first_picture 5000 "$scale" expected.raw
  same_pixels shown.raw expected.raw || fail "scale $scale: the window does not show the picture at 5000 ms"
  x_try xdotool key --window "$window" q
  wait_exit "start-scale-$scale" 0
done

# --aspect picture: the backdrop's BMHD says 7:2, so the 9 x 5 canvas at
# scale 2 is 18 x 10 widened to 63 x 10. Its 16-colour map leaves the frame
# black, which play warns about as info does.
"$write_test_movie" aspect.flk aspect 7 2 || fail "cannot write the movie of aspect 7:2"
start_player aspect play aspect.flk --aspect picture --scale 2 --paused --no-audio
eval "$(x_try xdotool getwindowgeometry --shell "$window")"
[ "${WIDTH}x${HEIGHT}" = 63x10 ] || fail "the window of a 7:2 picture at scale 2 is ${WIDTH}x${HEIGHT}, not 63x10"
x_try xdotool key --window "$window" q
wait_exit aspect 0
grep -qx 'flickplay: warning: frame 1 shows black: no 32-colour table applies to it (backdrop 0 has 16 colours)' aspect.err ||
  fail "play did not warn about the black frame: $(cat aspect.err)"

# Pause holds the picture; right then seeks 10 s on and shows that picture.
start_player keys play long.flk --scale 1 --no-audio
x_try xdotool key --window "$window" space
sleep 0.3
shot paused-1.raw
sleep 0.5
shot paused-2.raw
same_pixels paused-1.raw paused-2.raw || fail "the picture changed while paused"
x_try xdotool key --window "$window" Escape
wait_exit escape 0
start_player right play long.flk --start 2000 --paused --scale 1 --no-audio
x_try xdotool key --window "$window" Right
sleep 0.5
shot after-right.raw
first_picture 12000 1 expected.raw
same_pixels after-right.raw expected.raw || fail "right did not show the picture 10 s later"
x_try xdotool key --window "$window" q
wait_exit right 0

# s saves the picture shown beside the movie as a PNG, never over a file
# that is there: a second s at the same picture takes the next name.
start_player save play long.flk --start 3000 --paused --scale 2 --no-audio
x_try xdotool key --window "$window" s
sleep 0.3
x_try xdotool key --window "$window" s
sleep 0.3
x_try xdotool key --window "$window" q
wait_exit save 0
[ -f long-3000.png ] && [ -f long-3000-2.png ] || fail "s did not save long-3000.png and long-3000-2.png: $(ls)"
grep -q 'saved .*long-3000-2.png' save.err || fail "the saved name was not said: $(cat save.err)"
ffmpeg -loglevel error -y -i long-3000-2.png -pix_fmt bgr0 -f rawvideo saved.raw
first_picture 3000 1 expected.raw
same_pixels saved.raw expected.raw || fail "the saved PNG is not the picture shown"

# A window manager's close request ends the player as a success; a movie
# named alone plays as with "play".
start_player close long.flk --no-audio
x_try /usr/bin/python3 "$close_window" "$window"
wait_exit close 0

# The sound of a whole play through SDL's disk driver: dump's sound track as
# one unbroken run, with only SDL's own silence around it.
"$flickplay" dump short.flk --video /dev/null --audio track.raw || fail "dump of the short movie failed"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw" start_player disk play short.flk --autoexit --stats
wait_exit disk 0 10
python3 -c '
import sys
track, heard = (open(p, "rb").read() for p in sys.argv[1:3])
at = heard.find(track)
sys.exit(0 if at >= 0 and not any(heard[:at]) and not any(heard[at + len(track):]) else 1)' track.raw heard.raw ||
  fail "the device was not given dump's sound track as one run"
grep -q 'at most [0-9]* ms apart' disk.err || fail "--stats printed $(cat disk.err)"

# No sound device: the player plays silently and says so, in a line of its own.
SDL_AUDIODRIVER=dummy start_player dummy play short.flk --autoexit
wait_exit dummy 0 10
grep -q '^flickplay: no sound device' dummy.err || fail "no note about the missing sound device: $(cat dummy.err)"

# flickplay demo plays the demo movie that the build puts beside flickplay.
start_player demo demo
x_try xdotool getwindowname "$window" | grep -q '^demo.flick' || fail "flickplay demo shows $(xdotool getwindowname "$window")"
x_try xdotool key --window "$window" q
wait_exit demo 0

# Without a display it exports the demo here instead, never over a file that
# is there.
mkdir here
printf 'mine' >here/demo.gif
(cd here && env -u DISPLAY "$flickplay" demo >../out.txt 2>../err.txt) || fail "flickplay demo without a display failed: $(cat err.txt)"
[ "$(cat here/demo.gif)" = mine ] || fail "flickplay demo replaced demo.gif"
[ "$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 here/demo.mp4)" = h264 ] ||
  fail "flickplay demo did not export demo.mp4"
grep -q "wrote .*/here/demo.mp4" err.txt || fail "flickplay demo did not say where demo.mp4 is: $(cat err.txt)"

# No display: one line of the player's own that points to export (SDL may
# print more of its own), exit 1.
env -u DISPLAY "$flickplay" play long.flk >out.txt 2>err.txt
[ $? -eq 1 ] || fail "without a display the player did not exit 1"
[ "$(grep -c '^flickplay: ' err.txt)" -eq 1 ] && grep -qx 'flickplay: no display; try: flickplay export MOVIE -o movie.mp4' err.txt ||
  fail "without a display: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all window checks passed"
