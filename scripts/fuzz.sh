#!/usr/bin/env bash
# Builds the library's reply-handling fuzz target with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs it for a short fixed time.  Fails on
# any crash or sanitizer report.  FUZZ_SECONDS sets the run time (default 40).
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || echo clang++-14)}
seconds=${FUZZ_SECONDS:-40}
out=build-fuzz
mkdir -p "$out/corpus" "$out/seeds"

"$cxx" -std=c++20 -g -O1 -Wall -Wextra -pthread \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DKVL_FUZZING -Idevlib -Idevlib/src \
  fuzz/fuzz_replies.cpp devlib/src/transport.cpp -o "$out/fuzz_replies"

# Seeds: a right reply for a few transactions (selector, address, count + 8, stream).
seed() { printf "$2" > "$out/seeds/$1"; }
seed coils    '\x00\x00\x03\x0d\x00\x03\x00\x00\x00\x04\x00\x01\x01\x15'
seed regs     '\x02\x00\x00\x0a\x00\x00\x00\x00\x00\x07\x00\x03\x04\x11\x22\x33\x44'
seed file     '\x08\x00\x00\x0a\x00\x00\x00\x00\x00\x09\x00\x14\x06\x05\x06\x41\x42\x43\x44'
seed filew    '\x09\x03\x60\x09\x00\x00\x00\x00\x00\x0c\x00\x15\x07\x06\x00\x03\x00\x60\x00\x01\xa5\xa5'
seed write    '\x05\x00\x10\x09\x00\x00\x00\x00\x00\x06\x00\x06\x00\x10\x00\x01'
seed raw      '\x0a\x00\x00\x20\x00\x01\x00\x00\x00\x03\x00\x03\x00'
seed twice    '\x02\x00\x00\x09\x00\x00\x00\x00\x00\x05\x00\x03\x02\x00\x01\x00\x00\x00\x00\x00\x17\x00\x03\x14\x00\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x08\x00\x09\x00\x0a'

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$out/fuzz_replies" -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/fuzz.log" || {
    tail -60 "$out/fuzz.log" >&2
    echo "fuzz: the reply-handling fuzz target failed (log: $out/fuzz.log)" >&2
    exit 1
  }
grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz.log" || true
echo "fuzz: no crash or sanitizer report in ${seconds}s"
