#!/usr/bin/env python3
"""Makes the try content's sounds: a short music track and a footstep,
synthesised here as 16-bit WAV and encoded to MP3 with lame (the format the
client's sound layer decodes), then written as C++ byte arrays.

Usage: MakeTrySounds.py LAME OUTPUT.inc
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))


def music():
    # A slow arpeggio over two chords, each note a sine with its octave,
    # softly attacked and let ring, so that the loop is heard as music.
    notes = [220.00, 277.18, 329.63, 440.00, 329.63, 277.18,
             196.00, 246.94, 293.66, 392.00, 293.66, 246.94]
    step = 0.5
    length = int(RATE * step * len(notes))
    out = [0.0] * length
    for i, f in enumerate(notes):
        start = int(RATE * step * i)
        for n in range(int(RATE * step * 2)):
            if start + n >= length:
                break
            t = n / RATE
            env = min(1.0, t / 0.02) * math.exp(-2.5 * t)
            out[start + n] += 0.25 * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t))
    return out


def footstep():
    # A thud: low-passed noise under a fast decay, with a low sine knock.
    rng = random.Random(11)
    out, low = [], 0.0
    for n in range(int(RATE * 0.18)):
        t = n / RATE
        low += 0.25 * (rng.uniform(-1, 1) - low)
        env = math.exp(-t / 0.035)
        out.append(0.8 * env * (0.7 * low + 0.5 * math.sin(2 * math.pi * 90 * t)))
    return out


def encode(lame, samples, folder, name):
    wav = os.path.join(folder, name + ".wav")
    mp3 = os.path.join(folder, name + ".mp3")
    write_wav(wav, samples)
    # No tag frame and no ID3 tag: the file is plain MPEG frames.
    subprocess.run([lame, "--quiet", "-t", "-m", "m", "-b", "64", "--resample", "22.05", wav, mp3], check=True)
    with open(mp3, "rb") as f:
        return f.read()


def array(name, data):
    lines = [f"const unsigned char {name}[{len(data)}] = {{"]
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    lame, output = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        track = encode(lame, music(), folder, "music")
        step = encode(lame, footstep(), folder, "footstep")
    text = "// Made by MakeTrySounds.py at build time.\n" + array("kTryMusicMp3", track) + array("kTryFootstepMp3", step)
    with open(output + ".tmp", "w") as f:
        f.write(text)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
