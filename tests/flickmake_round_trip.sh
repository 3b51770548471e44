#!/usr/bin/env bash
# Movies written with the format writers (write_round_trip_movies: every
# record kind, both magic words, embedded with and without pad bytes,
# linked on two volumes), taken apart with flickmake unpack and built
# again: the rebuilt movie plays exactly the same pictures and sound, from
# the start and with seeks, and taking it apart gives the same description
# and files again. repack to the other layout plays the same too.
set -uo pipefail
flickmake=$1
flickplay=$2
write_round_trip_movies=$3
source "$(dirname "$0")/support/script_checks.sh"

"$write_round_trip_movies" movies || { echo "FAIL: cannot write the movies" >&2; exit 1; }
volumes=(--volume Work=movies/volumes/Work --volume Sounds=movies/volumes/Sounds)

# md5 MOVIE [ARGS...]: the hashes of dump's pictures and sound, from the
# start and with seeks (a seek restores the palette of the frame it lands in).
md5() {
  local movie=$1
  shift
  "$flickplay" dump "$movie" "$@" --md5 2>>err.txt || echo "dump of $movie failed"
  "$flickplay" dump "$movie" "$@" --seek 2:250 --seek 9:0 --seek 14:600 --md5 2>>err.txt || echo "dump of $movie failed"
}

# round_trip NAME MOVIE LAYOUT: LAYOUT is "embedded" or "linked".
round_trip() {
  local name=$1 movie=$2 layout=$3
  local args=() rebuilt_args=() other=()
  if [ "$layout" = linked ]; then
    args=("${volumes[@]}")
    rebuilt_args=(--volume Work=$name/volumes/Work --volume Sounds=$name/volumes/Sounds)
    other=(--embedded)
  else
    other=(--linked "$name/other")
  fi
  mkdir "$name"
  if ! "$flickmake" unpack "$movie" "$name/taken" "${args[@]}" 2>err.txt; then
    fail "$name: unpack: $(cat err.txt)"
    return
  fi
  local build=(-o "$name/rebuilt.flick")
  [ "$layout" = linked ] && build+=(--linked "$name/volumes")
  if ! "$flickmake" build "$name/taken/movie.toml" "${build[@]}" 2>err.txt; then
    fail "$name: build: $(cat err.txt)"
    return
  fi
  [ "$(md5 "$movie" "${args[@]}")" = "$(md5 "$name/rebuilt.flick" "${rebuilt_args[@]}")" ] ||
    fail "$name: the rebuilt movie plays differently ($(cat err.txt))"
  "$flickmake" unpack "$name/rebuilt.flick" "$name/again" "${rebuilt_args[@]}" 2>err.txt ||
    fail "$name: second unpack: $(cat err.txt)"
  diff -r "$name/taken" "$name/again" >diff.txt ||
    fail "$name: the rebuilt movie unpacks differently: $(head -5 diff.txt)"
  "$flickmake" repack "$movie" "${args[@]}" -o "$name/repacked.flick" "${other[@]}" 2>err.txt ||
    fail "$name: repack: $(cat err.txt)"
  local repacked_args=()
  [ "$layout" = embedded ] && repacked_args=(--volume "FW=$name/other/FW")
  [ "$(md5 "$movie" "${args[@]}")" = "$(md5 "$name/repacked.flick" "${repacked_args[@]}")" ] ||
    fail "$name: the repacked movie plays differently ($(cat err.txt))"
}

round_trip padded movies/embedded_padded.flick embedded
round_trip unpadded movies/embedded_unpadded.flick embedded
round_trip linked movies/linked.flick linked

# Every colour map comes through byte for byte, the set file's own (which
# playback never shows) too: the rebuilt linked files hold the CMAPs of the
# written ones (the second "Sky" under a name of its own, as below).
cmap() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.index(b"CMAP")
print(d[i + 8:i + 8 + int.from_bytes(d[i + 4:i + 8], "big")].hex())' "$1"
}
while read -r written rebuilt; do
  [ -n "$(cmap "movies/volumes/$written")" ] &&
    [ "$(cmap "movies/volumes/$written")" = "$(cmap "linked/volumes/$rebuilt")" ] ||
    fail "the colour map of $written changed: $(cmap "linked/volumes/$rebuilt")"
done <<'FILES'
Work/pictures/sky Work/pictures/sky
Work/pictures/old/Sky Work/pictures/old/backdrop-2
Work/cels.set Work/cels.set
FILES

# The names and places of linked files come through, and a name the movie
# uses twice in another letter case gets one of its own.
grep -q '^name = "sky"$' linked/taken/movie.toml && grep -q '^path = "pictures/old"$' linked/taken/movie.toml &&
  grep -q '^volume = "Sounds"$' linked/taken/movie.toml ||
  fail "linked names: $(grep -A4 '^\[\[backdrop' linked/taken/movie.toml)"
grep -q '^name = "backdrop-2"$' linked/taken/movie.toml || fail "a second \"sky\" kept its name"
grep -q '^magic = "Vignettiser"$' unpadded/taken/movie.toml || fail "the magic word was not kept"

# A movie that does not open is not taken apart, and nothing is written.
"$flickmake" unpack movies/linked.flick refused 2>err.txt
[ $? -eq 1 ] && [ ! -e refused ] && grep -q 'Work' err.txt || fail "a movie without its volumes: $(cat err.txt)"

# A movie that opens but that no description can say is refused, naming the
# record and its byte.
"$flickmake" unpack movies/undescribable.flick undescribed "${volumes[@]}" 2>err.txt
[ $? -eq 1 ] && [ ! -e undescribed ] || fail "an undescribable movie: exit, $(ls undescribed 2>&1)"
grep -q 'the "f" record at byte 630 cannot be described' err.txt || fail "an undescribable movie: $(cat err.txt)"

# A movie past a cap that only the plugin's open finds: unpack names the
# cap, and writes nothing.
"$flickmake" unpack movies/cap.flick capped 2>err.txt
[ $? -eq 1 ] && [ ! -e capped ] &&
  grep -qxF 'flickmake: "movies/cap.flick" reaches the cap on cels per set file, 1024 (see "Limits" in the README)' err.txt ||
  fail "a movie past a cap: $(cat err.txt)"

[ "$failures" -eq 0 ] || exit 1
echo "all round trip checks passed"
