#!/usr/bin/env python3
"""MP3 files made by Debian's lame from signals made by sox, with the PCM
that mpg123 decodes from them, for the decoder's tests.

Usage: MakeMp3Fixtures.py OUTPUT.inc WORKDIR FILES.inc

lame runs with -t, so that no Info frame leads the stream; mpg123 decodes
with --no-gapless to raw 16-bit PCM, so that every frame's samples are
there. The include holds each file and mpg123's samples, plus where a
cut of the stream leaves a first frame whose main data lies before it.

A second set of files does not end on a whole frame (an ID3v1 tag, zero
padding, a last frame cut short) or starts with the encoder's information
frame. Those are left in WORKDIR as NAME.mp3 with mpg123's samples as
NAME.pcm (a streamed sound is larger than an include should hold), and
FILES.inc lists them.
"""
import os
import subprocess
import sys

# name, sox signal (rate, channels, synth arguments), lame arguments
FIXTURES = [
    ("MonoSweep", (44100, 1, ["synth", "0.4", "sine", "100-12000"]), ["-m", "m", "--cbr", "-b", "64"]),
    ("StereoNoise", (44100, 2, ["synth", "0.3", "whitenoise", "vol", "0.5"]), ["-m", "s", "--cbr", "-b", "128"]),
    ("JointTones", (44100, 2, ["synth", "0.3", "sine", "440", "sine", "660"]), ["-m", "j", "--cbr", "-b", "128"]),
    ("ForcedMsClicks", (44100, 2, ["synth", "0.3", "square", "4", "square", "5", "vol", "0.9"]),
     ["-m", "f", "--cbr", "-b", "128"]),
    ("VbrClicks", (44100, 2, ["synth", "0.4", "square", "6", "pinknoise", "vol", "0.8"]), ["-V", "0", "-m", "j"]),
    ("VbrNoise", (44100, 2, ["synth", "0.3", "pinknoise", "vol", "0.7"]), ["-V", "5", "-m", "j"]),
    ("Crc", (44100, 2, ["synth", "0.2", "sine", "1000", "whitenoise", "vol", "0.5"]), ["-p", "--cbr", "-b", "160"]),
    ("Mpeg2Rate16", (44100, 2, ["synth", "0.4", "whitenoise", "vol", "0.5"]), ["--resample", "16", "-m", "j", "--cbr", "-b", "64"]),
    ("Mpeg2Rate22Mono", (44100, 1, ["synth", "0.4", "square", "5", "vol", "0.8"]), ["--resample", "22.05", "-m", "m", "--cbr", "-b", "48"]),
    ("Mpeg2Rate22Vbr", (44100, 2, ["synth", "0.4", "square", "7", "sine", "300-5000"]), ["--resample", "22.05", "-V", "2"]),
    ("Mpeg25Rate8", (44100, 1, ["synth", "0.5", "sine", "200-3500"]), ["--resample", "8", "-m", "m", "--cbr", "-b", "16"]),
    ("Mpeg25Rate11", (44100, 2, ["synth", "0.5", "pinknoise", "vol", "0.6"]), ["--resample", "11.025", "-m", "j", "--cbr", "-b", "32"]),
    ("Mpeg25Rate12", (44100, 2, ["synth", "0.5", "square", "6", "vol", "0.8"]), ["--resample", "12", "-m", "s", "-V", "4"]),
    ("Rate48", (48000, 2, ["synth", "0.2", "sine", "3000", "pinknoise", "vol", "0.6"]), ["-m", "j", "--cbr", "-b", "96"]),
    ("Rate32Mono", (32000, 1, ["synth", "0.3", "square", "9", "vol", "0.7"]), ["-m", "m", "--cbr", "-b", "56"]),
    ("Mpeg2Rate24", (24000, 2, ["synth", "0.3", "whitenoise", "vol", "0.4"]), ["-m", "j", "--cbr", "-b", "48"]),
    ("Silence", (44100, 1, ["synth", "0.1", "sine", "0", "vol", "0"]), ["-m", "m", "--cbr", "-b", "128"]),
]

BITRATES = {1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
            0: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
RATES = {(1, 0): [44100, 48000, 32000], (0, 0): [22050, 24000, 16000], (0, 1): [11025, 12000, 8000]}


def frames(data):
    """(offset, size, channels, main_data_begin, main data bytes, short blocks) of each frame."""
    out = []
    pos = 0
    while pos + 4 <= len(data):
        b = data[pos:pos + 4]
        assert b[0] == 0xFF and b[1] & 0xE0 == 0xE0, "lost sync at %d" % pos
        version = (b[1] >> 3) & 1
        mpeg25 = 0 if (b[1] >> 4) & 1 else 1
        crc = 0 if b[1] & 1 else 2
        bitrate = BITRATES[version][b[2] >> 4] * 1000
        rate = RATES[(version, mpeg25)][(b[2] >> 2) & 3]
        padding = (b[2] >> 1) & 1
        channels = 1 if b[3] >> 6 == 3 else 2
        size = bitrate * (144 if version else 72) // rate + padding
        side = (17 if channels == 1 else 32) if version else (9 if channels == 1 else 17)
        bits = int.from_bytes(data[pos + 4 + crc:pos + 4 + crc + side], "big")
        mdb = bits >> (side * 8 - (9 if version else 8))
        # window_switching_flag and block_type of each granule and channel
        offset = (9 + (5 if channels == 1 else 3) + 4 * channels) if version else (8 + (1 if channels == 1 else 2))
        short = 0
        for _ in range(2 if version else 1):
            for _ in range(channels):
                field = lambda at, n: (bits >> (side * 8 - at - n)) & ((1 << n) - 1)
                ws = field(offset + 12 + 9 + 8 + (4 if version else 9), 1)
                if ws and field(offset + 12 + 9 + 8 + (4 if version else 9) + 1, 2) == 2:
                    short += 1
                offset += 59 if version else 63
        out.append((pos, size, channels, mdb, size - 4 - crc - side, short))
        pos += size
    return out


# name, sox signal, lame arguments. Short has CRCs, so that a cut can fall
# inside one; Long is larger than the sound cache decodes whole, so it
# streams. lame writes its information frame unless told -t: "Info" for
# a constant bit rate, "Xing" for a variable one.
ENDING_BASES = {
    "Short": ((44100, 2, ["synth", "0.5", "sine", "330", "sine", "550", "vol", "0.8"]),
              ["-t", "-p", "-m", "j", "--cbr", "-b", "128"]),
    "Long": ((44100, 2, ["synth", "7", "sine", "200-3000", "pinknoise", "vol", "0.5"]),
             ["-t", "-m", "j", "--cbr", "-b", "320"]),
    "InfoCbr": ((44100, 2, ["synth", "0.4", "sine", "440", "sine", "660"]), ["-m", "j", "--cbr", "-b", "128"]),
    "InfoCrc": ((44100, 1, ["synth", "0.4", "sine", "300-4000"]), ["-p", "-m", "m", "--cbr", "-b", "64"]),
    "XingVbr": ((22050, 2, ["synth", "0.4", "square", "6", "pinknoise", "vol", "0.7"]), ["-V", "4", "-m", "j"]),
}


def id3v1(title):
    """A 128-byte ID3v1 tag: "TAG", title, artist, album (30 bytes each),
    year (4), comment (30), genre (255: none)."""
    fields = [title, b"Veltrane", b"Sounds", b"2005", b"Made for the decoder's tests"]
    sizes = [30, 30, 30, 4, 30]
    return b"TAG" + b"".join(f[:n].ljust(n, b"\0") for f, n in zip(fields, sizes)) + b"\xff"


def synced_title(data):
    """A title that holds a whole frame of the stream's own version and rate
    (32 kbit/s, single channel, no CRC: 104 bytes at 44100 Hz)."""
    header = bytes([0xFF, data[1] | 1, 0x10 | (data[2] & 0x0C), 0xC0])
    return header + bytes(26)


def last_frame(data):
    return frames(data)[-1]


# How each ending turns the base file's bytes into the fixture's.
ENDINGS = {
    "": lambda d: d,
    "Tag": lambda d: d + id3v1(b"Decoder endings"),
    "TagWithSync": lambda d: d + id3v1(synced_title(d)),
    "Zeros": lambda d: d + bytes(1000),
    "FarZeros": lambda d: d + bytes(5000),  # beyond the frame search's reach
    "CutInCrc": lambda d: d[:last_frame(d)[0] + 5],
    "CutInSideInfo": lambda d: d[:last_frame(d)[0] + 6 + 10],
    "CutInMainData": lambda d: d[:len(d) - 100],
}

ENDING_FILES = [
    ("Short", ["Tag", "TagWithSync", "Zeros", "FarZeros", "CutInCrc", "CutInSideInfo", "CutInMainData"]),
    ("Long", ["Tag", "Zeros", "CutInMainData"]),
    ("InfoCbr", [""]),
    ("InfoCrc", [""]),
    ("XingVbr", [""]),
]


def make_ending_files(work, files_inc):
    rows = []
    for base, endings in ENDING_FILES:
        (rate, channels, synth), lame = ENDING_BASES[base]
        wav = os.path.join(work, "End" + base + ".wav")
        mp3 = os.path.join(work, "End" + base + ".mp3")
        subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav] + synth,
                       check=True, stderr=subprocess.DEVNULL)
        subprocess.run(["lame", "--quiet"] + lame + [wav, mp3], check=True)
        data = open(mp3, "rb").read()
        info = frames(data)
        out_channels = info[-1][2]
        version, mpeg25 = (data[1] >> 3) & 1, 0 if (data[1] >> 4) & 1 else 1
        out_rate = RATES[(version, mpeg25)][(data[2] >> 2) & 3]
        for ending in endings:
            name = base + ending
            if ending == "CutInCrc":
                assert not data[1] & 1, "a cut in the CRC needs one"
            path = os.path.join(work, name)
            with open(path + ".mp3", "wb") as f:
                f.write(ENDINGS[ending](data))
            pcm = subprocess.run(["mpg123", "--no-gapless", "-q", "-s", path + ".mp3"],
                                 check=True, capture_output=True).stdout
            with open(path + ".pcm", "wb") as f:
                f.write(pcm)
            print("%s: %d frames, mpg123 gives %d bytes" % (name, len(info), len(pcm)))
            rows.append('    {"%s", %d, %d, %d},\n' % (name, out_channels, out_rate, len(pcm)))
    tmp = files_inc + ".tmp"
    with open(tmp, "w") as f:
        f.write("// Made by MakeMp3Fixtures.py: files beside it, with mpg123's samples.\n")
        f.write("static const Mp3FileFixture kMp3FileFixtures[] = {\n" + "".join(rows) + "};\n")
    os.replace(tmp, files_inc)


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 40):
        lines.append('    "' + "".join("\\%03o" % c for c in data[i:i + 40]) + '"')
    return "\n".join(lines) if lines else '    ""'


def main():
    output, work, files_inc = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    make_ending_files(work, files_inc)
    parts = ["// Made by MakeMp3Fixtures.py: lame's files and mpg123's samples.\n"]
    rows = []
    for name, (rate, channels, synth), lame in FIXTURES:
        wav = os.path.join(work, name + ".wav")
        mp3 = os.path.join(work, name + ".mp3")
        subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav] + synth,
                       check=True, stderr=subprocess.DEVNULL)
        subprocess.run(["lame", "--quiet", "-t"] + lame + [wav, mp3], check=True)
        pcm = subprocess.run(["mpg123", "--no-gapless", "-q", "-s", mp3], check=True, capture_output=True).stdout
        data = open(mp3, "rb").read()
        info = frames(data)
        out_channels = info[0][2]
        frame_samples = 1152 if (data[1] >> 3) & 1 else 576
        # A cut whose first frame refers to main data before it, and whose
        # next frame finds all of its main data in the first one's.
        cut = 0
        for i in range(1, len(info) - 3):
            if info[i][3] > 0 and all(info[j][3] <= sum(f[4] for f in info[i:j]) for j in range(i + 1, len(info))):
                cut = i
                break
        short = sum(f[5] for f in info)
        print("%s: %d bytes, %d frames, %d short-block granules, cut at frame %d" % (name, len(data), len(info), short, cut))
        parts.append("static const char kMp3%s[] =\n%s;\n" % (name, c_bytes(data)))
        parts.append("static const char kPcm%s[] =\n%s;\n" % (name, c_bytes(pcm)))
        version, mpeg25 = (data[1] >> 3) & 1, 0 if (data[1] >> 4) & 1 else 1
        out_rate = RATES[(version, mpeg25)][(data[2] >> 2) & 3]
        rows.append('    {"%s", kMp3%s, sizeof(kMp3%s) - 1, kPcm%s, sizeof(kPcm%s) - 1, %d, %d, %d, %d, %d, %d},\n'
                    % (name, name, name, name, name, out_channels, out_rate, frame_samples, len(info), cut,
                       info[cut][0] if cut else 0))
    parts.append("static const Mp3Fixture kMp3Fixtures[] = {\n" + "".join(rows) + "};\n")
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write("".join(parts))
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
