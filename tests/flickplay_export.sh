#!/usr/bin/env bash
# flickplay export with the real plugin, checked with FFmpeg's own programs
# against what dump writes for the same movie (tests/support/
# test_movie_helpers.h, ExportTestMovie): a 9 x 5 picture, 12 packet pairs;
# pictures 0-4 equal, 5 and 6 each one step of colour cycling further, 7-11
# equal to 6 stepped once more.
set -uo pipefail
flickplay=$1
write_test_movie=$2
source "$(dirname "$0")/support/script_checks.sh"
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "FAIL: ffmpeg and ffprobe are needed" >&2; exit 1; }

"$write_test_movie" movie.flk export || { echo "FAIL: cannot write the movie" >&2; exit 1; }
"$write_test_movie" long.flk long-export || { echo "FAIL: cannot write the long movie" >&2; exit 1; }
"$flickplay" dump movie.flk --video dump.bgr0 --audio dump.s16 || { echo "FAIL: dump failed" >&2; exit 1; }

picture_bytes=$((9 * 5 * 3))
sound_bytes=3528
# Pictures as FFmpeg reads them, 24-bit RGB, so that every decoder's output
# is compared in one form; dump's words are bgr0.
ffmpeg -v error -f rawvideo -pixel_format bgr0 -video_size 9x5 -i dump.bgr0 -f rawvideo -pix_fmt rgb24 dump.rgb ||
  fail "ffmpeg cannot read the dump"
decode_pictures() {
  ffmpeg -v error -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$2" || { fail "ffmpeg cannot decode $1"; return 1; }
}
decode_sound() {
  ffmpeg -v error -i "$1" -map 0:a -f s16le -acodec pcm_s16le "$2" || { fail "ffmpeg cannot decode $1"; return 1; }
}
# Pictures FIRST to LAST of the dump, or sound buffers, cut out.
pictures() { dd if=dump.rgb bs=$picture_bytes skip="$1" count=$(($2 - $1 + 1)) status=none; }
sounds() { dd if=dump.s16 bs=$sound_bytes skip="$1" count=$(($2 - $1 + 1)) status=none; }
same() { cmp -s "$1" "$2" || fail "$3: $1 differs from $2 ($(cmp "$1" "$2" 2>&1 | head -1))"; }
export_ok() { "$flickplay" export "$@" 2>err.txt || fail "export $*: exit $? ($(cat err.txt))"; }

# PNG: one indexed file per picture, numbered from 1, through a pattern or
# into an empty directory; a plain name is the still at --start.
mkdir frames empty
export_ok movie.flk -o frames/f%03d.png
[ "$(ls frames | tr '\n' ' ')" = "$(printf 'f%03d.png ' $(seq 1 12))" ] || fail "PNG frames are $(ls frames | tr '\n' ' ')"
[ "$(ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 frames/f001.png)" = pal8 ] || fail "PNG frames are not indexed"
decode_pictures frames/f%03d.png png.rgb && same png.rgb dump.rgb "PNG frames"
export_ok movie.flk -o empty
[ "$(ls empty | head -1) $(ls empty | wc -l)" = "000001.png 12" ] || fail "directory frames are $(ls empty | tr '\n' ' ')"
decode_pictures empty/%06d.png dir.rgb && same dir.rgb dump.rgb "PNG frames in a directory"
export_ok movie.flk -o still.png --start 201
pictures 6 6 >picture6.rgb
decode_pictures still.png still.rgb && same still.rgb picture6.rgb "the still at 201 ms"

# Matroska with --lossless: FFV1 RGB and 16-bit PCM give back every pixel
# and sample.
export_ok movie.flk -o lossless.mkv --lossless
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 lossless.mkv | tr '\n' ' ')" = "ffv1 pcm_s16le " ] ||
  fail "lossless Matroska holds $(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 lossless.mkv)"
decode_pictures lossless.mkv mkv.rgb && same mkv.rgb dump.rgb "lossless Matroska pictures"
decode_sound lossless.mkv mkv.s16 && same mkv.s16 dump.s16 "lossless Matroska sound"

# WAV to a file through libsndfile, and to a pipe with its header written
# from the packet count.
export_ok movie.flk -o sound.wav
decode_sound sound.wav wav.s16 && same wav.s16 dump.s16 "WAV sound"
"$flickplay" export movie.flk -o - -f wav 2>err.txt | cat >piped.wav || fail "WAV to a pipe: $(cat err.txt)"
[ "$(ffprobe -v error -show_entries stream=sample_rate,channels,codec_name -of csv=p=0 piped.wav)" = "pcm_s16le,22050,2" ] ||
  fail "piped WAV is $(ffprobe -v error -show_entries stream=sample_rate,channels,codec_name -of csv=p=0 piped.wav)"
[ "$(stat -c %s piped.wav)" -eq $((44 + 12 * sound_bytes)) ] || fail "piped WAV is $(stat -c %s piped.wav) bytes"
[ "$(od -An -tu4 -j40 -N4 piped.wav | tr -d ' ')" -eq $((12 * sound_bytes)) ] || fail "piped WAV's data size is wrong"
decode_sound piped.wav piped.s16 && same piped.s16 dump.s16 "piped WAV sound"

# GIF: runs of equal pictures merged (0-4, 5, 6, 7-11), each with its exact
# colours, delays in centiseconds adding up to 12 packets of 4.
export_ok movie.flk -o anim.gif
{ pictures 0 0; pictures 5 5; pictures 6 6; pictures 7 7; } >runs.rgb
decode_pictures anim.gif gif.rgb && same gif.rgb runs.rgb "GIF frames"
delays=$(ffprobe -v error -show_entries packet=duration -of csv=p=0 anim.gif | tr '\n' ' ')
[ "$delays" = "20 4 4 20 " ] || fail "GIF delays are $delays"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 anim.gif)" = gif ] || fail "not a GIF"

# MP4: H.264 yuv420p padded to even sides, one frame per video packet at 25
# a second, one AAC stream lasting the 12 packets (480 ms) within one AAC
# frame (1024 samples).
export_ok movie.flk -o movie.mp4
video=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=codec_name,pix_fmt,width,height,nb_read_frames,avg_frame_rate,color_space,color_range -of csv=p=0 movie.mp4)
[ "$video" = "h264,10,6,yuv420p,tv,smpte170m,25/1,12" ] || fail "MP4 video is $video"
audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_name,duration -of csv=p=0 movie.mp4)
[ "$(echo "$audio" | wc -l)" -eq 1 ] && [ "${audio%%,*}" = aac ] || fail "MP4 audio streams: $audio"
awk -v d="${audio#*,}" 'BEGIN { exit !(d >= 0.48 - 1024 / 22050 && d <= 0.48 + 1024 / 22050) }' ||
  fail "MP4 sound lasts ${audio#*,} s, not 0.48 s"
export_ok movie.flk -o scaled.mp4 --scale 3 --aspect 6:7
[ "$(ffprobe -v error -show_entries stream=width,height -select_streams v -of csv=p=0 scaled.mp4)" = "28,18" ] ||
  fail "9 x 5 at scale 3 with 6:7 pixels is not 27 x 18 padded to 28 x 18"

# --aspect picture: the 9 x 5 picture's own BMHD aspect, when --aspect would
# take it as W:H, else square pixels (7:2 widens 9 to 31.5, rounded up to
# 32; 2:7 heightens 5 to 17.5, so 18; 10:11 at scale 2 makes 10 rows 11).
# Its 16-colour map leaves the frame black, which export warns about as
# info does, exit status 0.
while read -r x y scale size; do
  "$write_test_movie" aspect.flk aspect "$x" "$y" || fail "cannot write the movie of aspect $x:$y"
  export_ok aspect.flk -o "aspect-$x-$y.png" --aspect picture --scale "$scale"
  got=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "aspect-$x-$y.png")
  [ "$got" = "$size" ] || fail "a picture of aspect $x:$y at scale $scale is $got, not $size"
  [ "$(cat err.txt)" = "flickplay: warning: frame 1 shows black: no 32-colour table applies to it (backdrop 0 has 16 colours)" ] ||
    fail "export of aspect $x:$y said $(cat err.txt)"
done <<'CASES'
7 2 1 32,5
2 7 1 9,18
10 11 2 18,11
9 2 1 9,5
2 9 1 9,5
0 11 1 9,5
11 0 1 9,5
CASES

# --start and --end: the packets from 190 ms up to 300 ms are pictures and
# sounds 5 to 7, played from the beginning (so cycled as in the dump).
export_ok movie.flk -o part.mkv --lossless --start 190 --end 300
pictures 5 7 >part.rgb
sounds 5 7 >part.s16
decode_pictures part.mkv part-mkv.rgb && same part-mkv.rgb part.rgb "pictures 190-300 ms"
decode_sound part.mkv part-mkv.s16 && same part-mkv.s16 part.s16 "sound 190-300 ms"
[ "$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 part.mkv | head -1)" = 0.000000 ] ||
  fail "the part does not start at 0"
mkdir part
export_ok movie.flk -o part/p%d.png --start 190 --end 300
[ "$(ls part | tr '\n' ' ')" = "p1.png p2.png p3.png " ] || fail "part frames are $(ls part | tr '\n' ' ')"

# MD5: dump's two lines, equal to md5sum of the raw pictures and sound of
# the whole movie and of the part from 190 ms up to 300 ms (pictures and
# sounds 5 to 7).
digest_lines() {
  printf '%s  video\n%s  audio\n' "$(md5sum <"$1" | cut -d' ' -f1)" "$(md5sum <"$2" | cut -d' ' -f1)"
}
export_ok movie.flk -o whole.md5
digest_lines dump.bgr0 dump.s16 >whole-md5sum.txt
same whole.md5 whole-md5sum.txt "MD5 lines of the whole movie"
"$flickplay" export movie.flk -o - -f md5 --start 190 --end 300 >part.md5 2>err.txt || fail "MD5 to stdout: $(cat err.txt)"
dd if=dump.bgr0 bs=$((9 * 5 * 4)) skip=5 count=3 status=none >part.bgr0
sounds 5 7 >part-raw.s16
digest_lines part.bgr0 part-raw.s16 >part-md5sum.txt
same part.md5 part-md5sum.txt "MD5 lines of 190-300 ms"

# Nothing is replaced without -y; with it, the file is.
echo precious >kept.gif
"$flickplay" export movie.flk -o kept.gif 2>err.txt
status=$?
[ "$status" -eq 1 ] && [ "$(cat kept.gif)" = precious ] && grep -q -- "-y" err.txt ||
  fail "an existing output without -y: exit $status, $(cat err.txt)"
export_ok movie.flk -o kept.gif -y
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 kept.gif)" = gif ] || fail "-y did not replace the file"
touch frames2-f2.png
"$flickplay" export movie.flk -o frames2-f%d.png 2>err.txt
[ $? -eq 1 ] && [ -z "$(ls frames2-f1.png 2>/dev/null)" ] || fail "a PNG sequence over an existing frame wrote $(ls frames2-*)"

# Failures leave nothing: a full device, a missing directory, a picture
# file that cannot be made after two were written, a part with no packet.
expect_failure() {
  "$flickplay" export "$@" >failure.txt 2>err.txt
  local status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l <err.txt)" -eq 1 ] || fail "export $*: exit $status, not 1 ($(cat err.txt))"
}
for format in wav mkv gif png; do
  expect_failure movie.flk -o /dev/full -f $format
  grep -q "space" err.txt || fail "$format to a full device says $(cat err.txt)"
done
expect_failure movie.flk -o missing/movie.mp4
mkdir blocked blocked/f3.png
expect_failure movie.flk -o blocked/f%d.png -y
[ "$(ls blocked)" = f3.png ] || fail "a failed PNG sequence left $(ls blocked | tr '\n' ' ')"
expect_failure movie.flk -o late.gif --start 500
[ -z "$(ls -A | grep late)" ] || fail "a part without packets left $(ls -A | grep late)"

# Outputs over what the run reads are refused (exit 2), even with -y, and
# leave it as it was: the movie, the plugin, the picture a movie links (also
# as one picture of a PNG sequence: the last, through a hard link) and its
# sound through a symbolic link.
"$write_test_movie" linked.flk linked work || fail "cannot write the linked movie"
cp "$(dirname "$flickplay")/flickwright.vxm" real.vxm
mkdir linked-frames
ln work/pictures/backdrop.ilbm linked-frames/f6.png
ln -s work/sound.8svx sound-link.wav
cp -r work work-before && cp linked.flk linked-before.flk && cp real.vxm real-before.vxm
for output in "work/pictures/backdrop.ilbm -f gif" "work/pictures/backdrop.ilbm -f md5" "linked-frames/f%d.png" \
  "sound-link.wav" "real.vxm -f mkv" "linked.flk -f png"; do
  # shellcheck disable=SC2086
  "$flickplay" export linked.flk --plugin real.vxm --volume Work=work -y -o $output >refused.txt 2>err.txt
  status=$?
  [ "$status" -eq 2 ] && grep -q "refusing to overwrite it" err.txt || fail "export -o $output: exit $status ($(cat err.txt))"
done
diff -r work work-before >/dev/null && cmp -s linked.flk linked-before.flk && cmp -s real.vxm real-before.vxm ||
  fail "a refused export changed what the movie reads"
[ "$(ls linked-frames)" = f6.png ] || fail "a refused PNG sequence wrote $(ls linked-frames | tr '\n' ' ')"
export_ok linked.flk --plugin real.vxm --volume Work=work -o linked-frames/g%d.png
[ "$(ls linked-frames | wc -l)" -eq 7 ] || fail "the linked movie's own frames are $(ls linked-frames | tr '\n' ' ')"

# Usage errors, before anything is written.
expect_usage() {
  "$flickplay" export "$@" >usage.txt 2>err.txt
  local status=$?
  [ "$status" -eq 2 ] || fail "export $*: exit $status, not 2 ($(cat err.txt))"
}
expect_usage movie.flk -o out.xyz
grep -q "mp4, mkv, gif, png, wav" err.txt || fail "an unknown extension does not list the formats: $(cat err.txt)"
expect_usage movie.flk -o movie.flk -f gif
cmp -s movie.flk <("$write_test_movie" /dev/stdout export) || fail "the movie was touched"
expect_usage movie.flk -o out.mp4 --lossless
expect_usage movie.flk -o out.gif --aspect 5:1
expect_usage movie.flk -o out.gif --aspect pictures
expect_usage movie.flk -o out.wav --aspect picture
expect_usage movie.flk -o out.gif --start 300 --end 200
expect_usage movie.flk -o out.wav --scale 2
expect_usage movie.flk -o out.md5 --aspect 6:7
expect_usage movie.flk -o bad%x.png
expect_usage movie.flk -o frames
ls out.* 2>/dev/null && fail "a usage error left $(ls out.*)"

# Progress goes to a terminal only, and is cleared at the end.
"$flickplay" export movie.flk -o quiet.gif 2>err.txt && [ ! -s err.txt ] || fail "progress on a pipe: $(cat err.txt)"
script -qfec "$flickplay export movie.flk -o shown.gif" /dev/null >terminal.txt 2>&1
grep -q "export: [0-9]*/12 pictures" terminal.txt || fail "no progress on a terminal: $(cat -v terminal.txt)"
script -qfec "$flickplay export movie.flk -o silent.gif --quiet" /dev/null >terminal.txt 2>&1
[ ! -s terminal.txt ] || fail "progress despite --quiet: $(cat -v terminal.txt)"

# A signal once the temporary file exists: nothing left, 128 + the signal.
for signal in INT TERM; do
  "$flickplay" export long.flk -o long.mp4 2>err.txt &
  pid=$!
  for _ in $(seq 1 200); do
    compgen -G ".long.mp4.*" >/dev/null && break
    sleep 0.05
  done
  compgen -G ".long.mp4.*" >/dev/null || fail "no temporary file appeared"
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "after SIG$signal: exit $status, not $expected ($(cat err.txt))"
  leftovers=$(ls -A | grep long.mp4)
  [ -z "$leftovers" ] || fail "after SIG$signal: $leftovers left"
done

[ "$failures" -eq 0 ] || exit 1
echo "all export checks passed"
