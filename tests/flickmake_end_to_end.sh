#!/usr/bin/env bash
# flickmake with pictures written by netpbm and a sound written by sox,
# played back with the real plugin: the dump shows exactly those pixels
# through the palette and those samples at the sound's rate. Then the
# refusals: paths that leave the description's directory, unreadable
# files, outputs that exist, usage errors.
set -uo pipefail
flickmake=$1
flickplay=$2
source "$(dirname "$0")/support/script_checks.sh"

# A 3 x 2 picture. Its colours are multiples of 16 up to 240, so the palette
# holds them exactly, as the Amiga's 4-bit components times 16.
mkdir movie
printf 'P3\n3 2\n255\n240 0 0  0 160 0  0 0 48\n32 64 96  240 240 240  0 0 0\n' >movie/picture.ppm
pnmtopng -force movie/picture.ppm >movie/truecolour.png
# The same size with colours that are no multiples of 16: an indexed PNG,
# whose palette becomes the picture's colour map byte for byte.
printf 'P3\n3 2\n255\n17 34 51  254 1 127  17 34 51\n9 8 7  254 1 127  200 100 50\n' | pnmtopng >movie/indexed.png
# 0.1 s of an 8-bit sine at 11025 Hz, without dither.
sox -D -n -r 11025 -b 8 -c 1 movie/tone.wav synth 0.1 sine 500 vol 0.9

black='"#000000"'
cat >movie/movie.toml <<EOF
[[palette]]
name = "primaries"
colors = [$black, "#f00000", "#00a000", "#000030", "#204060", "#f0f0f0",
  $black, $black, $black, $black, $black, $black, $black, $black, $black, $black,
  $black, $black, $black, $black, $black, $black, $black, $black, $black, $black,
  $black, $black, $black, $black, $black, $black]

[[backdrop]]
name = "truecolour"
file = "truecolour.png"

[[backdrop]]
name = "indexed"
file = "indexed.png"

[[sound]]
name = "tone"
file = "tone.wav"
rate = 11025

# One second of the true-colour picture through the palette with the tone
# at period 322, then the indexed picture with its own colours.
[[frame]]
at = 1
ticks = 50
backdrop = "truecolour"
palette = "primaries"
sound = [{ sample = "tone", channels = 0, volume = 64, period = 322 }]

[[frame]]
at = 2
ticks = 10
backdrop = "indexed"
EOF

"$flickmake" build movie/movie.toml -o made.flick 2>err.txt || fail "build: exit $? ($(cat err.txt))"
"$flickplay" dump made.flick --video video.raw --audio audio.raw 2>err.txt || fail "dump: exit $? ($(cat err.txt))"

# Picture 0 is frame 1; picture 25, at 1000 ms, is frame 2.
words() { od -An -tx4 -v -j"$1" -N"$2" video.raw | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
[ "$(words 0 24)" = '00f00000 0000a000 00000030 00204060 00f0f0f0 00000000' ] ||
  fail "the true-colour picture shows $(words 0 24)"
[ "$(words $((25 * 24)) 24)" = '00112233 00fe017f 00112233 00090807 00fe017f 00c86432' ] ||
  fail "the indexed picture shows $(words $((25 * 24)) 24)"

# Period 322 plays at 7093789.2 / 644 = 11015 samples per second; the mixer
# steps through the bytes by 11015 / 22050 per output sample, and at volume
# 64 a byte b comes out as b x 256 on both sides.
sox movie/tone.wav -t s8 - | od -An -td1 -v | tr -s ' \n' '\n' | sed '/^$/d' >bytes.txt
awk '
  { byte[NR - 1] = $1; count = NR }
  END {
    step = 11015 / 22050
    position = 0
    for (k = 0; k < 3 * 882; k++) {
      index_ = int(position)
      value = index_ < count ? byte[index_] * 256 : 0
      print value; print value
      if (index_ < count) position += step
    }
  }' bytes.txt >expected.txt
od -An -td2 -v -N$((3 * 882 * 4)) audio.raw | tr -s ' \n' '\n' | sed '/^$/d' >played.txt
cmp -s expected.txt played.txt ||
  fail "the sound differs from sox's samples from line $(cmp expected.txt played.txt | awk '{print $NF}')"

# The linked variant plays the same, from files beneath the given directory.
"$flickmake" build movie/movie.toml -o linked.flick --linked volumes 2>err.txt ||
  fail "linked build: exit $? ($(cat err.txt))"
[ -f volumes/FW/backdrops/truecolour ] && [ -f volumes/FW/sounds/tone ] ||
  fail "linked files are $(find volumes -type f)"
"$flickplay" dump linked.flick --volume FW=volumes/FW --video linked.raw --audio linked.s16 2>err.txt ||
  fail "dump of the linked movie: exit $? ($(cat err.txt))"
cmp -s video.raw linked.raw && cmp -s audio.raw linked.s16 || fail "the linked movie plays differently"

# A linked build writes beneath its directory only: through no symbolic
# link, and over no file without -y; then neither the movie nor any other
# file of the set is written.
mkdir elsewhere linkroot
ln -s ../elsewhere linkroot/FW
"$flickmake" build movie/movie.toml -o through-link.flick --linked linkroot 2>err.txt
[ $? -eq 1 ] && [ -z "$(ls elsewhere)" ] && [ ! -e through-link.flick ] ||
  fail "a linked build through a link: $(cat err.txt)"
grep -q 'is not a directory (a symbolic link is not followed)' err.txt || fail "through a link it said $(cat err.txt)"
"$flickmake" build movie/movie.toml -o second.flick --linked volumes 2>err.txt
[ $? -eq 1 ] && [ ! -e second.flick ] && grep -q 'exists; give -y' err.txt ||
  fail "a linked build over its files: $(cat err.txt)"
[ -z "$(find volumes -name '.*')" ] || fail "a refused linked build left $(find volumes -name '.*')"

# An existing output is kept without -y and replaced with it.
echo keep >kept.flick
"$flickmake" build movie/movie.toml -o kept.flick 2>err.txt
[ $? -eq 1 ] && [ "$(cat kept.flick)" = keep ] || fail "an existing output was not kept"
grep -q 'exists; give -y' err.txt || fail "keeping said $(cat err.txt)"
"$flickmake" build movie/movie.toml -o kept.flick -y 2>err.txt && cmp -s kept.flick made.flick ||
  fail "-y did not replace"
"$flickmake" build movie/movie.toml -o movie/movie.toml -y 2>err.txt
[ $? -eq 1 ] && grep -q 'this run reads' err.txt || fail "an output naming the description: $(cat err.txt)"

# Each refusal: exit 1, one message that names the place, nothing written.
refuse() {
  local what=$1 expected=$2
  rm -f refused.flick
  "$flickmake" build refusal/movie.toml -o refused.flick 2>err.txt
  local status=$?
  [ "$status" -eq 1 ] || fail "$what: exit $status"
  grep -qF -- "$expected" err.txt || fail "$what: said $(cat err.txt)"
  [ ! -e refused.flick ] && [ -z "$(ls -A . | grep '^\.refused')" ] || fail "$what: left an output"
}
mkdir refusal
cp movie/truecolour.png outside.png
describe() { printf '[[palette]]\nname = "p"\ncolors = [%s]\n[[backdrop]]\nname = "b"\nfile = "%s"\n' \
  "$(printf '"#000000",%.0s' $(seq 32) | sed 's/,$//')" "$1" >refusal/movie.toml; }
describe ../outside.png
refuse "a path with .." 'refusal/movie.toml:6:8: the file "../outside.png" leaves the description'"'"'s directory'
describe "$PWD/outside.png"
refuse "an absolute path" 'is an absolute path'
ln -s ../outside.png refusal/link.png
describe link.png
refuse "a link out of the directory" \
  'cannot read "link.png": a symbolic link in it leads outside the directory it must stay in'
echo "not a picture" >refusal/bad.png
describe bad.png
refuse "a file that is no PNG" '"bad.png" is not a PNG picture libpng can read: Not a PNG file'
printf '[[sound]]\nname = "s"\nfile = "bad.wav"\n' >refusal/movie.toml
echo "not a sound" >refusal/bad.wav
refuse "a file that is no sound" \
  'refusal/movie.toml:3:8: "bad.wav" is not a sound libsndfile can read: Format not recognised.'

# A description that passes every check of its own but reaches a cap that
# only the plugin's open finds: 64 backdrops of 2048 x 2048 (each within
# the picture cap, and each 4 MiB of pixels) pass the 256 MiB that one
# movie may allocate while it opens. The check before writing names the
# cap, and nothing is written.
mkdir budget
ppmmake black 2048 2048 | pnmtopng >budget/black.png 2>/dev/null || fail "cannot make the 2048 x 2048 picture"
{ printf '[movie]\nframes = 1\n'
  for i in $(seq 64); do printf '[[backdrop]]\nname = "b%d"\nfile = "black.png"\ncolors = 2\n' "$i"; done
} >budget/movie.toml
"$flickmake" build budget/movie.toml -o budget.flick 2>err.txt
[ $? -eq 1 ] && [ ! -e budget.flick ] &&
  grep -qxF 'flickmake: the movie was built but does not open: it reaches the cap on everything allocated while one movie opens, 256 MiB (see "Limits" in the README)' err.txt ||
  fail "a build past the budget of one open: $(cat err.txt)"

# unpack keeps what is there without -y.
"$flickmake" unpack made.flick taken 2>err.txt || fail "unpack: $(cat err.txt)"
echo "mine" >taken/movie.toml
"$flickmake" unpack made.flick taken 2>err.txt
[ $? -eq 1 ] && [ "$(cat taken/movie.toml)" = mine ] || fail "unpack replaced movie.toml: $(cat err.txt)"
"$flickmake" unpack made.flick taken -y 2>err.txt && grep -q '^\[\[backdrop\]\]$' taken/movie.toml ||
  fail "unpack -y: $(cat err.txt)"

# The command line's habits.
"$flickmake" --help >help.txt 2>&1 && grep -q build help.txt || fail "--help: $(cat help.txt)"
"$flickmake" --version >version.txt 2>&1 && grep -Eq '^flickmake [0-9]+\.[0-9]+' version.txt ||
  fail "--version: $(cat version.txt)"
"$flickmake" build movie/movie.toml >/dev/null 2>err.txt
[ $? -eq 2 ] && grep -q 'see flickmake build --help' err.txt || fail "a missing -o: $(cat err.txt)"

"$flickmake" repack made.flick -o repacked.flick >/dev/null 2>err.txt
[ $? -eq 2 ] && grep -q 'give --embedded or --linked DIR (see flickmake repack --help)' err.txt ||
  fail "repack without a layout: $(cat err.txt)"
# --volume as flickplay takes it: one NAME=DIR pair per option.
"$flickmake" unpack made.flick pairs --volume FW >/dev/null 2>err.txt
[ $? -eq 2 ] && [ ! -e pairs ] && grep -q -- '--volume takes NAME=DIR, not "FW" (see flickmake unpack --help)' err.txt ||
  fail "a --volume without its directory: $(cat err.txt)"
"$flickmake" unpack --volume FW=volumes/FW made.flick pairs 2>err.txt && [ -f pairs/movie.toml ] ||
  fail "a --volume before the movie: $(cat err.txt)"
"$flickmake" repack made.flick -o repacked.flick --embedded --linked elsewhere >/dev/null 2>err.txt
[ $? -eq 2 ] && [ ! -e repacked.flick ] || fail "repack with both layouts: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all flickmake end-to-end checks passed"
