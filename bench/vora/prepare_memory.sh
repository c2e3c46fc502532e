#!/usr/bin/env bash
# Peak memory of vora-prepare (whole process: read, analyse, prepare, write) on a
# 20-minute stereo and a 3-minute mono take at 48 kHz, each also as float copies of the
# take above the program's own memory (a 2-second take's peak). Target: at most 2.3 copies.
#
#   bench/vora/prepare_memory.sh [BUILD_DIR] [WORK_DIR]
#
# The takes: espeak-ng sentences with one-second pauses, repeated, over pink room noise
# and 50/100 Hz hum; the stereo take's right channel is the voice 0.4 ms later and 2 dB
# down over a noise of its own, so the preparation keeps both channels.
set -euo pipefail

BUILD=${1:-build}
WORK=${2:-$(mktemp -d /tmp/vora-memory.XXXXXX)}
TOOL="$BUILD/tools/vora-prepare"
mkdir -p "$WORK"
[ -x "$TOOL" ] || { echo "vora-prepare not found in $BUILD/tools" >&2; exit 1; }
for t in espeak-ng sox ffmpeg awk /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done

lines=(
  "The morning light comes slowly over the quiet hills and the river valley below."
  "She sings a simple song about the sea, the sand and the long summer sky."
  "Every evening the little boat goes out beyond the harbour wall and waits."
  "Hold the long note softly, then let it fall away into the silence of the room."
  "Seven silver swans are swimming past the sleeping station in the snow."
  "We will walk together down the winding road until the first light of dawn."
)

# ---- the takes (a WORK_DIR that holds them already is reused) ---------------------------
if [ ! -s "$WORK/voice20.wav" ]; then
  parts=()
  for i in 0 1 2 3 4 5; do
    espeak-ng -v en-us -s 140 -p $((30 + i * 7)) -w "$WORK/raw$i.wav" "${lines[$i]}"
    sox -R "$WORK/raw$i.wav" -r 48000 -b 32 -e floating-point "$WORK/pad$i.wav" vol 0.5 pad 0 1.0
    parts+=("$WORK/pad$i.wav")
  done
  sox -R "${parts[@]}" "$WORK/six.wav"
  sox -R "$WORK/six.wav" "$WORK/voice20.wav" repeat 40 trim 0 1200
fi
mono_take() {  # seconds file
  [ -s "$2" ] && return
  ffmpeg -hide_banner -loglevel error -y -i "$WORK/voice20.wav" \
    -f lavfi -i "anoisesrc=color=pink:seed=7:amplitude=0.004:sample_rate=48000:duration=$1" \
    -f lavfi -i "aevalsrc=0.002*sin(2*PI*50*t)+0.0012*sin(2*PI*100*t):s=48000:d=$1" \
    -filter_complex "[0]atrim=0:$1[v];[v][1][2]amix=inputs=3:normalize=0:duration=shortest" \
    -ac 1 -ar 48000 -c:a pcm_s24le "$2"
}
mono_take 2 "$WORK/take2s.wav"
mono_take 180 "$WORK/take3m.wav"
if [ ! -s "$WORK/take20s.wav" ]; then
  ffmpeg -hide_banner -loglevel error -y -i "$WORK/voice20.wav" \
    -f lavfi -i "anoisesrc=color=pink:seed=7:amplitude=0.004:sample_rate=48000:duration=1200" \
    -f lavfi -i "anoisesrc=color=pink:seed=8:amplitude=0.004:sample_rate=48000:duration=1200" \
    -f lavfi -i "aevalsrc=0.002*sin(2*PI*50*t)+0.0012*sin(2*PI*100*t):s=48000:d=1200" \
    -filter_complex "[0]asplit=2[v1][v2];[v2]adelay=0.4|0.4,volume=0.8[v2d];[3]asplit=2[h1][h2];[v1][1][h1]amix=inputs=3:normalize=0:duration=first[L];[v2d][2][h2]amix=inputs=3:normalize=0:duration=first[R];[L][R]join=inputs=2:channel_layout=stereo" \
    -ar 48000 -c:a pcm_s24le "$WORK/take20s.wav"
fi

# ---- the peaks --------------------------------------------------------------------------
peak_mb() {  # take: the whole process's peak resident size, MB (MiB, as all figures here)
  /usr/bin/time -f "%M" -o "$WORK/time.txt" "$TOOL" "$1" "$WORK/out.wav" --bits 24 > "$WORK/report.txt"
  awk '{printf "%.1f", $1 / 1024}' "$WORK/time.txt"
}
own=$(peak_mb "$WORK/take2s.wav")
echo "== vora-prepare peak memory (whole process; the program itself, on a 2 s take: $own MB)"
echo "take                  | peak MB | take as floats MB | copies in all | above the program's own"
row() {  # label take seconds channels
  local peak; peak=$(peak_mb "$2")
  awk -v l="$1" -v p="$peak" -v o="$own" -v s="$3" -v c="$4" 'BEGIN {
    f = s * 48000 * c * 4 / 1048576; printf "%-21s | %7.1f | %17.1f | %13.2f | %.2f\n", l, p, f, p / f, (p - o) / f }'
}
row "20 min stereo 48 kHz" "$WORK/take20s.wav" 1200 2
row "3 min mono 48 kHz" "$WORK/take3m.wav" 180 1
echo "target: at most 2.3 copies (1.0 GiB for the 20-minute stereo take). Files in $WORK"
