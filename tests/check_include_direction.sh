#!/usr/bin/env bash
# Checks the direction of the plugin's includes: the movie and its resources
# are data that playback reads, so nothing under src/movie or src/resources
# may include a header of src/playback. An include of it there fails the
# test with the lines that hold it.
set -uo pipefail
src=$1
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"playback/' "$src/movie" "$src/resources")
if [ -n "$found" ]; then
  echo "movie/ and resources/ include playback/:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no header of playback/ is included by movie/ or resources/"
