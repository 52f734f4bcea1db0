# Makes the round-trip corpus in a folder: short tones encoded by lame and by
# ffmpeg, tagged by mutagen, eyeD3, id3v2, kid3-cli and ffmpeg, plus ID3 structures
# built here byte by byte (unsynchronisation, compression, extended headers, ...).
import math
import os
import shutil
import struct
import subprocess
import wave
import zlib

from mutagen import id3


def have(tool):
    return shutil.which(tool) is not None


# ---- byte builders ----------------------------------------------------------

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsynchronise(data):
    """An FF followed by 00 or by E0..FF gets a 00 after it; so does a final FF."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def utf16(text, order="le", bom=True):
    mark = {"le": b"\xff\xfe", "be": b"\xfe\xff"}[order] if bom else b""
    return mark + text.encode("utf-16-" + order)


def text_body(encoding, *values):
    """Content of a text frame: the encoding byte and NUL-separated values."""
    if encoding == 0:
        return b"\x00" + b"\x00".join(v.encode("latin-1") for v in values)
    if encoding == 1:
        return b"\x01" + b"\x00\x00".join(utf16(v) for v in values)
    if encoding == 2:
        return b"\x02" + b"\x00\x00".join(v.encode("utf-16-be") for v in values)
    return b"\x03" + b"\x00".join(v.encode("utf-8") for v in values)


def comm_body(lang, desc, text):
    return b"\x03" + lang.encode() + desc.encode() + b"\x00" + text.encode()


def frame(version, fid, content, flags=0, plain_size=False):
    """One frame; v2.4 sizes are syncsafe unless plain_size."""
    if version == 4 and not plain_size:
        size = syncsafe(len(content))
    else:
        size = struct.pack(">I", len(content))
    return fid.encode() + size + struct.pack(">H", flags) + content


def tag(version, body, flags=0, footer=False):
    header = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body))
    tail = b"3DI" + bytes([version, 0, flags]) + syncsafe(len(body)) if footer else b""
    return header + body + tail


def id3v1(title, artist, album, year, comment, track, genre):
    def field(text, n):
        return text.encode("latin-1")[:n].ljust(n, b"\x00")
    if track is None:
        tail = field(comment, 30)
    else:
        tail = field(comment, 28) + b"\x00" + bytes([track])
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + year.encode() + tail + bytes([genre])


def lyrics3v2(fields):
    """A Lyrics3 v2.00 block: LYRICSBEGIN, fields, 6-digit size, LYRICS200."""
    block = b"LYRICSBEGIN" + b"".join(fid + b"%05d" % len(data) + data for fid, data in fields)
    return block + b"%06d" % len(block) + b"LYRICS200"


# ---- the corpus -------------------------------------------------------------

class Corpus:
    """Files made under `root`; `makers` maps each relative path to what made it."""

    def __init__(self, root, work):
        self.root = root
        self.work = work
        self.makers = {}
        self.skipped = []      # (what, why)
        self.exact = []        # (relative path, frame ID): cell must equal mutagen's text
        self.audio = None      # bytes of the lame-encoded stream every tagger starts from
        os.makedirs(root, exist_ok=True)

    def path(self, rel):
        full = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def fresh(self, rel, maker):
        """A copy of the untagged lame audio at `rel`."""
        full = self.path(rel)
        with open(full, "wb") as f:
            f.write(self.audio)
        self.makers[rel] = maker
        return full

    def put(self, rel, data, maker="bytes"):
        with open(self.path(rel), "wb") as f:
            f.write(data)
        self.makers[rel] = maker

    def skip(self, what, why):
        self.skipped.append((what, why))

    def build(self):
        self.make_audio()
        self.by_mutagen()
        # A peer tool that is there but fails skips only its own files.
        for what, make in (("eyeD3 files", self.by_eyed3), ("id3v2 files", self.by_id3v2_tool),
                           ("kid3-cli files", self.by_kid3), ("ffmpeg files", self.by_ffmpeg)):
            known = set(self.makers)
            try:
                make()
            except (OSError, subprocess.SubprocessError) as e:
                for rel in set(self.makers) - known:
                    del self.makers[rel]
                    os.remove(os.path.join(self.root, rel))
                self.skip(what, "%s failed: %s" % (what.split()[0], e))
        self.by_bytes()
        self.names_and_folders()

    # -- audio --

    def make_audio(self):
        wav = os.path.join(self.work, "tone.wav")
        rate = 44100
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            samples = bytearray()
            for i in range(3 * rate):
                v = int(7000 * math.sin(2 * math.pi * 440 * i / rate) * (1 + 0.4 * math.sin(i / rate * 5)))
                samples += struct.pack("<hh", v, v // 2)
            w.writeframes(bytes(samples))
        mp3 = os.path.join(self.work, "tone.mp3")
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "128", wav, mp3], check=True)
        with open(mp3, "rb") as f:
            self.audio = f.read()
        self.wav = wav
        self.mp3 = mp3

    # -- mutagen --

    def mutagen_save(self, rel, frames, version, v1=0, padding=None, maker="mutagen"):
        path = self.fresh(rel, maker)
        tags = id3.ID3()
        for f in frames:
            tags.add(f)
        kwargs = {"v2_version": version, "v1": v1}
        if version == 3:
            tags.update_to_v23()  # TDRC becomes TYER, TDAT and TIME as far as the date goes
            kwargs["v23_sep"] = None  # multiple values NUL-separated, as in v2.4
        if padding is not None:
            kwargs["padding"] = lambda info: padding
        tags.save(path, **kwargs)

    def rich_frames(self, enc, version, label):
        """The frames every mutagen file carries, texts in encoding `enc`."""
        accent = "Caf\u00e9" if enc == 0 else "Caf\u00e9 \u4e2d \u00ff"
        frames = [
            id3.TIT2(encoding=enc, text=[f"{label} title {accent}"]),
            id3.TIT3(encoding=enc, text=["Subtitle ending in a space "]),
            id3.TPE1(encoding=enc, text=[f"{label} Artist A", f"{label} Artist B"]),
            id3.TCON(encoding=enc, text=["Rock", "Pop"]),
            id3.TALB(encoding=enc, text=[f"Album {accent}"]),
            id3.TRCK(encoding=enc, text=["3/12"]),
            id3.TPOS(encoding=enc, text=["1/2"]),
            id3.TCOP(encoding=enc, text=["2004 Label\nAll rights reserved"]),
            id3.TIT1(encoding=enc, text=["grouping line\r\nafter CR LF"]),
            id3.COMM(encoding=enc, lang="eng", desc="", text=[f"first comment {accent}"]),
            id3.COMM(encoding=enc, lang="eng", desc="second", text=[f"second comment text {label}"]),
            id3.COMM(encoding=enc, lang="deu", desc="crlf", text=["line one\r\nline two"]),
            id3.COMM(encoding=enc, lang="eng", desc="blank", text=["comment ending in a space "]),
            id3.TXXX(encoding=enc, desc="CATALOG", text=["KZR-0042"]),
            id3.TXXX(encoding=enc, desc="NOTE", text=["first line of the note\nsecond line of the note"]),
            id3.TXXX(encoding=enc, desc="MOOD", text=["calm"]),
            id3.WXXX(encoding=enc, desc="home", url="http://example.org/home"),
            id3.WOAR(url="http://example.org/artist-a"),
            id3.WOAR(url="http://example.org/artist-b"),
            id3.USLT(encoding=enc, lang="eng", desc="words", text="first verse\nsecond verse"),
            id3.APIC(encoding=enc, mime="image/png", type=3, desc="cover",
                     data=b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4),
            id3.PRIV(owner="org.example.private", data=b"\x00\x01\xff\xfe\xff\x00binary"),
            id3.UFID(owner="http://example.org/ufid", data=b"ufid-0001"),
            id3.POPM(email="rater@example.org", rating=196, count=7),
        ]
        return frames

    def by_mutagen(self):
        # (file, encoding, version, date texts, v1, padding)
        cases = [
            ("mutagen-v23-latin1.mp3", 0, 3, "2004-05-17T10:30", 0, None),
            ("mutagen-v23-utf16.mp3", 1, 3, "2004", 0, None),
            ("mutagen-v23-v1.mp3", 1, 3, "2004-05", 2, None),
            ("mutagen-v24-latin1.mp3", 0, 4, "2004", 0, None),
            ("mutagen-v24-utf16.mp3", 1, 4, "2004-05", 0, None),
            ("mutagen-v24-utf16be.mp3", 2, 4, "2004-05-17T10:30", 0, None),
            ("mutagen-v24-utf8.mp3", 3, 4, "2004-05-17T10:30", 0, None),
            ("mutagen-v24-nopadding.mp3", 3, 4, "2004-05-17", 1, 0),
        ]
        for name, enc, version, date, v1, padding in cases:
            frames = self.rich_frames(enc, version, name.split(".")[0]) + [id3.TDRC(encoding=enc, text=[date])]
            self.mutagen_save(name, frames, version, v1=v1, padding=padding)

    # -- eyeD3 --

    def by_eyed3(self):
        if not have("eyeD3"):
            self.skip("eyeD3 files", "eyeD3 is not installed")
            return
        lyrics = os.path.join(self.work, "eyed3-lyrics.txt")
        with open(lyrics, "w") as f:
            f.write("eye lyrics line\nsecond line")
        for version in ("2.3", "2.4"):
            rel = f"eyed3-v{version}.mp3"
            path = self.fresh(rel, "eyeD3")
            args = ["eyeD3", "--quiet", "--no-color", "--to-v" + version, "-a", "Eye Artist", "-t", "Eye Title \u2603",
                    "-A", "Eye Album", "-n", "7", "-N", "9", "-d", "1", "-D", "2", "-G", "Jazz",
                    "-Y", "2004", "--add-comment", "eye comment:edesc:eng",
                    "--add-comment", "other comment:odesc:eng",
                    "--user-text-frame", "EKEY:eye value", "--user-text-frame", "EOTHER:other value",
                    "--user-url-frame", "eurl:http://eye.example/", "--text-frame", "TCOM:Eye Composer",
                    "--add-lyrics", lyrics + ":lyr:eng", path]
            subprocess.run(args, capture_output=True, check=True)

    # -- id3v2 (the id3lib command-line tool) --

    def by_id3v2_tool(self):
        if not have("id3v2"):
            self.skip("id3v2 files", "id3v2 is not installed")
            return
        path = self.fresh("id3v2-tool.mp3", "id3v2")
        subprocess.run(["id3v2", "-a", "Lib Artist", "-t", "Lib Title", "-A", "Lib Album", "-y", "2004",
                        "-T", "9/10", "-g", "17", "-c", "ldesc:lib comment:eng", "--TIT3", "Lib Sub",
                        "--TCOP", "2004 Lib", "--WOAR", "http://lib.example/", path],
                       check=True, capture_output=True)

    # -- kid3-cli --

    def by_kid3(self):
        if not have("kid3-cli"):
            self.skip("kid3-cli files", "kid3-cli is not installed")
            return
        home = os.path.join(self.work, "kid3-home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), QT_QPA_PLATFORM="offscreen")
        # id3v2Version 0 = ID3v2.3 (id3lib), 1 = ID3v2.4 (TagLib); textEncoding 1 = UTF-16.
        for rel, version, encoding in (("kid3-v23.mp3", 0, 0), ("kid3-v24.mp3", 1, 1)):
            path = self.fresh(rel, "kid3-cli")
            commands = [f"config Tag.id3v2Version {version}", f"config Tag.textEncoding {encoding}",
                        "set title 'Kid Title'", "set artist 'Kid Artist'", "set album 'Kid Album'",
                        "set comment 'kid comment'", "set genre Rock", "set 'track number' '4/11'",
                        "set date 2004", "set composer 'Kid Composer'", "save"]
            args = ["kid3-cli"]
            for c in commands:
                args += ["-c", c]
            subprocess.run(args + [path], check=True, capture_output=True, env=env, timeout=120)

    # -- ffmpeg --

    def by_ffmpeg(self):
        if not have("ffmpeg"):
            self.skip("ffmpeg files", "ffmpeg is not installed")
            return
        meta = ["-metadata", "title=Lavf Title \u00e9", "-metadata", "artist=Lavf Artist", "-metadata",
                "album=Lavf Album", "-metadata", "date=2004", "-metadata", "track=5/9", "-metadata", "genre=Pop",
                "-metadata", "comment=lavf comment"]
        for rel, version, v1 in (("ffmpeg-v23-v1.mp3", "3", "1"), ("ffmpeg-v24.mp3", "4", "0")):
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", self.mp3, "-map_metadata", "-1", "-c", "copy",
                            "-id3v2_version", version, "-write_id3v1", v1] + meta + ["-y", self.path(rel)],
                           check=True)
            self.makers[rel] = "ffmpeg"
        # Audio encoded by ffmpeg's libmp3lame, with ffmpeg's own tag.
        rel = "ffmpeg-encoded.mp3"
        run = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", self.wav, "-c:a", "libmp3lame", "-b:a", "96k"]
                             + meta + ["-y", self.path(rel)], capture_output=True, text=True)
        if run.returncode != 0:
            if os.path.exists(self.path(rel)):
                os.remove(self.path(rel))
            self.skip(rel, "ffmpeg has no libmp3lame: " + run.stderr.strip()[-200:])
        else:
            self.makers[rel] = "ffmpeg libmp3lame"

    # -- structures built byte by byte --

    def by_bytes(self):
        a = self.audio
        v1 = id3v1("V1 Title", "V1 Artist", "V1 Album", "2004", "v1 comment", 5, 17)

        # v2.3, tag-level unsynchronisation over frames full of FF bytes: UTF-16
        # with the FF FE mark, and y-diaeresis (FF 00 in UTF-16LE, 00 FF in BE).
        frames = (frame(3, "TIT2", text_body(1, "\u00ffes \u00ff\u00ff unsync")) +
                  frame(3, "TPE1", b"\x01" + utf16("\u00ff big-endian \u00ff", "be")) +
                  frame(3, "TALB", text_body(0, "Album \u00ff\u00ff")) +
                  frame(3, "PRIV", b"owner\x00\xff\xe0\xff\x00\xff\xff"))
        body = unsynchronise(frames + bytes(32))
        self.put("bytes-v23-unsync.mp3", tag(3, body, flags=0x80) + a)

        # v2.4 with the tag's unsynchronisation flag: every frame unsynchronised and flagged.
        def unsync24(fid, content):
            return frame(4, fid, unsynchronise(content), flags=0x0002)
        frames = (unsync24("TIT2", text_body(1, "\u00ff v2.4 tag unsync \u00ff")) +
                  unsync24("TPE1", text_body(0, "Artist \u00ff\u00ff")) +
                  unsync24("COMM", b"\x01eng" + utf16("d\u00ff") + b"\x00\x00" + utf16("\u00ff comment")))
        self.put("bytes-v24-unsync-tag.mp3", tag(4, frames + bytes(32), flags=0x80) + a)

        # v2.4 with the unsynchronisation flag on single frames only, with and
        # without a data length indicator.
        plain = text_body(1, "\u00ff frame unsync \u00ff")
        frames = (frame(4, "TIT2", syncsafe(len(plain)) + unsynchronise(plain), flags=0x0003) +
                  frame(4, "TALB", unsynchronise(text_body(1, "\u00ff no length \u00ff")), flags=0x0002) +
                  frame(4, "TPE1", text_body(3, "plain frame")))
        self.put("bytes-v24-unsync-frame.mp3", tag(4, frames + bytes(32)) + a)

        # Compressed frames: v2.4 with a data length indicator, v2.4 without
        # one, and v2.3 (decompressed size in the frame header's extra 4 bytes).
        long_text = ("compressed text " * 30).strip()
        plain = text_body(3, long_text)
        comm_plain = comm_body("eng", "zip", "zipped comment \u2603")
        frames = (frame(4, "TIT2", syncsafe(len(plain)) + zlib.compress(plain), flags=0x0009) +
                  frame(4, "COMM", syncsafe(len(comm_plain)) + zlib.compress(comm_plain), flags=0x0009) +
                  frame(4, "TPE1", text_body(3, "Zip Artist")))
        self.put("bytes-v24-compressed-dli.mp3", tag(4, frames + bytes(64)) + a)
        frames = (frame(4, "TIT2", zlib.compress(plain), flags=0x0008) +
                  frame(4, "TPE1", text_body(3, "Zip Artist")))
        self.put("bytes-v24-compressed-nodli.mp3", tag(4, frames + bytes(64)) + a)
        plain3 = text_body(1, long_text)
        frames = (frame(3, "TIT2", struct.pack(">I", len(plain3)) + zlib.compress(plain3), flags=0x0080) +
                  frame(3, "TPE1", text_body(1, "Zip Artist")))
        self.put("bytes-v23-compressed.mp3", tag(3, frames + bytes(64)) + a)

        # v2.4 frame sizes written as plain 32-bit numbers (as some old writers
        # did), with frames larger than 127 bytes so the two readings differ.
        frames = (frame(4, "TIT2", text_body(3, "Plain sizes"), plain_size=True) +
                  frame(4, "TXXX", b"\x03LONG\x00" + b"x" * 300, plain_size=True) +
                  frame(4, "COMM", comm_body("eng", "", "c" * 200), plain_size=True) +
                  frame(4, "TPE1", text_body(3, "After the long frames"), plain_size=True))
        self.put("bytes-v24-plain-sizes.mp3", tag(4, frames + bytes(40)) + a)

        # Extended headers: v2.3 with a CRC, v2.4 with a CRC.
        frames = frame(3, "TIT2", text_body(0, "Extended v2.3")) + frame(3, "TPE1", text_body(0, "Ext Artist"))
        padding = 50
        ext = struct.pack(">IHII", 10, 0x8000, padding, zlib.crc32(frames))
        self.put("bytes-v23-extended-header.mp3", tag(3, ext + frames + bytes(padding), flags=0x40) + a)
        frames = frame(4, "TIT2", text_body(3, "Extended v2.4")) + frame(4, "TPE1", text_body(3, "Ext Artist"))
        padding = bytes(50)
        crc = zlib.crc32(frames + padding)
        crc35 = bytes([(crc >> 28) & 0x7F, (crc >> 21) & 0x7F, (crc >> 14) & 0x7F, (crc >> 7) & 0x7F, crc & 0x7F])
        ext = syncsafe(12) + b"\x01\x20\x05" + crc35
        self.put("bytes-v24-extended-header.mp3", tag(4, ext + frames + padding, flags=0x40) + a)

        # v2.4 with a footer (and so without padding).
        frames = frame(4, "TIT2", text_body(3, "Footer tag")) + frame(4, "TPE1", text_body(3, "Footer Artist"))
        self.put("bytes-v24-footer.mp3", tag(4, frames, flags=0x10, footer=True) + a)

        # ID3v1 alone; ID3v1 after a Lyrics3 v2.00 block, with and without an ID3v2 tag.
        self.put("bytes-v1-only.mp3", a + v1)
        lyrics = lyrics3v2([(b"IND", b"10"), (b"LYR", b"la la la\r\nsecond line"), (b"ETT", b"Lyrics Title")])
        self.put("bytes-lyrics3-v1.mp3", a + lyrics + v1)
        frames = frame(3, "TIT2", text_body(0, "Lyrics3 with v2.3")) + frame(3, "TPE1", text_body(0, "L Artist"))
        self.put("bytes-v23-lyrics3-v1.mp3", tag(3, frames + bytes(100)) + a + lyrics + v1)

        # UTF-16 values: a later value with its own mark in the other byte order;
        # a later value without a mark whose first bytes are FF FE (U+FFFE in the
        # first value's big-endian order).
        frames = (frame(4, "TPE1", b"\x01" + utf16("Mark LE") + b"\x00\x00" + utf16("Mark BE", "be")) +
                  frame(4, "TCON", b"\x01" + utf16("Rock", "be") + b"\x00\x00" + b"\xff\xfe" + "Pop".encode("utf-16-be")) +
                  frame(4, "TIT2", text_body(3, "Later marks")))
        self.put("bytes-utf16-later-bom.mp3", tag(4, frames + bytes(64)) + a)
        frames = (frame(3, "TPE1", b"\x01" + utf16("Mark LE") + b"\x00\x00" + utf16("Mark BE", "be")) +
                  frame(3, "TIT2", text_body(0, "Later marks v2.3")))
        self.put("bytes-v23-utf16-later-bom.mp3", tag(3, frames + bytes(64)) + a)

        # Texts holding U+FFFE (inside a first value, where every reader agrees on
        # it) and characters XML 1.0 forbids, plus a literal "_x0041_" that an
        # .xlsx must escape so it is not read back as "A".
        frames = (frame(4, "TIT2", b"\x01" + utf16("\ufffeA title with U+FFFE", "be")) +
                  frame(4, "TALB", b"\x02" + "\ufffe album".encode("utf-16-be")) +
                  frame(4, "TPE1", text_body(3, "ctl\x01one\x1fend")) +
                  frame(4, "TPE2", text_body(0, "low \x01 and \x1f")) +
                  frame(4, "TCOP", text_body(3, "literal _x0041_ and _x005F_")) +
                  frame(4, "TCOM", text_body(3, "tab\tand vt\x0b and ff\x0c")) +
                  frame(4, "TXXX", b"\x03ctl\x00x\x01y") +
                  frame(4, "COMM", comm_body("eng", "", "comment \x01 with \x1f")))
        self.put("bytes-xml-forbidden.mp3", tag(4, frames + bytes(64)) + a)
        for rel in ["bytes-xml-forbidden.mp3"]:
            for fid in ("TIT2", "TALB", "TPE1", "TPE2", "TCOP", "TCOM"):
                self.exact.append((rel, fid))
        frames = (frame(3, "TIT2", b"\x01" + utf16("\ufffe v2.3 title \x01", "be")) +
                  frame(3, "TALB", text_body(1, "v2.3 album \x1f")))
        self.put("bytes-v23-xml-forbidden.mp3", tag(3, frames + bytes(64)) + a)
        self.exact += [("bytes-v23-xml-forbidden.mp3", "TIT2"), ("bytes-v23-xml-forbidden.mp3", "TALB")]

        # A TDRC frame inside a v2.3 tag, beside TYER.
        frames = (frame(3, "TIT2", text_body(0, "TDRC in v2.3")) + frame(3, "TDRC", text_body(0, "2004-05-17")) +
                  frame(3, "TYER", text_body(0, "2004")))
        self.put("bytes-v23-tdrc.mp3", tag(3, frames + bytes(64)) + a)

    # -- names and folders --

    def names_and_folders(self):
        def simple(rel, title):
            self.mutagen_save(rel, [id3.TIT2(encoding=3, text=[title]), id3.TPE1(encoding=3, text=["Named"])], 4,
                              maker="mutagen (name)")
        simple("LOUD.MP3", "Upper-case name")
        simple("Bj\u00f6rk \u2013 J\u00f3ga \u2603.mp3", "Non-ASCII name")
        simple("sub/dir/deep.mp3", "In a subfolder")
        simple("sub/dir/to be renamed.mp3", "Renamed through the name cell")
