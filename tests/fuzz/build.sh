#!/usr/bin/env bash
# Builds the model reader fuzzers with clang's libFuzzer, AddressSanitizer and UBSan, and writes
# the seeds that are too big to keep in the repository.
#
#   tests/fuzz/build.sh [OUTDIR]      default OUTDIR: build-fuzz/ at the top of the tree
#
# Writes OUTDIR/model_reader_fuzz, OUTDIR/model_reader_diff_fuzz and OUTDIR/seeds/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"
CXX="${CXX_FUZZ:-clang++-14}"

common=("$root/tests/fuzz/scratch_file.cpp" "$root/source/OBJFunctions.cpp" "$root/source/Basics.cpp")
headers=("$root/tests/fuzz/scratch_file.h" "$root/source/OBJFunctions.h" "$root/source/Basics.h")

# fuzz_target NAME [SOURCES...]: builds OUTDIR/NAME from tests/fuzz/NAME.cpp, the model reader
# and SOURCES, linked with the libraries in LIBS; again only when one of them, a header or this
# script is newer than the program.
fuzz_target() {
  local name="$1" binary="$out/$1"
  shift
  local sources=("$root/tests/fuzz/$name.cpp" "${common[@]}" "$@") stale=0 f
  [ -x "$binary" ] || stale=1
  for f in "${sources[@]}" "${headers[@]}" "$0"; do
    [ "$f" -nt "$binary" ] && stale=1
  done
  if ((stale)); then
    echo "Building $binary"
    # shellcheck disable=SC2086 # LIBS holds several words
    "$CXX" -std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Werror \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I"$root/source" -I"$root/tests/fuzz" -I"$root/tests/oracle" \
      "${sources[@]}" ${LIBS:-} -o "$binary.tmp"
    mv "$binary.tmp" "$binary"
  fi
}

# Checks the record that the reader leaves, with stand-ins of its own for GL.
fuzz_target model_reader_fuzz
# Compares the reader with the former one; the drawing code, never called, links against GL.
headers+=("$root/tests/oracle/model_reader_oracle.h")
LIBS=-lGL fuzz_target model_reader_diff_fuzz "$root/tests/oracle/model_reader_oracle.cpp"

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
