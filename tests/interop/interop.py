#!/usr/bin/python3
# Interoperability of `tagwell info` with independent tools: MP3 files encoded
# by lame (CBR, VBR with a Xing header, MPEG-2, MPEG-2.5, mono), tagged by
# mutagen (every encoding of ID3v2.3 and ID3v2.4, multiple values, ID3v1),
# eyeD3 and id3v2, plus zlib-compressed frames made here byte by byte. Each
# file's JSON record is compared with what the tool wrote and with ffprobe's
# play time. A missing tool skips its checks.
# Usage: interop.py PATH_TO_TAGWELL
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

TAGWELL = sys.argv[1]
passed = failed = skipped = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok   " + name)
    else:
        failed += 1
        print("FAIL " + name + (": " + detail if detail else ""))


def skip(name, why):
    global skipped
    skipped += 1
    print("skip " + name + ": " + why)


def have(tool):
    return shutil.which(tool) is not None


def info(path):
    out = subprocess.run([TAGWELL, "info", path], capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C"))
    if out.returncode != 0:
        raise RuntimeError("tagwell info failed: " + out.stderr)
    return json.loads(out.stdout)


def frames(record):
    """Frame ID -> list of value lists, in list order."""
    result = {}
    for f in (record["id3v2"] or {}).get("frames", []):
        result.setdefault(f["id"], []).append(f["values"])
    return result


def ffprobe_seconds(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=nw=1:nk=1", path], capture_output=True, text=True)
    return float(out.stdout.strip())


def make_wav(path, seconds, rate=44100, channels=2):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames_ = bytearray()
        for n in range(int(seconds * rate)):
            # A chord with some noise-like variation so VBR really varies.
            v = 0.3 * math.sin(2 * math.pi * 440 * n / rate) + 0.2 * math.sin(2 * math.pi * (660 + n % 500) * n / rate)
            s = int(v * 32767)
            frames_ += struct.pack("<h", s) * channels
        w.writeframes(bytes(frames_))


work = tempfile.mkdtemp(prefix="tagwell-interop-")
try:
    # ---- audio from lame --------------------------------------------------
    audio_cases = [
        # name, lame args, wav rate, channels, bitrate (None: VBR), rate, mode
        ("cbr-128-stereo", ["-b", "128", "-m", "s"], 44100, 2, 128, 44100, "s"),
        ("cbr-192-mono", ["-b", "192", "-m", "m"], 48000, 1, 192, 48000, "m"),
        ("mpeg2-64", ["-b", "64", "-m", "s", "--resample", "22.05"], 44100, 2, 64, 22050, "s"),
        ("mpeg25-32", ["-b", "32", "-m", "s", "--resample", "11.025"], 44100, 2, 32, 11025, "s"),
        ("vbr-v2", ["-V", "2", "-m", "s"], 44100, 2, None, 44100, "vbr s"),
        ("vbr-mpeg2", ["-V", "5", "-m", "m", "--resample", "24"], 48000, 1, None, 24000, "vbr m"),
    ]
    base_mp3 = None
    if not have("lame"):
        skip("lame audio", "lame is not installed")
    else:
        wavs = {}
        for name, args, wav_rate, channels, kbps, rate, mode in audio_cases:
            wav = os.path.join(work, "in-%d-%d.wav" % (wav_rate, channels))
            if wav not in wavs:
                make_wav(wav, 8, wav_rate, channels)
                wavs[wav] = True
            mp3 = os.path.join(work, name + ".mp3")
            subprocess.run(["lame", "--quiet", "--noreplaygain"] + args + [wav, mp3], check=True)
            if base_mp3 is None:
                base_mp3 = mp3
            rec = info(mp3)
            audio = rec["audio"]
            if audio is None:
                check(name + " audio", False, "no audio header found")
                continue
            check(name + " sample rate", audio["sample_rate"] == rate, str(audio))
            check(name + " mode", audio["mode"] == mode, str(audio))
            if kbps is not None:
                check(name + " bit rate", audio["bitrate"] == kbps, str(audio))
            else:
                # The Xing bit rate is the average: stream bytes over play time.
                size = os.path.getsize(mp3)
                average = size * 8 / audio["duration"] / 1000
                check(name + " xing bit rate", abs(audio["bitrate"] - average) / average < 0.02,
                      "%s vs %.1f" % (audio, average))
            if have("ffprobe"):
                probe = ffprobe_seconds(mp3)
                tolerance = 0.01 if kbps is not None else 0.02
                check(name + " duration %.3f s vs ffprobe %.3f s" % (audio["duration"], probe),
                      abs(audio["duration"] - probe) / probe < tolerance,
                      "%.4f vs ffprobe %.4f" % (audio["duration"], probe))
            else:
                skip(name + " duration", "ffprobe is not installed")

    if base_mp3 is None:
        # Without lame: one hand-made MPEG 1 Layer III frame stream.
        base_mp3 = os.path.join(work, "frames.mp3")
        with open(base_mp3, "wb") as f:
            f.write((b"\xff\xfb\x90\x44" + bytes(413)) * 100)

    def fresh(name):
        path = os.path.join(work, name + ".mp3")
        shutil.copyfile(base_mp3, path)
        return path

    # ---- mutagen: every encoding of both versions ---------------------------
    try:
        import mutagen.id3 as id3
    except ImportError:
        id3 = None
        skip("mutagen", "python3-mutagen is not installed")

    if id3 is not None:
        encodings = {3: [0, 1], 4: [0, 1, 2, 3]}
        for version, encs in encodings.items():
            for enc in encs:
                name = "mutagen-v2.%d-enc%d" % (version, enc)
                path = fresh(name)
                tags = id3.ID3()
                title = "Tïtle é" if enc == 0 else "Tïtle ☃ 中"
                tags.add(id3.TIT2(encoding=enc, text=[title]))
                tags.add(id3.TPE1(encoding=enc, text=["Artist A", "Artist B"]))
                tags.add(id3.TALB(encoding=enc, text=["Album"]))
                tags.add(id3.TCON(encoding=enc, text=["Rock"]))
                tags.add(id3.TRCK(encoding=enc, text=["3/12"]))
                tags.add(id3.TCOM(encoding=enc, text=["Compöser"]))
                tags.add(id3.TDRC(encoding=enc, text=["1999"]))  # saved as TYER in v2.3
                tags.add(id3.COMM(encoding=enc, lang="eng", desc="cdesc", text=["comment text"]))
                tags.add(id3.COMM(encoding=enc, lang="deu", desc="other", text=["zweiter"]))
                tags.add(id3.USLT(encoding=enc, lang="eng", desc="ldesc", text="line one\nline two"))
                tags.add(id3.TXXX(encoding=enc, desc="MyKey", text=["my value"]))
                tags.add(id3.WXXX(encoding=enc, desc="site", url="http://example.com/x?a=1"))
                tags.add(id3.WOAR(url="http://artist.example/"))
                tags.add(id3.WCOM(url="http://shop.example/"))
                if version == 3:
                    tags.update_to_v23()  # TDRC becomes TYER
                tags.save(path, v2_version=version, v23_sep="/", v1=2)
                rec = info(path)
                v2 = rec["id3v2"]
                check(name + " version", v2 is not None and v2["version"] == "v2.%d" % version, str(v2))
                if v2 is None:
                    continue
                got = frames(rec)
                with open(path, "rb") as f:
                    head = f.read(10)
                declared = ((head[6] * 128 + head[7]) * 128 + head[8]) * 128 + head[9] + 10
                check(name + " tag size", v2["size"] == declared, "%d vs %d" % (v2["size"], declared))
                # mutagen writes each UTF-16 value with its own byte-order mark: the
                # mark is the value's, not part of its text.
                artists = ["Artist A", "Artist B"] if version == 4 else ["Artist A/Artist B"]
                year_frame = ("TYER", ["1999"]) if version == 3 else ("TDRC", ["1999"])
                expected = {
                    "TIT2": [[title]],
                    "TPE1": [artists],
                    "TALB": [["Album"]],
                    "TCON": [["Rock"]],
                    "TRCK": [["3/12"]],
                    "TCOM": [["Compöser"]],
                    year_frame[0]: [year_frame[1]],
                    "COMM": [["eng", "cdesc", "comment text", "deu", "other", "zweiter"]],
                    "USLT": [["eng", "ldesc", "line one\nline two"]],
                    "TXXX": [["MyKey", "my value"]],
                    "WXXX": [["site", "http://example.com/x?a=1"]],
                    "WOAR": [["http://artist.example/"]],
                    "WCOM": [["http://shop.example/"]],
                }
                for fid, values in expected.items():
                    mine = got.get(fid)
                    if fid == "COMM" and mine and len(mine[0]) == 6:
                        # Both COMM frames are in one list; mutagen may store them in either order.
                        pairs = sorted([tuple(mine[0][0:3]), tuple(mine[0][3:6])])
                        want = sorted([tuple(values[0][0:3]), tuple(values[0][3:6])])
                        check(name + " COMM", pairs == want, "%s vs %s" % (mine, values))
                        continue
                    check(name + " " + fid, mine == values, "%s vs %s" % (mine, values))
                other = "TDRC" if version == 3 else "TYER"
                check(name + " no " + other, other not in got, str(got.get(other)))
                v1 = rec["id3v1"]
                check(name + " id3v1 title", v1 is not None and v1["version"] == "v1.1"
                      and v1["title"] == title.encode("latin-1", "replace").decode("latin-1"), str(v1))
                check(name + " id3v1 fields",
                      v1 is not None and v1["track"] == 3 and v1["genre"] == 17 and v1["genre_text"] == "Rock"
                      and v1["album"] == "Album" and v1["year"] == 1999,
                      str(v1))

        # Every text and URL frame of the catalogue valid in the version, in
        # every encoding the version has.
        catalogue = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                                 "catalogue.txt")
        listed = [line.split()[1:4] for line in open(catalogue, encoding="utf-8") if line.startswith("frame ")]
        fixed = {"TDEN": "2001-02-03", "TDOR": "2001-02-03", "TDRC": "2001-02-03", "TDRL": "2001-02-03",
                 "TDTG": "2001-02-03", "TYER": "2001", "TDAT": "0302", "TIME": "1234", "TORY": "1999",
                 "TSIZ": "12345", "TLEN": "12345", "TDLY": "100", "TBPM": "120", "TRCK": "3/9", "TPOS": "1/2"}
        paired = ("TIPL", "TMCL", "IPLS")
        for version, encs in encodings.items():
            for enc in encs:
                name = "mutagen-all-v2.%d-enc%d" % (version, enc)
                path = fresh(name)
                tags = id3.ID3()
                expected = {}
                for fid, kind, valid in listed:
                    if valid not in ("both", "v2.%d" % version) or kind not in ("Text", "Url", "MultiUrl"):
                        continue
                    cls = id3.Frames.get(fid)
                    if cls is None:
                        continue
                    if kind != "Text":
                        tags.add(cls(url="http://example.com/" + fid))
                        expected[fid] = [["http://example.com/" + fid]]
                    elif fid in paired:
                        tags.add(cls(encoding=enc, people=[["producer", "Bob"], ["mix", "Al"]]))
                        # ID3v2.3 keeps only a text frame's first value, except in IPLS.
                        expected[fid] = [["producer", "Bob", "mix", "Al"]] if version == 4 or fid == "IPLS" \
                            else [["producer"]]
                    else:
                        value = fixed.get(fid, "v " + fid + (" é" if enc == 0 else " ☃é"))
                        tags.add(cls(encoding=enc, text=[value]))
                        expected[fid] = [[value]]
                tags.save(path, v2_version=version, v1=0)
                got = frames(info(path))
                for fid, values in expected.items():
                    mine = got.get(fid)
                    check(name + " " + fid, mine == values, "%s vs %s" % (got.get(fid), values))
                check(name + " nothing else", set(got) == set(expected), str(set(got) ^ set(expected)))

        # ID3v1 only, through mutagen's v1 writer: v1.0 when there is no track.
        path = fresh("mutagen-v1only")
        tags = id3.ID3()
        tags.add(id3.TIT2(encoding=0, text=["Only v1"]))
        tags.add(id3.TPE1(encoding=0, text=["Someone"]))
        tags.add(id3.TDRC(encoding=0, text=["2003"]))
        tags.add(id3.TCON(encoding=0, text=["(32)"]))
        tags.save(path, v1=2)
        with open(path, "r+b") as f:  # drop the ID3v2 tag, keep the trailer
            data = f.read()
            size = ((data[6] * 128 + data[7]) * 128 + data[8]) * 128 + data[9] + 10
            f.seek(0)
            f.write(data[size:])
            f.truncate()
        rec = info(path)
        v1 = rec["id3v1"]
        check("mutagen v1.0 only", rec["id3v2"] is None and v1 is not None and v1["version"] == "v1.0"
              and v1["title"] == "Only v1" and v1["artist"] == "Someone" and v1["year"] == 2003
              and v1["track"] == 0 and v1["genre"] == 32 and v1["genre_text"] == "Classical", str(rec))

    # ---- compressed and repeated frames made here ----------------------------
    def syncsafe(n):
        return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

    def frame(fid, content, version, flags=b"\x00\x00"):
        size = syncsafe(len(content)) if version == 4 else struct.pack(">I", len(content))
        return fid.encode() + size + flags + content

    def tag(version, body):
        return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + body

    with open(base_mp3, "rb") as f:
        audio_bytes = f.read()
    long_text = ("compressed text " * 40).strip()
    for version in (3, 4):
        plain = b"\x00" + long_text.encode("latin-1")
        packed = zlib.compress(plain, 9)
        if version == 3:
            comp = frame("TIT2", struct.pack(">I", len(plain)) + packed, 3, b"\x00\x80")
            comm_plain = b"\x01eng\xff\xfe" + "d".encode("utf-16-le") + b"\x00\x00\xff\xfe" + "zipped ☃".encode("utf-16-le")
            comm = frame("COMM", struct.pack(">I", len(comm_plain)) + zlib.compress(comm_plain), 3, b"\x00\x80")
        else:
            comp = frame("TIT2", syncsafe(len(plain)) + packed, 4, b"\x00\x09")
            comm_plain = b"\x03eng" + "d".encode() + b"\x00" + "zipped ☃".encode()
            comm = frame("COMM", syncsafe(len(comm_plain)) + zlib.compress(comm_plain), 4, b"\x00\x09")
        body = comp + comm + frame("TPE1", b"\x00first", version) + frame("TPE1", b"\x00second", version) + bytes(64)
        path = os.path.join(work, "compressed-v2.%d.mp3" % version)
        with open(path, "wb") as f:
            f.write(tag(version, body) + audio_bytes)
        got = frames(info(path))
        check("compressed TIT2 v2.%d" % version, got.get("TIT2") == [[long_text]], str(got.get("TIT2")))
        check("compressed COMM v2.%d" % version, got.get("COMM") == [["eng", "d", "zipped ☃"]], str(got.get("COMM")))
        check("repeated TPE1 v2.%d" % version, got.get("TPE1") == [["first"], ["second"]], str(got.get("TPE1")))
        if id3 is not None:
            theirs = id3.ID3(path)
            check("mutagen agrees on compressed TIT2 v2.%d" % version, theirs["TIT2"].text == [long_text])

    # ---- eyeD3 ---------------------------------------------------------------
    if not have("eyeD3"):
        skip("eyeD3", "eyeD3 is not installed")
    else:
        for version in ("2.3", "2.4"):
            path = fresh("eyed3-v" + version)
            args = ["eyeD3", "--quiet", "--no-color", "--to-v" + version, "-a", "Eye Artist", "-t", "Eye Title ☃",
                    "-A", "Eye Album", "-n", "7", "-G", "Jazz", "--add-comment", "eye comment:edesc:eng",
                    "--user-text-frame", "EKEY:eye value", "--user-url-frame", "eurl:http://eye.example/",
                    "--text-frame", "TCOM:Eye Composer", path]
            run = subprocess.run(args, capture_output=True, text=True)
            if run.returncode != 0:
                check("eyeD3 v" + version + " writes", False, run.stderr.strip())
                continue
            rec = info(path)
            got = frames(rec)
            check("eyeD3 v%s version" % version, rec["id3v2"] is not None and rec["id3v2"]["version"] == "v" + version,
                  str(rec["id3v2"]))
            for fid, values in {"TPE1": [["Eye Artist"]], "TIT2": [["Eye Title ☃"]], "TALB": [["Eye Album"]],
                                "TRCK": [["07"]], "TCOM": [["Eye Composer"]],  # eyeD3 pads track numbers
                                "COMM": [["eng", "edesc", "eye comment"]], "TXXX": [["EKEY", "eye value"]],
                                "WXXX": [["eurl", "http://eye.example/"]]}.items():
                check("eyeD3 v%s %s" % (version, fid), got.get(fid) == values, "%s vs %s" % (got.get(fid), values))
            tcon = got.get("TCON")
            check("eyeD3 v%s TCON" % version, tcon is not None and tcon[0][0] in ("Jazz", "(8)", "8", "(8)Jazz"),
                  str(tcon))

    # ---- id3v2 (id3lib) ------------------------------------------------------
    if not have("id3v2"):
        skip("id3v2", "id3v2 is not installed")
    else:
        path = fresh("id3lib")
        subprocess.run(["id3v2", "-a", "Lib Artist", "-t", "Lib Title", "-A", "Lib Album", "-y", "2004",
                        "-T", "9/10", "-g", "17", "-c", "ldesc:lib comment:eng", "--TIT3", "Lib Sub", path],
                       check=True, capture_output=True)
        rec = info(path)
        got = frames(rec)
        check("id3v2 tool version", rec["id3v2"] is not None and rec["id3v2"]["version"] == "v2.3", str(rec["id3v2"]))
        for fid, values in {"TPE1": [["Lib Artist"]], "TIT2": [["Lib Title"]], "TALB": [["Lib Album"]],
                            "TYER": [["2004"]], "TRCK": [["9/10"]], "TIT3": [["Lib Sub"]],
                            "COMM": [["eng", "ldesc", "lib comment"]]}.items():
            check("id3v2 tool " + fid, got.get(fid) == values, "%s vs %s" % (got.get(fid), values))
        v1 = rec["id3v1"]
        check("id3v2 tool id3v1.1", v1 is not None and v1["version"] == "v1.1" and v1["title"] == "Lib Title"
              and v1["artist"] == "Lib Artist" and v1["album"] == "Lib Album" and v1["year"] == 2004
              and v1["track"] == 9 and v1["genre"] == 17 and v1["genre_text"] == "Rock", str(v1))
finally:
    shutil.rmtree(work, ignore_errors=True)

print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
sys.exit(1 if failed else 0)
