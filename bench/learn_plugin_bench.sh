#!/usr/bin/env bash
# The real plug-in learning a chain from a 90 s spoken take at 48 kHz, once pinned to one core
# and once on all the cores this shell may use: vora-learn --plugin prints the time from the
# capture's completion to the first stored slot (the first chain audible) and to ChainReady
# with five jobs, the peak resident memory, and the analysis of the same take. Each run shows
# the machine's load average before and after it (the figures mean little on a loaded
# machine), and the end the all-core ChainReady time as a share of the one-core time. Then, for
# each CLOSE time, a fresh run on all the cores closes the plug-in that many seconds into the
# build and prints how long its destructor waited for the fits that were running.
#
#   bench/learn_plugin_bench.sh [BUILD_DIR] [CORE] [CLOSE ...]
#
# Budgets, with at least 8 idle cores: first slot <= 20 s and ChainReady <= 60 s on all the
# cores; ChainReady on all the cores <= 0.40 x the one-core time; on one core no slower than
# the serial build; peak memory <= 800 MB; destructor <= 10 s.
set -euo pipefail

BUILD=${1:-build}
CORE=${2:-0}
shift $(( $# > 2 ? 2 : $# ))
CLOSES=("$@")
TOOL="$BUILD/tools/vora-learn"
[ -x "$TOOL" ] || { echo "vora-learn not found in $BUILD/tools" >&2; exit 1; }
for t in espeak-ng sox soxi taskset; do
  command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/learn-plugin-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# Six sentences at six pitches, each followed by 0.6 s of pause, repeated past 90 s, over a
# quiet pink background, cut to 90 s.
LINES=(
  "The morning light comes slowly over the quiet hills and the river."
  "She sings a simple song about the sea, the sand and the summer sky."
  "Every evening the little boat goes out beyond the harbour wall."
  "Hold the long note softly, then let it fall away into silence."
  "Seven silver swans are swimming past the sleeping station."
  "We will walk together down the winding road until the dawn."
)
PARTS=()
for i in "${!LINES[@]}"; do
  espeak-ng -v en-us -s 150 -p $((35 + (i * 7) % 30)) -w "$WORK/raw$i.wav" "${LINES[$i]}"
  sox -R "$WORK/raw$i.wav" -r 48000 -b 32 -e floating-point "$WORK/s$i.wav" vol 0.5 pad 0 0.6
  PARTS+=("$WORK/s$i.wav")
done
sox -R "${PARTS[@]}" "$WORK/round.wav"
sox -R "$WORK/round.wav" "$WORK/voice.wav" repeat 6 trim 0 90
sox -R "$WORK/voice.wav" "$WORK/noise.wav" synth pinknoise vol 0.001
sox -R -m -v 1 "$WORK/voice.wav" -v 1 "$WORK/noise.wav" -b 32 -e floating-point "$WORK/take.wav"
echo "take: $(soxi -D "$WORK/take.wav") s at $(soxi -r "$WORK/take.wav") Hz; $(nproc) cores"

ALL=$(taskset -pc $$ | sed 's/.*: //')
learn() {  # NAME CPUS
  echo "--- $1 (cpus $2), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$2" "$TOOL" --plugin "$WORK/take.wav" > "$WORK/$1.log"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -E "^(steps|capture complete|peak memory|analyzeTake|closing)" "$WORK/$1.log"
}
ready() { sed -n 's/^capture complete -> ChainReady: \([0-9.]*\) s$/\1/p' "$WORK/$1.log"; }

learn one-core "$CORE"
learn all-cores "$ALL"
echo "--- ChainReady on all the cores / on one core: $(awk -v a="$(ready all-cores)" -v o="$(ready one-core)" \
  'BEGIN { printf "%.2f", a / o }')"

for s in "${CLOSES[@]}"; do
  taskset -c "$ALL" "$TOOL" --plugin "$WORK/take.wav" --close-after-building "$s" | grep "^closed"
done
