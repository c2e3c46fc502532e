#!/usr/bin/env bash
# The chain with every stage (the five spectral repairs and the plate, echo and ADT sends on)
# and the rack's typical vocal modules (gate, mic, compressor, de-esser, leveler, saturate,
# room Studio, limiter) playing live under a JACK dummy server at 48 kHz, period 256: prints
# the heap held after prepare, the worst and the mean callback time as a share of the period
# and the callback's allocations (must be 0). Compare the mean with the offline figures of
# bench_chain_bench (BM_ChainEveryStageWithIdleRack) plus bench_suite_rack (BM_WholeRackTypical).
#
#   bench/chain_live_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail

BUILD=${1:-build}
SECONDS_LIVE=${2:-30}
TOOL="$BUILD/tools/chain-live"
HERE=$(cd "$(dirname "$0")" && pwd)
[ -x "$TOOL" ] || { echo "chain-live not found in $BUILD/tools" >&2; exit 1; }
for t in jackd jack_lsp espeak-ng sox; do
  command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/chain-live-bench.XXXXXX)
SERVER="chain-live-bench-$$"
jackd -n "$SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACKD=$!
trap 'kill $JACKD 2>/dev/null; wait $JACKD 2>/dev/null; rm -rf "$WORK"' EXIT
export JACK_DEFAULT_SERVER="$SERVER" JACK_NO_START_SERVER=1
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

# A voice in a quiet room, looped to the run's length.
espeak-ng -s 140 -w "$WORK/speech.wav" "The chain runs live. Every stage plays its part in real time."
sox "$WORK/speech.wav" -r 48000 -c 2 -b 32 -e float "$WORK/dry.wav" pad 0.2 0.5 repeat 8
sox -n -r 48000 -c 2 -b 32 -e float "$WORK/room.wav" synth "$(soxi -D "$WORK/dry.wav")" pinknoise vol 0.003
sox -m "$WORK/dry.wav" "$WORK/room.wav" "$WORK/voice.wav" trim 0 "$SECONDS_LIVE"

"$TOOL" --input "$WORK/voice.wav" --seconds "$SECONDS_LIVE" --settings "$HERE/../tests/fixtures/chain_all_on.txt" \
  gate_on=1 mic_on=1 comp_on=1 de_on=1 lev_on=1 sat_on=1 room_on=1 room_type=2 lim_on=1
