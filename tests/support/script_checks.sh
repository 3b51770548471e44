# Shared by the player's test scripts: a scratch directory to work in and a
# count of failed checks. Source it after reading the script's arguments.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# `expect_info MOVIE JSON`: the player's `info --json` on MOVIE prints
# exactly JSON.
expect_info() {
  "$flickplay" info "$1" --json >info.json 2>err.txt || { fail "info: exit $? ($(cat err.txt))"; return; }
  [ "$(cat info.json)" = "$2" ] || fail "info printed $(cat info.json)"
}

# `dump_movie MOVIE PACKETS WIDTH HEIGHT`: the player dumps MOVIE into
# video.raw, audio.raw and summary.json, and the summary counts PACKETS
# pictures, which the outputs hold as PACKETS pictures of WIDTH x HEIGHT
# words and as many sound buffers of 3528 bytes.
dump_movie() {
  local movie=$1 packets=$2 width=$3 height=$4
  "$flickplay" dump "$movie" --video video.raw --audio audio.raw --summary summary.json 2>err.txt ||
    { fail "dump: exit $? ($(cat err.txt))"; return; }
  grep -q "\"videoPackets\":$packets," summary.json || fail "dump summary is $(cat summary.json), not $packets pictures"
  [ "$(stat -c %s video.raw)" -eq $((packets * width * height * 4)) ] || fail "video is $(stat -c %s video.raw) bytes"
  [ "$(stat -c %s audio.raw)" -eq $((packets * 3528)) ] || fail "audio is $(stat -c %s audio.raw) bytes"
}
