#!/usr/bin/env python3
"""Checks the WAV files the JVM write group made, with Python's own reader.

Usage: check_wavs.py FOLDER. FOLDER/wav/expect.txt lists "FILE BASE NUMBER";
each file must be a mono 16-bit PCM WAV at the base's sample rate whose
samples are exactly FOLDER/ref/BASE.NUMBER.pcm, with the header fields of a
plain 44-byte RIFF header. Prints every failure; exits 1 when any.
"""
import struct
import sys
import wave
from pathlib import Path


def main():
    folder = Path(sys.argv[1])
    rates, frames = {}, {}
    for line in (folder / "manifest.txt").read_text().splitlines():
        f = line.split(" ", 4)
        if f[0] == "base":
            rates[f[1]] = int(f[4])
        else:
            frames[(f[1], int(f[2]))] = int(f[3])

    failures = []
    expected = (folder / "wav" / "expect.txt").read_text().split("\n")
    listed = [line.split() for line in expected if line]
    for name, base, number in listed:
        path = folder / "wav" / name
        ref = (folder / "ref" / f"{base}.{number}.pcm").read_bytes()
        data_size = frames[(base, int(number))] * 640
        raw = path.read_bytes()

        def fail(what):
            failures.append(f"{name}: {what}")

        if len(ref) != data_size:
            fail(f"reference holds {len(ref)} bytes, not {data_size}")
        if len(raw) != 44 + data_size:
            fail(f"{len(raw)} bytes, want 44 + {data_size}")
            continue
        with wave.open(str(path), "rb") as w:
            params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype(), w.getnframes())
            want = (1, 2, rates[base], "NONE", data_size // 2)
            if params != want:
                fail(f"wave parameters {params}, want {want}")
            if w.readframes(w.getnframes()) != ref:
                fail("samples differ from the decoded recording")
        # The fields the reader above does not insist on, byte for byte.
        header = struct.unpack("<4sI4s4sIHHIIHH4sI", raw[:44])
        want = (b"RIFF", 36 + data_size, b"WAVE", b"fmt ", 16, 1, 1, rates[base], 2 * rates[base], 2, 16,
                b"data", data_size)
        if header != want:
            fail(f"header {header}, want {want}")

    for f in failures:
        print("FAILED", f)
    if failures:
        sys.exit(1)
    print(f"{len(listed)} WAV files match their recordings")


if __name__ == "__main__":
    main()
