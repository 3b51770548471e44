#!/usr/bin/env bash
# Checks what the modules of each processor level contain, from their
# machine code: the portable module has no VEX- or EVEX-encoded instruction
# and names no ymm or zmm register, the AVX2 module has no EVEX-encoded
# instruction and no zmm or mask register, and the shipped (auto) module has
# both kinds, which shows that the scan finds them.
set -euo pipefail
export LC_ALL=C
auto=$1
portable=$2
avx2=$3

# Counts of the module's VEX-encoded instructions, EVEX-encoded ones, and
# instructions naming a ymm, a zmm or a mask register. In 64-bit code an
# instruction whose first byte after its legacy and REX prefixes is C4 or C5
# is VEX-encoded, and one whose first such byte is 62 is EVEX-encoded.
scan() {
  objdump -d --insn-width=16 "$1" | awk -F'\t' '
    NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
      n = split($2, bytes, " ")
      i = 1
      while (i <= n && bytes[i] ~ /^(26|2e|36|3e|64|65|66|67|f0|f2|f3|4[0-9a-f])$/) i++
      if (bytes[i] == "c4" || bytes[i] == "c5") vex++
      if (bytes[i] == "62") evex++
      if ($3 ~ /%ymm/) ymm++
      if ($3 ~ /%zmm/) zmm++
      if ($3 ~ /%k[0-7]/) mask++
    }
    END { printf "%d %d %d %d %d\n", vex, evex, ymm, zmm, mask }'
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

read -r vex evex ymm zmm mask < <(scan "$auto")
[ "$vex" -gt 0 ] && [ "$evex" -gt 0 ] && [ "$zmm" -gt 0 ] ||
  fail "the shipped module shows $vex VEX and $evex EVEX instructions, $zmm with zmm: the scan finds nothing"

read -r vex evex ymm zmm mask < <(scan "$portable")
[ "$vex" -eq 0 ] && [ "$evex" -eq 0 ] && [ "$ymm" -eq 0 ] && [ "$zmm" -eq 0 ] ||
  fail "the portable module has $vex VEX and $evex EVEX instructions, $ymm with ymm and $zmm with zmm"

read -r vex evex ymm zmm mask < <(scan "$avx2")
[ "$vex" -gt 0 ] || fail "the AVX2 module has no VEX instruction: its AVX2 forms are missing"
[ "$evex" -eq 0 ] && [ "$zmm" -eq 0 ] && [ "$mask" -eq 0 ] ||
  fail "the AVX2 module has $evex EVEX instructions, $zmm with zmm and $mask with mask registers"

[ "$failures" -eq 0 ] || exit 1
echo "each module holds the instruction sets of its level and no more"
