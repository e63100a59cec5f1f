#!/usr/bin/env bash
# Synthesises Larkwell's four sounds into resources/sound/ as AAC in m4a, mono:
#   bell.m4a     the alarm: three strokes of a small bell
#   tick.m4a     the ticking loop: a tick and a tock, two seconds, played over and over
#   knock.m4a    the notification before the end of work: two knocks on wood
#   Velunna.m4a  the rest music: a slow, calm piece of a little more than five minutes
# Everything is made here from sine waves and noise with sox, then encoded with ffmpeg's native
# AAC encoder (Debian packages sox and ffmpeg). The output is committed; the build never runs
# this. The melody's notes come from a fixed seed, so a rerun gives the same piece.
set -euo pipefail

out="$(cd "$(dirname "$0")/.." && pwd)/resources/sound"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"

rate=44100

# note NAME -> frequency in Hz (equal temperament, A4 = 440)
note() {
  awk -v n="$1" 'BEGIN {
    split("C C# D D# E F F# G G# A A# B", names, " ")
    name = substr(n, 1, length(n) - 1); octave = substr(n, length(n)) + 0
    for (i = 1; i <= 12; i++) if (names[i] == name) semis = i - 1
    printf "%.3f", 440 * 2 ^ ((octave - 4) + (semis - 9) / 12)
  }'
}

encode() { # wav, name, bitrate
  ffmpeg -loglevel error -y -i "$1" -ac 1 -c:a aac -b:a "$3" -movflags +faststart \
    -map_metadata -1 -metadata title="$4" -metadata artist="Larkwell contributors" \
    "$out/$2.m4a"
}

# --- bell: a struck bell is a few inharmonic partials, the higher ones dying sooner ---
strike() { # base frequency, length, output
  local f=$1 len=$2 target=$3 parts=()
  local i=0
  for spec in "1.0 1.0 1.0" "2.0 0.55 0.7" "2.76 0.35 0.45" "5.4 0.18 0.25" "8.93 0.08 0.15"; do
    set -- $spec
    local freq decay
    freq=$(awk -v f="$f" -v r="$1" 'BEGIN { printf "%.2f", f * r }')
    decay=$(awk -v l="$len" -v d="$3" 'BEGIN { printf "%.3f", l * d }')
    sox -n -r $rate -c 1 "p$i.wav" synth "$decay" sine "$freq" fade l 0.004 "$decay" "$decay" \
      vol "$2" pad 0 "$(awk -v l="$len" -v d="$decay" 'BEGIN { printf "%.3f", l - d }')"
    parts+=("p$i.wav")
    i=$((i + 1))
  done
  sox -m "${parts[@]}" "$target"
}
strike 1046.5 2.6 s1.wav
sox s1.wav s1_short.wav trim 0 0.8 fade 0 0.8 0.08
sox s1_short.wav s1_short.wav s1.wav bell_dry.wav
sox bell_dry.wav bell.wav reverb 35 50 60 gain -n -1.5 pad 0 0.6
encode bell.wav bell 64k "Bell"

# --- tick: a very short burst of filtered noise; the tock a little lower and softer ---
sox -n -r $rate -c 1 tick1.wav synth 0.014 whitenoise fade l 0.0005 0.014 0.013 \
  bandpass 3800 1.2q vol 0.9 pad 0 0.986
sox -n -r $rate -c 1 tick2.wav synth 0.014 whitenoise fade l 0.0005 0.014 0.013 \
  bandpass 2600 1.2q vol 0.7 pad 0 0.986
sox tick1.wav tick2.wav tick.wav gain -n -3
encode tick.wav tick 48k "Tick"

# --- knock: a low, damped thump with a touch of wood noise, twice ---
sox -n -r $rate -c 1 thump.wav synth 0.09 sine 190 fade l 0.002 0.09 0.085
sox -n -r $rate -c 1 wood.wav synth 0.03 brownnoise fade l 0.001 0.03 0.028 bandpass 700 1q \
  pad 0 0.06
sox -m -v 1.0 thump.wav -v 0.8 wood.wav knock1.wav
sox knock1.wav knock1_gap.wav pad 0 0.11
sox knock1_gap.wav knock1.wav knock.wav reverb 15 pad 0.02 0.3 gain -n -2
encode knock.wav knock 64k "Knock"

# --- Velunna: slow pads that fade into each other, with a sparse bell melody on top ---
rrate=32000
period=16       # a new chord every 16 seconds
chord_len=24    # each chord sounds 24 seconds: 8 seconds of overlap on each side
chords=(
  "D3 A3 C#4 E4 F#4" "B2 F#3 A3 C#4 D4" "G2 D3 F#3 A3 B3" "A2 E3 G3 B3 D4"
  "D3 A3 C#4 E4 F#4" "F#2 C#3 E3 A3 C#4" "G2 D3 F#3 B3 E4" "A2 E3 G3 B3 E4"
  "B2 F#3 A3 D4 E4" "G2 D3 F#3 A3 D4" "E3 B3 D4 F#4 G4" "A2 E3 A3 C#4 E4"
  "D3 A3 C#4 E4 F#4" "B2 F#3 A3 C#4 D4" "G2 D3 F#3 A3 B3" "A2 E3 G3 B3 D4"
  "D3 F#3 A3 C#4 E4" "G2 D3 F#3 B3 D4" "A2 D3 E3 A3 C#4" "D3 A3 D4 E4 F#4"
)
pad_voice() { # chord, output
  local args=() n=0
  for name in $1; do
    local f
    f=$(note "$name")
    args+=(sine "$f" triangle "$(awk -v f="$f" 'BEGIN { printf "%.3f", f / 2 }')")
    n=$((n + 2))
  done
  sox -r $rrate -c $n -n -c 1 "$2" synth $chord_len "${args[@]}" \
    tremolo 0.13 25 fade h 8 $chord_len 8 lowpass 1800
}
: > a.lst
: > b.lst
for i in "${!chords[@]}"; do
  pad_voice "${chords[$i]}" "c$i.wav"
  sox "c$i.wav" "cs$i.wav" pad 0 $((2 * period - chord_len))
  if ((i % 2 == 0)); then echo "cs$i.wav" >> a.lst; else echo "cs$i.wav" >> b.lst; fi
done
sox $(cat a.lst) pads_a.wav
sox $(cat b.lst) pads_b_body.wav
sox pads_b_body.wav pads_b.wav pad $period 0
sox -m pads_a.wav pads_b.wav pads.wav

# The melody: soft bell notes of the D major pentatonic scale, each in a slot of 3 to 7 seconds.
awk 'BEGIN {
  srand(20240517)
  split("D4 E4 F#4 A4 B4 D5 E5 F#5 A5", scale, " ")
  t = 6; pos = 4
  while (t < 318) {
    step = int(rand() * 5) - 2; pos += step
    if (pos < 1) pos = 2; if (pos > 9) pos = 8
    slot = 3 + int(rand() * 5)
    if (rand() < 0.2) printf "rest %d\n", slot; else printf "%s %d\n", scale[pos], slot
    t += slot
  }
}' > melody.txt
sox -n -r $rrate -c 1 m_intro.wav trim 0 6
parts=(m_intro.wav)
k=0
while read -r name slot; do
  if [ "$name" = rest ]; then
    sox -n -r $rrate -c 1 "m$k.wav" trim 0 "$slot"
  else
    f=$(note "$name")
    sox -r $rrate -c 2 -n -c 1 "m$k.wav" synth 3 sine "$f" \
      sine "$(awk -v f="$f" 'BEGIN { printf "%.3f", f * 2.01 }')" \
      fade l 0.01 3 2.9 vol 0.8 pad 0 $((slot - 3))
  fi
  parts+=("m$k.wav")
  k=$((k + 1))
done < melody.txt
sox "${parts[@]}" melody.wav

sox -m -v 0.9 pads.wav -v 0.45 melody.wav mix.wav
sox -V1 mix.wav velunna.wav reverb 60 50 90 trim 0 320 fade h 6 320 12 gain -n -3
encode velunna.wav Velunna 48k "Velunna"

for f in bell tick knock Velunna; do
  printf '%-8s %6.1f s %8d bytes\n' "$f" "$(soxi -D "$out/$f.m4a" 2>/dev/null ||
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/$f.m4a")" \
    "$(stat -c %s "$out/$f.m4a")"
done
