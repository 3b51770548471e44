#!/usr/bin/env bash
# What a movie may make the player open, with the real plugin: only files
# beneath the directory given for their volume, matched ignoring letter case
# (Latin-1 names against UTF-8 or Latin-1 names on disk, the entry of the
# right kind), and every name it prints on one line without control
# characters. Movies come from write_linked_movie: one linked backdrop, the
# 8 x 4 test picture, whose colour 0 is 0x000080ff.
set -uo pipefail
flickplay=$1
writer=$2
source "$(dirname "$0")/support/script_checks.sh"

"$writer" --picture picture.ilbm || { echo "FAIL: cannot write the picture" >&2; exit 1; }
place() { mkdir -p "$(dirname "$1")" && cp picture.ilbm "$1"; }

# info_of NAME STATUS PATH FILE VOLUME_DIR: writes a movie linking PATH and
# FILE, runs info with VOLUME_DIR for Work (any case) and checks the exit
# status; a failure must be one line.
info_of() {
  local name=$1 status=$2 path=$3 file=$4 directory=$5
  "$writer" "$name.flk" "$path" "$file" || fail "$name: cannot write the movie"
  "$flickplay" info "$name.flk" --json --volume "Work=$directory" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit $got, expected $status ($(cat err.txt))"
  if [ "$status" -eq 0 ]; then
    grep -q '"opened":true,"width":8,"height":4' out.txt || fail "$name: info printed $(cat out.txt)"
  else
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: stderr is not one line: $(cat err.txt)"
  fi
}

place vol/Pics/Sky.pic
info_of found 0 'Work:pics' 'SKY.PIC' "$work/vol"

# 783 + 1 + 243 characters do not fit the plugin's 1024-byte path: the
# joined path is dropped, and ./pic in the working directory is never
# opened in its place (nor the picture where the long path leads).
place pic
long="$work"
while [ "${#long}" -lt 783 ]; do
  left=$((783 - ${#long} - 1))
  [ "$left" -gt 200 ] && left=200
  [ $((783 - ${#long} - 1 - left)) -eq 1 ] && left=$((left - 1))
  long="$long/$(printf 'd%.0s' $(seq 1 "$left"))"
done
rest=$(printf 'r%.0s' $(seq 1 60))
place "$long/$rest/$rest/$rest/$rest/pic"
info_of too-long 1 "Work:$rest/$rest/$rest/$rest" pic "$long"
grep -q 'longer than 1023 bytes' err.txt || fail "too-long: $(cat err.txt)"

# A link in the volume that leads out of it counts as nothing.
place secret/pic
mkdir -p linked
ln -s ../secret linked/link
info_of link-outside 1 'Work:link' pic "$work/linked"
grep -q 'leads outside' err.txt || fail "link-outside: $(cat err.txt)"

# A directory PIC does not hide the file pic asked for as Pic.
mkdir -p kinds/PIC
place kinds/pic
info_of kinds 0 'Work:' Pic "$work/kinds"

# A name that would retitle the terminal, clear the line and fake a second
# one prints as text.
mkdir -p empty
info_of escapes 1 'Work:' $'x\e]0;t\a\e[2K\rplayed OK\n' "$work/empty"
tr -d '\n' <err.txt | LC_ALL=C grep -q '[[:cntrl:]]' && fail "escapes: control characters reach stderr"
grep -qF "'Work:x\x1B]0;t\x07\x1B[2K\x0Dplayed OK\x0A' in '$work/empty'" err.txt || fail "escapes: $(cat err.txt)"

# Latin-1 names in the movie, UTF-8 and Latin-1 names on disk, other cases.
place latin/Künste/Bäume.pic
info_of utf8-on-disk 0 $'Work:K\xfcNSTE' $'b\xe4UME.PIC' "$work/latin"
place $'latin1/K\xdcnste/b\xe4ume.pic'
info_of latin1-on-disk 0 $'Work:k\xfcnste' $'B\xc4UME.pic' "$work/latin1"
info_of missing-latin1 1 $'Work:K\xfcnste' $'Gr\xfc\xdf.pic' "$work/latin"
grep -qF "not found: 'Work:Künste/Grüß.pic' in '$work/latin'" err.txt || fail "missing-latin1: $(cat err.txt)"

# The volume named in Latin-1, given on the command line in UTF-8, and the
# picture played from there.
"$writer" volume.flk $'W\xd6RK:Pics' sky.pic
"$flickplay" dump volume.flk --volume "wörk=$work/vol" --video video.raw --audio audio.raw 2>err.txt ||
  fail "volume-in-utf8: exit $? ($(cat err.txt))"
first_pixel=$(od -An -tx4 -N4 video.raw | tr -d ' ')
[ "$first_pixel" = '000080ff' ] || fail "volume-in-utf8: the first pixel is $first_pixel"

[ "$failures" -eq 0 ] || exit 1
echo "all volume file checks passed"
