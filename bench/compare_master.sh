#!/usr/bin/env bash
# Masters one real song with master-file and with ffmpeg's two-pass loudnorm for four targets
# and prints a quality and speed table: integrated loudness (libebur128), true peak at 4x
# (ffmpeg ebur128 peak=true, as printed, and libebur128 unrounded) and at 8x (sox rate -v
# 384000, stats), LRA and PLR before and after, wall time and peak RSS.
#
#   bench/compare_master.sh [BUILD_DIR] [WORK_DIR]
#
# The song: "Feelings" from the Debian package fretsonfire-songs-sectoid (installed when
# missing), its song.ogg and guitar.ogg mixed with sox -m and resampled to 48 kHz 24-bit; then
# the same song raised 10 dB into sox's limiter, a loud song that only needs turning down, on
# which ffmpeg's loudnorm stays linear (its cheapest path) at the quieter targets; then the loud
# song mixed to mono (its two channels at half each), which both sides master on one channel,
# ffmpeg again linear at the quieter targets.
set -euo pipefail

BUILD=${1:-build}
PAIRS=${PAIRS:-3}
WORK=${2:-$(mktemp -d /tmp/master-compare.XXXXXX)}
TOOL="$BUILD/tools/master-file"
SONGS=/usr/share/games/fretsonfire/data/songs/sectoid/Feelings
mkdir -p "$WORK"
[ -x "$TOOL" ] || { echo "master-file not found in $BUILD/tools" >&2; exit 1; }
for t in sox soxi ffmpeg awk cc /usr/bin/time; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }; done
if [ ! -f "$SONGS/song.ogg" ]; then
  apt-get install -y fretsonfire-songs-sectoid >/dev/null
fi

SONG="$WORK/feelings.wav"
[ -f "$SONG" ] || sox -m "$SONGS/song.ogg" "$SONGS/guitar.ogg" -r 48000 -b 24 "$SONG"
LOUD="$WORK/feelings-loud.wav"
[ -f "$LOUD" ] || sox "$SONG" -b 24 "$LOUD" gain -l 10
# The loud song mixed to one channel: mastered once, where ffmpeg's loudnorm too reads one channel.
MONO="$WORK/feelings-loud-mono.wav"
[ -f "$MONO" ] || sox "$LOUD" -b 24 "$MONO" remix 1v0.5,2v0.5

# libebur128's reading of a file: integrated loudness, LRA and the 4x true peak, unrounded.
PROBE="$WORK/ebur128_probe"
if [ ! -x "$PROBE" ]; then
  cat > "$WORK/ebur128_probe.c" <<'C'
#include <ebur128.h>
#include <math.h>
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  SF_INFO info = {0};
  SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
  if (!f) return 1;
  ebur128_state* st = ebur128_init((unsigned)info.channels, (unsigned long)info.samplerate,
                                   EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  float* buf = malloc(sizeof(float) * 65536 * (size_t)info.channels);
  sf_count_t n;
  while ((n = sf_readf_float(f, buf, 65536)) > 0) ebur128_add_frames_float(st, buf, (size_t)n);
  double i, lra, tp = 0.0, p;
  ebur128_loudness_global(st, &i);
  ebur128_loudness_range(st, &lra);
  for (int c = 0; c < info.channels; ++c) {
    ebur128_true_peak(st, (unsigned)c, &p);
    if (p > tp) tp = p;
  }
  printf("%.3f %.3f %.3f\n", i, lra, 20.0 * log10(tp));
  return 0;
}
C
  cc -O2 -o "$PROBE" "$WORK/ebur128_probe.c" -lebur128 -lsndfile -lm
fi

ffmpeg_peak() {  # the true peak ffmpeg's ebur128 prints in its summary
  ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 | awk '/^ +Peak:/ {print $2}' | tail -1
}
sox_peak8() { sox "$1" -n rate -v 384000 stats 2>&1 | awk '/^Pk lev dB/ {print $4}'; }
now() { date +%s.%N; }
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

compare() {  # compare SONG TAG: the table for one song
  local SONG=$1 TAG=$2
  SECONDS_LONG=$(soxi -D "$SONG")
  read -r IN_I IN_LRA IN_TP < <("$PROBE" "$SONG")
  printf 'song    %s: %.1f s, %.2f LUFS, %.2f dBTP, LRA %.2f LU, PLR %.2f dB\n' "$(basename "$SONG")" "$SECONDS_LONG" \
    "$IN_I" "$IN_TP" "$IN_LRA" "$(awk -v a="$IN_TP" -v b="$IN_I" 'BEGIN{print a-b}')"
  printf '\n%-13s %-7s %8s %8s %8s %8s %7s %7s %8s %8s %9s %8s\n' target who "I LUFS" "dI LU" "TP4 ff" "TP4 lib" "TP8" \
    "LRA" "PLR" "wall s" "x realtm" "RSS MB"

  for row in "0 -14 -1 Streaming" "2 -9 -1 Loud" "3 -7 -0.3 Club" "5 -11 -2 SpotifyLoud"; do
    read -r IDX I TP NAME <<<"$row"
    OURS="$WORK/ours_${TAG}_$NAME.wav"
    FF="$WORK/ffmpeg_${TAG}_$NAME.wav"
    WALLS="" FFWALLS="" RATIOS=""
    for ((pair = 0; pair < PAIRS; ++pair)); do
      rm -f "$OURS"
      T0=$(now)
      /usr/bin/time -v "$TOOL" "$SONG" "$OURS" --target "$IDX" --bits 24 >"$WORK/ours_${TAG}_$NAME.txt" 2>"$WORK/ours_${TAG}_$NAME.err"
      W=$(awk -v a="$T0" -v b="$(now)" 'BEGIN{print b-a}')
      T0=$(now)
      JSON=$(ffmpeg -hide_banner -nostats -i "$SONG" -af "loudnorm=I=$I:TP=$TP:LRA=11:print_format=json" -f null - 2>&1 |
        sed -n '/^{/,/^}/p')
      get() { echo "$JSON" | awk -F'"' -v k="$1" '$2==k {print $4}'; }
      ffmpeg -hide_banner -nostats -y -i "$SONG" -af "loudnorm=I=$I:TP=$TP:LRA=11:measured_I=$(get input_i):measured_TP=$(get input_tp):measured_LRA=$(get input_lra):measured_thresh=$(get input_thresh):offset=$(get target_offset):linear=true:print_format=json" \
        -ar 48000 -c:a pcm_s24le "$FF" 2>"$WORK/ffmpeg_${TAG}_$NAME.err"
      F=$(awk -v a="$T0" -v b="$(now)" 'BEGIN{print b-a}')
      WALLS="$WALLS $W" FFWALLS="$FFWALLS $F" RATIOS="$RATIOS $(awk -v a="$W" -v b="$F" 'BEGIN{print a/b}')"
    done
    FFMODE=$(awk -F'"' '$2=="normalization_type" {print $4}' "$WORK/ffmpeg_${TAG}_$NAME.err")
    # "time    T s: decode D, analyse A, targeting G, render R, measure M"
    read -r TOTAL DECODE ANALYSE TARGET RENDER MEASURE < <(awk '/^time / {gsub(/,/,""); print $2, $5, $7, $9, $11, $13}' \
      "$WORK/ours_${TAG}_$NAME.err")
    RSS=$(awk '/Maximum resident set size/ {print $6*1024/1e6}' "$WORK/ours_${TAG}_$NAME.err")
    WALL=$(echo "$WALLS" | median)
    FFWALL=$(echo "$FFWALLS" | median)
    RATIO=$(echo "$RATIOS" | median)

    for who in ours ffmpeg; do
      FILE=$([ "$who" = ours ] && echo "$OURS" || echo "$FF")
      W=$([ "$who" = ours ] && echo "$WALL" || echo "$FFWALL")
      R=$([ "$who" = ours ] && echo "$RSS" || echo "-")
      read -r OI OLRA OTP < <("$PROBE" "$FILE")
      printf '%-13s %-7s %8.2f %+8.2f %8s %8.3f %7s %7.2f %8.2f %8.1f %9.1f %8s\n' "$NAME" "$who" "$OI" \
        "$(awk -v a="$OI" -v b="$I" 'BEGIN{print a-b}')" "$(ffmpeg_peak "$FILE")" "$OTP" "$(sox_peak8 "$FILE")" "$OLRA" \
        "$(awk -v a="$OTP" -v b="$OI" 'BEGIN{print a-b}')" "$W" "$(awk -v s="$SECONDS_LONG" -v w="$W" 'BEGIN{print s/w}')" "$R"
    done
    printf '%-13s shares  decode %.2f s, analyse %.2f, targeting %.2f, render %.2f, measure %.2f; ffmpeg %s; ours/ffmpeg %.2f (median of %d pairs)\n' \
      "$NAME" "$DECODE" "$ANALYSE" "$TARGET" "$RENDER" "$MEASURE" "$FFMODE" "$RATIO" "$PAIRS"
  done
}

compare "$SONG" song
compare "$LOUD" loud
compare "$MONO" mono
printf '\nlimits: |dI| <= 0.1 LU; TP4 ff <= ceiling; TP8 <= ceiling; ours >= 40x real time and, where ffmpeg is linear, <= 1.0x ffmpeg\n'
printf '(the mono song <= 0.6x ffmpeg where ffmpeg is linear);\n'
printf 'RSS <= 3.5 x decoded song (%.1f MB) + 60 MB = %.1f MB\n' "$(awk -v s="$SECONDS_LONG" 'BEGIN{print s*48000*8/1e6}')" \
  "$(awk -v s="$SECONDS_LONG" 'BEGIN{print 3.5*s*48000*8/1e6+60}')"
