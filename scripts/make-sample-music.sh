#!/usr/bin/env bash
# Makes a small music folder of real MP3 files for trying tagwell: short tones
# encoded by lame (CBR, VBR with a Xing header, MPEG-2), tagged by mutagen with
# ID3v2.3 and ID3v2.4 tags in several encodings, ID3v1 trailers, two levels of
# subfolders and some non-ASCII names. Usage: make-sample-music.sh FOLDER
set -euo pipefail
out=${1:?usage: make-sample-music.sh FOLDER}
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One tone per call: seconds, frequency, sampling rate, WAV path.
tone() {
  /usr/bin/python3 - "$@" <<'PY'
import math, struct, sys, wave
seconds, freq, rate, path = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with wave.open(path, "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for i in range(int(seconds * rate)):
        v = int(8000 * math.sin(2 * math.pi * freq * i / rate) * (1 + 0.3 * math.sin(i / rate * 3)))
        frames += struct.pack("<hh", v, v)
    w.writeframes(bytes(frames))
PY
}

encode() {  # encode NAME SECONDS FREQ RATE LAME-OPTIONS...
  local name=$1 seconds=$2 freq=$3 rate=$4
  shift 4
  tone "$seconds" "$freq" "$rate" "$work/t.wav"
  mkdir -p "$(dirname "$out/$name")"
  lame --quiet "$@" "$work/t.wav" "$out/$name"
}

encode "Blue Hour/01 Dawn.mp3" 4 440 44100 -b 128
encode "Blue Hour/02 Noon.mp3" 5 523 44100 -b 192 -m j
encode "Blue Hour/03 Dusk.mp3" 3 392 44100 -V 4
encode "Blue Hour/Bonus/04 Encore.mp3" 3 330 44100 -b 160 -m s
encode "Čajovna/01 Zelený čaj.mp3" 4 494 44100 -b 128
encode "Čajovna/02 Ночь.mp3" 3 587 22050 -b 64
encode "Singles/mono talk.mp3" 3 262 22050 -b 32 -m m
encode "Singles/untagged.mp3" 2 698 44100 -b 128

/usr/bin/python3 - "$out" <<'PY'
import sys
from mutagen.id3 import (ID3, TIT2, TPE1, TALB, TRCK, TYER, TDRC, TCON, COMM, USLT, TXXX, WXXX,
                         WOAR, TPOS, TENC, Encoding)
from mutagen.id3 import ID3v1SaveOptions
root = sys.argv[1]

def tag(path, frames, version, v1=ID3v1SaveOptions.CREATE):
    t = ID3()
    for f in frames:
        t.add(f)
    t.save(f"{root}/{path}", v2_version=version, v1=v1)

album = "Blue Hour"
tag("Blue Hour/01 Dawn.mp3", [TIT2(encoding=1, text="Dawn"), TPE1(encoding=1, text="The Quiet Ones"),
    TALB(encoding=1, text=album), TRCK(encoding=0, text="1/4"), TYER(encoding=0, text="2008"),
    TCON(encoding=0, text="(17)"), COMM(encoding=1, lang="eng", desc="", text="first light")], 3)
tag("Blue Hour/02 Noon.mp3", [TIT2(encoding=3, text="Noon"), TPE1(encoding=3, text=["The Quiet Ones", "Guest"]),
    TALB(encoding=3, text=album), TRCK(encoding=3, text="2/4"), TDRC(encoding=3, text="2008-06-21"),
    TCON(encoding=3, text="Ambient"), TXXX(encoding=3, desc="MOOD", text="bright")], 4)
tag("Blue Hour/03 Dusk.mp3", [TIT2(encoding=2, text="Dusk"), TPE1(encoding=2, text="The Quiet Ones"),
    TALB(encoding=2, text=album), TRCK(encoding=2, text="3/4"), TDRC(encoding=2, text="2008"),
    USLT(encoding=2, lang="eng", desc="", text="evening falls\nslowly")], 4, ID3v1SaveOptions.REMOVE)
tag("Blue Hour/Bonus/04 Encore.mp3", [TIT2(encoding=1, text="Encore"), TALB(encoding=1, text=album),
    TRCK(encoding=0, text="4/4"), TPOS(encoding=0, text="1/1"), WOAR(url="https://example.org/quiet"),
    WXXX(encoding=0, desc="shop", url="https://example.org/shop")], 3)
tag("Čajovna/01 Zelený čaj.mp3", [TIT2(encoding=1, text="Zelený čaj"), TPE1(encoding=1, text="Čajovna"),
    TALB(encoding=1, text="Čajovna"), TRCK(encoding=0, text="1"), TYER(encoding=0, text="2009")], 3)
tag("Čajovna/02 Ночь.mp3", [TIT2(encoding=3, text="Ночь"), TPE1(encoding=3, text="Чайная"),
    TALB(encoding=3, text="Čajovna"), TRCK(encoding=3, text="2"), TENC(encoding=3, text="lame")], 4)
tag("Singles/mono talk.mp3", [TIT2(encoding=0, text="Mono talk"), TPE1(encoding=0, text="Voice")], 3,
    ID3v1SaveOptions.CREATE)
PY
echo "sample music in $out:"
find "$out" -name '*.mp3' | sort
