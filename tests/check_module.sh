#!/usr/bin/env bash
# Checks the built plugin file: the export list is exactly the thirteen
# entries, and the version string survives stripping.
set -euo pipefail
export LC_ALL=C
module=$1
expected="ClosePlugin CloseVideo DecodeAudioFrame DecodeVideoFrame FlushAudio FlushVideo FreePacket GetVideoFormat GetVideoFrames InitPlugin NextPacket OpenVideo SeekVideo"
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$actual" != "$expected" ]]; then
  echo "exports differ: $actual" >&2
  exit 1
fi
case "$(basename "$module")" in
  flickwright.vxm) ;;
  *) echo "module file is named $(basename "$module")" >&2; exit 1 ;;
esac
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$module"
version=$(strings "$stripped" | grep -F '$VER:')
if [[ "$version" != '$VER: flickwright.vxm 1.2 (01.07.15) [Linux]' ]]; then
  echo "version string: '$version'" >&2
  exit 1
fi
echo "exports and version string as expected"
