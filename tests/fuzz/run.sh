#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time.
#   tests/fuzz/run.sh [SECONDS]          (default 60 per target)
# QUENDRIX_FUZZ_BUILD names the build folder (default build-fuzz in the
# checkout). The corpus grows in BUILD/fuzz/textfile/corpus from run to run;
# a crash makes the script fail and leaves its input in
# BUILD/fuzz/textfile/findings (crash-*, leak-*, ...).
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QUENDRIX_FUZZ_BUILD:-$root/build-fuzz}

echo "== configuring a clang build in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUENDRIX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
echo "== building textfile_fuzz"
cmake --build "$build" --target textfile_fuzz -j"${QUENDRIX_JOBS:-$(nproc)}"

# Seeds: the first byte is the read size, the rest a mask list. Long lines
# and CR LF pairs near the 4096-byte buffer's edge reach the interesting paths.
out="$build/fuzz/textfile"
seeds="$out/seeds" corpus="$out/corpus" findings="$out/findings"
mkdir -p "$seeds" "$corpus" "$findings"
printf '\001*.doc\r\n*.txt\r\n\r\n*.doc' >"$seeds/crlf"
printf '\007a\nb\rc\r\n\032rest' >"$seeds/mixed"
printf '\000x\0y\n' >"$seeds/nul"
{ printf '\003ab\n'; head -c 4092 /dev/zero | tr '\0' y; printf '\r\nqqqq\r\n'; } >"$seeds/refill"
{ printf '\000'; head -c 5000 /dev/zero | tr '\0' x; printf '\n'; } >"$seeds/toolong"

echo "== fuzzing textfile_fuzz for $seconds s (corpus and findings in $out)"
cd "$out"
"$build/tests/fuzz/textfile_fuzz" -max_total_time="$seconds" -max_len=12000 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds"
