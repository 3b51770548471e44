#!/usr/bin/env bash
# flickplay info's inspection with the real plugin: the lists of
# --resources and --frames against what the writer put in the movie
# (tests/support/inspection_movies.h), the warnings, the cap that stops an
# open, and the failure object of --json.
set -uo pipefail
flickplay=$1
write_inspection_movies=$2
source "$(dirname "$0")/support/script_checks.sh"

# Sixteen distinct colours: ppmtoilbm writes a 4-plane picture with a
# 16-entry CMAP.
{ echo 'P3 4 4 255'; for i in $(seq 0 15); do echo "$((i * 16)) $((255 - i * 16)) $((i * 7))"; done; } >sixteen.ppm
ppmtoilbm sixteen.ppm >sixteen.iff 2>/dev/null || { echo "FAIL: ppmtoilbm" >&2; exit 1; }
"$write_inspection_movies" . sixteen.iff || { echo "FAIL: cannot write the movies" >&2; exit 1; }

expect() {  # STATUS NAME COMMAND...: runs COMMAND, keeping out.txt and err.txt
  local status=$1 name=$2
  shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit $got, not $status ($(cat err.txt))"
}

expect 0 resources-json "$flickplay" info mixed.flk --volume Work="$work/disk" --resources --frames --json
[ "$(jq -cS '{backdrops, celSets, samples, volumes, frames}' out.txt)" = "$(jq -cS . mixed.expected.json)" ] ||
  fail "info --resources --frames --json lists $(jq -c '{backdrops, celSets, samples, volumes, frames}' out.txt)"
[ "$(jq -c '[.sampleRate, .audioChannels, .videoFrames, .lengthMs]' out.txt)" = '[22050,2,19,760]' ] ||
  fail "stream fields are $(jq -c . out.txt)"
# Cycling from 20 to 45 reaches the picture's entries 32, 33, 40 and 45, but not 46, 50 or 63.
warning='backdrop 1: 3 pixels have colour indices 46, 50, 63, which no colour-cycling range reaches; they always show black'
[ "$(jq -r '.warnings[]' out.txt)" = "$warning" ] || fail "warnings are $(jq -c .warnings out.txt)"
[ "$(cat err.txt)" = "flickplay: warning: $warning" ] || fail "stderr is $(cat err.txt)"

expect 0 resources-text "$flickplay" info mixed.flk --volume Work="$work/disk" --resources
for line in 'backdrops: 2' 'celSets: 1' 'samples: 2' 'volumes: 1' 'warnings: 1' "  Work: $work/disk"; do
  grep -qxF -- "$line" out.txt || fail "info --resources has no line \"$line\": $(cat out.txt)"
done
grep -q '^  backdrop 1: 8x2, 6 planes, compression 0, masking 2, 64 colours, aspect 20:22, embedded at byte ' out.txt ||
  fail "backdrop 1 is listed as $(grep 'backdrop 1' out.txt)"

# Names from a movie are printed in UTF-8 with their control characters escaped.
expect 0 hostile-name "$flickplay" info hostile.flk --volume Work="$work/disk" --resources
grep -q $'[\x07\x1b]' out.txt && fail "hostile-name: control characters reached the terminal"
grep -qF "\"Work:pics\" \"Sky$(printf '\xc3\xa9')\\x1B]0;owned\\x07\"" out.txt || fail "hostile-name: $(grep backdrop out.txt)"

expect 0 cut-short "$flickplay" info cut.flk
[ "$(cat err.txt)" = 'flickplay: warning: the movie ends before its first frame; is the file cut short?' ] ||
  fail "cut-short: $(cat err.txt)"
expect 0 sixteen-colours "$flickplay" info sixteen.flk
[ "$(cat err.txt)" = 'flickplay: warning: frames 1-3 show black: no 32-colour table applies to them (backdrop 0 has 16 colours)' ] ||
  fail "sixteen-colours: $(cat err.txt)"

# The module only fails; the inspection's own open names the cap.
while IFS=$'\t' read -r movie cap; do
  expect 1 "$movie" "$flickplay" info "$movie"
  [ "$(wc -l <err.txt)" -eq 1 ] && grep -qF "reaches the cap on $cap," err.txt || fail "$movie: $(cat err.txt)"
  expect 1 "$movie-json" "$flickplay" info "$movie" --resources --json
  [ "$(jq -r '"\(.opened) \(.error | contains("'"$cap"'"))"' out.txt)" = 'false true' ] || fail "$movie-json: $(cat out.txt)"
done <caps.txt
# Every command that opens a movie says so; dump in its summary as well.
expect 1 cap-dump "$flickplay" dump cap-1.flk --video v.raw --audio a.raw --summary s.json
grep -qF "reaches the cap on $(head -1 caps.txt | cut -f2)," s.json || fail "cap-dump: $(cat s.json)"

printf 'not a movie' >notes.txt
expect 1 not-a-movie-json "$flickplay" info notes.txt --resources --frames --json
[ "$(jq -c 'keys' out.txt)" = '["error","opened"]' ] && [ "$(jq .opened out.txt)" = false ] ||
  fail "not-a-movie-json printed $(cat out.txt)"
expect 1 volume-not-given-json "$flickplay" info mixed.flk --resources --json
[ "$(jq .opened out.txt)" = false ] && grep -q 'Work' out.txt || fail "volume-not-given-json printed $(cat out.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all inspection checks passed"
