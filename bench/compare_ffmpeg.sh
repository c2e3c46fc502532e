#!/usr/bin/env bash
# Prepares one deterministic three-minute vocal take with vora-prepare and with an ffmpeg
# filter chain doing the same job (highpass, afftdn, deesser, loudnorm to -18 LUFS / -2 dBTP),
# prints both runtimes (median of PAIRS pairs, on 1, 2, 4 and all cores), the re-preparation
# ratios (medians of one re-preparation a pair), the stage times and the peak memory, and a quality table measured by ffmpeg's
# ebur128 and sox.
#
#   [PAIRS=7] bench/compare_ffmpeg.sh [BUILD_DIR] [WORK_DIR]
#
# The take: espeak-ng sentences with one-second pauses, +10 dB at 7 kHz, sentences 10-14 at
# x0.35 and 22-26 at x1.8, pink room noise, 50/100/150 Hz hum and a short click in the
# middle of every pause; 48 kHz mono.
set -euo pipefail

BUILD=${1:-build}
WORK=${2:-$(mktemp -d /tmp/vora-compare.XXXXXX)}
TOOL="$BUILD/tools/vora-prepare"
RATE=48000
SENTENCES=29
GAP=1.0
mkdir -p "$WORK"
[ -x "$TOOL" ] || { echo "vora-prepare not found in $BUILD/tools" >&2; exit 1; }
for t in espeak-ng sox soxi ffmpeg awk; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done

lines=(
  "The morning light comes slowly over the quiet hills and the river valley below."
  "She sings a simple song about the sea, the sand and the long summer sky."
  "Every evening the little boat goes out beyond the harbour wall and waits."
  "Hold the long note softly, then let it fall away into the silence of the room."
  "Seven silver swans are swimming past the sleeping station in the snow."
  "We will walk together down the winding road until the first light of dawn."
)

# ---- the take -------------------------------------------------------------------------
# A WORK_DIR that already holds the take (from an earlier run) is reused.
segments="$WORK/segments.txt"   # kind start duration: voice / pause / click lines
if [ -s "$WORK/take.wav" ] && [ -s "$WORK/segments.txt" ] && [ -s "$WORK/voice.wav" ]; then
  LEN=$(soxi -D "$WORK/voice.wav")
else
  : > "$segments"
  list=()
  pos=0
  for ((i = 0; i < SENTENCES; i++)); do
    raw="$WORK/raw$i.wav"; seg="$WORK/seg$i.wav"
    espeak-ng -v en-us -s 140 -p $((30 + (i * 7) % 35)) -w "$raw" "${lines[$((i % 6))]}"
    gain=0.5
    if ((i >= 10 && i <= 14)); then gain=0.175; fi
    if ((i >= 22 && i <= 26)); then gain=0.9; fi
    sox -R "$raw" -r $RATE -b 32 -e floating-point "$seg" equalizer 7000 1q 10 vol $gain
    dur=$(soxi -D "$seg")
    section=normal
    if ((i >= 10 && i <= 14)); then section=quiet; fi
    if ((i >= 22 && i <= 26)); then section=loud; fi
    echo "voice $pos $dur $section" >> "$segments"
    echo "pause $(awk -v p="$pos" -v d="$dur" 'BEGIN{printf "%.4f", p + d + 0.08}') 0.30" >> "$segments"
    echo "click $(awk -v p="$pos" -v d="$dur" -v g="$GAP" 'BEGIN{printf "%.4f", p + d + g / 2}')" >> "$segments"
    pos=$(awk -v p="$pos" -v d="$dur" -v g="$GAP" 'BEGIN{printf "%.4f", p + d + g}')
    list+=("$seg")
  done
  # Each sentence followed by its pause.
  parts=()
  for ((i = 0; i < SENTENCES; i++)); do
    sox -R "${list[$i]}" "$WORK/pad$i.wav" pad 0 $GAP
    parts+=("$WORK/pad$i.wav")
  done
  sox -R "${parts[@]}" "$WORK/voice.wav"
  LEN=$(soxi -D "$WORK/voice.wav")

  # A 2500 Hz burst of about 1 ms in the middle of every pause (no commas: the expression
  # sits inside a filter graph). At peak 0.05 its 10 ms level lies some 20 dB under the
  # voiced level, as a mouth click does; a burst within 15 dB of the voice (peak 0.25 is
  # only 7 dB under it) counts as a loud non-voice event, which the preparation keeps.
  clicks=$(awk '$1 == "click" {printf "+0.05*exp(-(t-%s)*(t-%s)*9e6)*sin(2*PI*2500*t)", $2, $2}' "$segments")
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=color=pink:seed=7:amplitude=0.004:sample_rate=$RATE:duration=$LEN" \
    -f lavfi -i "aevalsrc=0.002*sin(2*PI*50*t)+0.0012*sin(2*PI*100*t)+0.0008*sin(2*PI*150*t):s=$RATE:d=$LEN" \
    -f lavfi -i "aevalsrc=0${clicks}:s=$RATE:d=$LEN" \
    -i "$WORK/voice.wav" \
    -filter_complex "[0][1][2][3]amix=inputs=4:normalize=0:duration=longest" -ac 1 -ar $RATE -c:a pcm_s24le "$WORK/take.wav"
fi

# ---- the two chains -------------------------------------------------------------------
# Whole processes (start to exit, read and write included), in pairs run one after the
# other so that both see the same load; the median of PAIRS pairs for every thread count.
# The re-preparations are timed inside vora-prepare (--again-target, --again-level), once
# a pair, and their medians are taken too.
PAIRS=${PAIRS:-7}
CORES=$(nproc)
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ffmpeg_chain() {
  ffmpeg -hide_banner -loglevel error -y -i "$WORK/take.wav" \
    -af "highpass=f=80,afftdn,deesser,loudnorm=I=-18:TP=-2" -ar $RATE -c:a pcm_s24le "$WORK/ffmpeg.wav"
}
: > "$WORK/table.txt"
for threads in 1 2 4 0; do
  : > "$WORK/ours-times.txt"; : > "$WORK/ffmpeg-times.txt"; : > "$WORK/target-times.txt"; : > "$WORK/level-times.txt"
  for ((p = 0; p < PAIRS; p++)); do
    t0=$(now)
    "$TOOL" "$WORK/take.wav" "$WORK/ours.wav" --bits 24 --threads $threads > "$WORK/ours-$threads.txt"
    t1=$(now)
    ffmpeg_chain
    t2=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f\n", b - a}' >> "$WORK/ours-times.txt"
    awk -v a="$t1" -v b="$t2" 'BEGIN{printf "%.4f\n", b - a}' >> "$WORK/ffmpeg-times.txt"
    "$TOOL" "$WORK/take.wav" --again-target -14 --threads $threads --bits 24 > "$WORK/again-target-$threads.txt"
    "$TOOL" "$WORK/take.wav" "$WORK/ours-again.wav" --again-level 0.5 --threads $threads --bits 24 > "$WORK/again-level-$threads.txt"
    awk '/^time +cached prepare/ {print $4}' "$WORK/again-target-$threads.txt" >> "$WORK/target-times.txt"
    awk '/^time +cached prepare/ {print $4}' "$WORK/again-level-$threads.txt" >> "$WORK/level-times.txt"
  done
  ours=$(median < "$WORK/ours-times.txt")
  ffm=$(median < "$WORK/ffmpeg-times.txt")
  target=$(median < "$WORK/target-times.txt")
  level=$(median < "$WORK/level-times.txt")
  peak=$(awk '/^memory/ {print $4}' "$WORK/ours-$threads.txt")
  used=$(awk '/^threads/ {print $2}' "$WORK/ours-$threads.txt")
  awk -v t="$used" -v o="$ours" -v f="$ffm" -v rt="$target" -v rl="$level" -v m="$peak" 'BEGIN {
    printf "%7s | %8.3f | %8.3f | %6.2fx | %7.3f | %6.2fx | %7.3f | %6.2fx | %7.1f\n", t, o, f, o / f, rt, rt / f, rl, rl / f, m }' >> "$WORK/table.txt"
done
echo "== runtimes (take $(printf '%.1f' "$LEN") s, $CORES cores, median of $PAIRS pairs; seconds)"
echo "threads | vora     | ffmpeg   | ratio   | target  | ratio   | level   | ratio   | peak MB"
cat "$WORK/table.txt"
echo "columns: whole-process vora-prepare (read, analyse, prepare, write) and one-pass ffmpeg chain;"
echo "re-preparation after a target change (-14 LUFS) and after a level change (0.5), in-process"
echo "(median of one a pair), each against the ffmpeg chain; vora-prepare's peak RSS."
echo
echo "== stage times on all cores (seconds)"
grep -E "^time" "$WORK/ours-0.txt"
grep -E "^time +cached" "$WORK/again-target-0.txt" | sed 's/cached prepare/re-prepare (target)/'
grep -E "^time +cached" "$WORK/again-level-0.txt" | sed 's/cached prepare/re-prepare (level)/'
echo

# ---- the quality table ----------------------------------------------------------------
rms_db() {  # file start duration [effects...]: RMS level in dB of the excerpt
  local f=$1 s=$2 d=$3; shift 3
  sox "$f" -n trim "$s" "$d" "$@" stats 2>&1 | awk '/^RMS lev dB/ {print $4}'
}
peak_db() {
  local f=$1 s=$2 d=$3
  sox "$f" -n trim "$s" "$d" stats 2>&1 | awk '/^Pk lev dB/ {print $4}'
}
power_mean() { awk '{ if ($1 != "-inf") { s += exp(log(10) * $1 / 10); n++ } } END { printf "%.2f", n ? 10 * log(s / n) / log(10) : -200 }'; }
loudness() {  # file [start duration [peak]]: integrated loudness, or the true peak
  local f=$1 key=${4:-}
  local src=(-i "$f")
  if [ $# -ge 3 ]; then
    sox "$f" "$WORK/excerpt.wav" trim "$2" "$3"
    src=(-i "$WORK/excerpt.wav")
  fi
  ffmpeg -hide_banner -nostats "${src[@]}" -af ebur128=peak=true -f null - 2>&1 |
    awk -v k="$key" '/^ +I:/ {i=$2} /^ +Peak:/ {p=$2} END {print (k == "peak" ? p : i)}'
}
section_span() {  # kind: start and total length of the section's sentences and pauses
  awk -v k="$1" '$1 == "voice" && $4 == k { if (!s) s = $2; e = $2 + $3 } END { printf "%s %s", s, e - s }' "$segments"
}

measure() {  # file label
  local f=$1 label=$2
  local I TP OS hum voice pause sib q l n clickp
  I=$(loudness "$f")
  TP=$(ffmpeg -hide_banner -nostats -i "$f" -af ebur128=peak=true -f null - 2>&1 | awk '/^ +Peak:/ {print $2}')
  OS=$(sox "$f" -n rate -v 384000 stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
  voice=$(awk '$1 == "voice" {print $2, $3}' "$segments" | while read -r s d; do rms_db "$f" "$s" "$d"; done | power_mean)
  pause=$(awk '$1 == "pause" {print $2, $3}' "$segments" | while read -r s d; do rms_db "$f" "$s" "$d"; done | power_mean)
  hum=$(awk '$1 == "pause" {print $2, $3}' "$segments" | while read -r s d; do rms_db "$f" "$s" "$d" sinc 40-170; done | power_mean)
  sib=$(awk '$1 == "voice" {print $2, $3}' "$segments" | while read -r s d; do rms_db "$f" "$s" "$d" sinc 5000-9000; done | power_mean)
  read -r qs ql <<< "$(section_span quiet)"; read -r ls ll <<< "$(section_span loud)"; read -r ns nl <<< "$(section_span normal)"
  q=$(loudness "$f" "$qs" "$ql"); l=$(loudness "$f" "$ls" "$ll"); n=$(loudness "$f" 0 "$qs")
  clickp=$(awk '$1 == "click" {print $2 - 0.005}' "$segments" | while read -r s; do peak_db "$f" "$s" 0.01; done | sort -g | tail -1)
  awk -v L="$label" -v I="$I" -v TP="$TP" -v OS="$OS" -v v="$voice" -v p="$pause" -v h="$hum" -v s="$sib" \
      -v q="$q" -v l="$l" -v n="$n" -v c="$clickp" 'BEGIN {
    printf "%-8s | %+6.2f | %6.2f | %6.2f | %7.1f | %6.1f | %7.1f | %+6.1f | %+6.1f | %7.1f\n",
           L, I + 18, -2 - TP, -2 - OS, h - v, v - p, s - v, q - n, l - n, c - v }'
}

echo
echo "== quality (target -18 LUFS, ceiling -2 dBTP; levels in dB)"
echo "file     | I-T    | TP mrg | 8x mrg | hum-vox | vox-pa | sib-vox | x0.35  | x1.8   | click-vox"
measure "$WORK/take.wav" source
measure "$WORK/ours.wav" ours
measure "$WORK/ffmpeg.wav" ffmpeg
echo
echo "columns: loudness error; true-peak margin under the ceiling (ebur128, and sox at 384 kHz);"
echo "hum band (40-170 Hz) in the pauses re the voice; voice over the pause floor; sibilant band"
echo "(5-9 kHz) re the voice; loudness of the x0.35 and x1.8 sections re the sentences before them;"
echo "loudest click peak re the voice RMS. Files in $WORK"
