#!/usr/bin/env bash
# Prints the sha256 of every driver tool's output on fixed takes, one line each, so that a change
# meant to leave the outputs alone can be shown to: run it before and after and diff the two.
#   scripts/output_digests.sh [BUILD_DIR] [TAKES_DIR]   (build, and a cache folder under it)
# The takes are made once with espeak-ng and sox (seeded noise) and kept in TAKES_DIR; the digests
# hold for one machine's espeak-ng and sox, so compare runs that used the same takes.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
takes=${2:-$build/output-digest-takes}
tools=$build/tools
mkdir -p "$takes"
cd "$takes"
if [[ ! -f mix.wav ]]; then
  text="The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore. Peter Piper picked a peck of pickled peppers. How much wood would a woodchuck chuck if a woodchuck could chuck wood."
  espeak-ng -v en-us -s 150 -w voice1.wav "$text"
  espeak-ng -v en-gb+f3 -s 140 -w voice2.wav "$text Sixty seconds of speech, said slowly, with pauses between the phrases."
  sox -R voice1.wav -r 48000 v48.wav
  sox -R -n -r 48000 -c 1 hum.wav synth 30 sine 60 vol 0.01
  sox -R -n -r 48000 -c 1 noise.wav synth 30 pinknoise vol 0.003
  sox -R v48.wav v48.wav v48.wav v48b.wav
  sox -R -m v48b.wav hum.wav noise.wav take.wav trim 0 28
  sox -R take.wav take.wav take.wav take_long.wav
  sox -R voice2.wav -r 44100 -c 2 take44s.wav
  sox -R voice2.wav -r 48000 ref.wav treble +6
  sox -R -n -r 48000 -c 2 bed.wav synth 28 pinknoise vol 0.05
  sox -R -n -r 48000 -c 2 bass.wav synth 28 sine 55 vol 0.2
  sox -R take.wav -c 2 take2.wav
  sox -R -m take2.wav bed.wav bass.wav mix.wav
  rm -f v48.wav v48b.wav hum.wav noise.wav bed.wav bass.wav take2.wav
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export TESK_DATA_DIR=$out/data
mkdir -p "$TESK_DATA_DIR"
run() {
  local name=$1
  shift
  "$@" >"$out/log" 2>&1
  local rc=$? file
  file=$(ls "$out"/out* 2>/dev/null | head -1)
  if [[ -n "$file" ]]; then
    printf '%-44s rc=%d %s\n' "$name" "$rc" "$(sha256sum "$file" | cut -c1-16)"
  else
    printf '%-44s rc=%d (no output)\n' "$name" "$rc"
  fi
  rm -f "$out"/out*
}
rack=$here/tests/fixtures/rack_all_on.txt
chain=$(grep -v '^#' "$here/tests/fixtures/chain_all_on.txt")
run "vora-prepare take_long" "$tools/vora-prepare" take_long.wav "$out/out1.wav" --threads 4
run "vora-prepare take amounts" "$tools/vora-prepare" take.wav "$out/out1.wav" --cleanup 0.7 --level 1.4 --deess 0.5 --demud 0.8 --debreath 0.3
run "vora-prepare take --again-level" "$tools/vora-prepare" take.wav "$out/first.wav" --again-level 0.5 --again-out "$out/out2.wav"
rm -f "$out/first.wav"
run "vora-prepare take44s" "$tools/vora-prepare" take44s.wav "$out/out1.wav"
run "rack-render all on --block 256" "$tools/rack-render" take.wav "$out/out1.wav" --settings "$rack" --block 256
run "rack-render all on --split 7 44.1 stereo" "$tools/rack-render" take44s.wav "$out/out1.wav" --settings "$rack" --split 7
run "rack-render ref mix" "$tools/rack-render" take.wav "$out/out1.wav" --settings "$rack" --reference mix.wav
run "master-file mix" "$tools/master-file" mix.wav "$out/out1.wav"
run "master-file mix --target 3 --bits 16" "$tools/master-file" mix.wav "$out/out1.wav" --target 3 --bits 16
# shellcheck disable=SC2086
run "chain-render all stages on" "$tools/chain-render" take.wav "$out/out1.wav" $chain
run "chain-render 0=1" "$tools/chain-render" take.wav "$out/out1.wav" 0=1
# shellcheck disable=SC2086
run "chain-render all on, switch @3 0=0 @6 0=1" "$tools/chain-render" take.wav "$out/out1.wav" $chain @3 0=0 @6 0=1
run "vora-learn --passes 1 --genre 1" "$tools/vora-learn" take_long.wav --passes 1 --genre 1 --out "$out/out1.wav"
run "vora-learn ref --genre 2" "$tools/vora-learn" take_long.wav --passes 2 --genre 2 --reference ref.wav --out "$out/out1.wav"
run "vora-learn --intent 0.5,-0.5,0.3" "$tools/vora-learn" take_long.wav --passes 1 --intent 0.5,-0.5,0.3 --out "$out/out1.wav"
