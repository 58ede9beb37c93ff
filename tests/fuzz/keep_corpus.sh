#!/bin/sh
# Keeps what fuzzing runs grew: in tests/fixtures/fuzz/corpus/<target>/, the
# inputs of build/fuzz/fuzz_corpus/<target> (and of the corpus kept before)
# that reach code the seeds do not, minimised by libFuzzer's merge, the
# smallest first up to 256 KiB a target (TESKMFD_CORPUS_CAP bytes).
#
#   tests/fuzz/keep_corpus.sh [TARGET...]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
cap=${TESKMFD_CORPUS_CAP:-262144}
targets=${*:-"journal replay huffman lzw rle text item_stream fiscal_memory state_restore index cotepe"}
for t in $targets; do
  grown=$build/fuzz_corpus/$t
  kept=$root/tests/fixtures/fuzz/corpus/$t
  [ -d "$grown" ] || continue
  work=$(mktemp -d)
  mkdir "$work/merged" "$work/before"
  cp "$build/fuzz_seeds/$t"/* "$work/merged/" 2>/dev/null || true
  ls "$work/merged" > "$work/seeds"
  [ -d "$kept" ] && cp "$kept"/* "$work/before/" 2>/dev/null || true
  "$build/tests/fuzz/fuzz_$t" -merge=1 "$work/merged" "$work/before" "$grown" \
    -timeout=60 -rss_limit_mb=2048 -close_fd_mask=1 >"$work/log" 2>&1
  rm -rf "$kept"
  mkdir -p "$kept"
  total=0
  for f in $(cd "$work/merged" && ls -S -r | grep -vxF -f "$work/seeds"); do
    size=$(wc -c <"$work/merged/$f")
    [ $((total + size)) -le "$cap" ] || break
    cp "$work/merged/$f" "$kept/"
    total=$((total + size))
  done
  echo "$t: $(ls "$kept" | wc -l) inputs kept, $total bytes"
  rm -rf "$work"
done
