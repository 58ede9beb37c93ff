#!/bin/sh
# Runs every fuzz target of a `fuzz` preset build for a while.
#
#   tests/fuzz/run_fuzzers.sh [SECONDS [JOBS [TARGET...]]]
#
# Each target starts from its seeds (build/fuzz/fuzz_seeds/<target>, and the
# kept corpus tests/fixtures/fuzz/corpus/<target> when there is one) and
# keeps what it finds in build/fuzz/fuzz_corpus/<target>; crash inputs land
# in build/fuzz/fuzz_artifacts/<target>/, logs in build/fuzz/fuzz_logs/.
# TESKMFD_FUZZ_NO_BUILD=1 skips the build (for runs started side by side).
set -eu
seconds=${1:-120}
jobs=${2:-2}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
targets=${*:-"journal replay huffman lzw rle text item_stream fiscal_memory state_restore index cotepe"}
[ -n "${TESKMFD_FUZZ_NO_BUILD:-}" ] || cmake --build --preset fuzz >/dev/null
for t in $targets; do
  corpus=$build/fuzz_corpus/$t
  artifacts=$build/fuzz_artifacts/$t
  logs=$build/fuzz_logs/$t
  mkdir -p "$corpus" "$artifacts" "$logs"
  case $t in
    journal|replay|index|cotepe) max_len=16384 ;;   # a few dozen sectors
    state_restore) max_len=40000 ;;    # the longest coded state and its length word
    fiscal_memory) max_len=16384 ;;    # some dozens of cells
    item_stream) max_len=8192 ;;       # an item and the cache's streams
    *) max_len=8192 ;;
  esac
  kept=$root/tests/fixtures/fuzz/corpus/$t
  [ -d "$kept" ] || kept=
  # The readers built on the replay take its journals, and its kept corpus.
  case $t in
    index|cotepe) kept="$kept $root/tests/fixtures/fuzz/corpus/replay" ;;
  esac
  echo "== fuzz_$t for ${seconds}s, $jobs jobs"
  (cd "$logs" && "$build/tests/fuzz/fuzz_$t" "$corpus" "$build/fuzz_seeds/$t" $kept \
     -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -timeout=60 -max_len="$max_len" \
     -rss_limit_mb=2048 -close_fd_mask=1 -artifact_prefix="$artifacts/" >/dev/null 2>&1) || true
  found=$(ls "$artifacts" | wc -l)
  echo "   corpus $(ls "$corpus" | wc -l) inputs, $found artifacts"
done
