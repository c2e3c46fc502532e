#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan (the fuzz preset) and runs all
# of them at once for SECONDS each (60 by default): fuzz.sh [SECONDS]
# Each target starts from its seeds in fuzz/seeds/<target>/ and keeps what it finds in
# build-fuzz/runs/<target>/corpus/ for the next run. A crash, a sanitizer report, a leak, a
# hang (over 10 s) or a run past the memory cap fails the script, naming the reproducer, which
# replays with build-fuzz/fuzz/fuzz_<target> <reproducer>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(state_keys app_settings chain_files rack_settings audio_file)

scripts/install-deps.sh --test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

runs=build-fuzz/runs
pids=()
for t in "${targets[@]}"; do
  dir="$runs/$t"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-* "$dir"/log
  mkdir -p "$dir/corpus"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "fuzz/seeds/$t" >"$dir/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  dir="$runs/$t"
  if wait "${pids[$i]}"; then
    # The last status line: "#runs DONE cov: N ft: N corp: N/size lim: N exec/s: N rss: NMb".
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1 || true)
    echo "fuzz_$t: passed ${seconds} s: $(sed -E 's/^#([0-9]+)[[:space:]]+DONE +cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*exec\/s: ([0-9]+).*/\1 runs, cov \2, ft \3, corpus \4, \5 exec\/s/' <<<"$done_line")"
  else
    status=1
    echo "fuzz_$t: FAILED; the report from $dir/log:"
    { grep -E -m 1 -A 30 'ERROR: |broken promise|runtime error|deadly signal|out-of-memory|timeout' "$dir/log" ||
      tail -n 30 "$dir/log"; } | sed 's/^/  /'
    for reproducer in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
      [[ -e "$reproducer" ]] && echo "fuzz_$t: reproducer $reproducer (replay: build-fuzz/fuzz/fuzz_$t $reproducer)"
    done
  fi
done
exit "$status"
