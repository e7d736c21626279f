#!/usr/bin/env bash
# Builds the model reader fuzzer with clang's libFuzzer, AddressSanitizer and UBSan, and writes
# the seeds that are too big to keep in the repository.
#
#   tests/fuzz/build.sh [OUTDIR]      default OUTDIR: build-fuzz/ at the top of the tree
#
# Writes OUTDIR/model_reader_fuzz and OUTDIR/seeds/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"
CXX="${CXX_FUZZ:-clang++-14}"

sources=("$root/tests/fuzz/model_reader_fuzz.cpp" "$root/source/OBJFunctions.cpp" "$root/source/Basics.cpp")
headers=("$root/source/OBJFunctions.h" "$root/source/Basics.h")
binary="$out/model_reader_fuzz"

# Rebuilds only when a source, a header or this script is newer than the program.
stale=0
[ -x "$binary" ] || stale=1
for f in "${sources[@]}" "${headers[@]}" "$0"; do
  [ "$f" -nt "$binary" ] && stale=1
done
if ((stale)); then
  echo "Building $binary"
  "$CXX" -std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/source" "${sources[@]}" -o "$binary.tmp"
  mv "$binary.tmp" "$binary"
fi

# Seeds at the record limit of 10000 and one past it, with faces that name the last rows.
seeds="$out/seeds"
mkdir -p "$seeds"
records() {  # records KEYWORD COUNT: one short record per line
  awk -v k="$1" -v n="$2" 'BEGIN { for (i = 1; i <= n; i++) printf "%s %d 1 2\n", k, i % 10 }'
}
for n in 10000 10001; do
  { records v "$n"; echo "f $n//1 $((n - 1))//1 1//1"; } >"$seeds/v-$n.obj"
  { records vn "$n"; echo "f 1//$n 1//$((n - 1)) 1//1"; } >"$seeds/vn-$n.obj"
done
{ records v 10000; records vn 10000; echo "f 10000//10000 1//1 0//0"; echo "f 10001//10001 10000/1/10000 9999"; } \
  >"$seeds/v-vn-10000.obj"
