#!/usr/bin/env python3
"""Runs LoadProbe with each class path and checks the load hook's messages.

Usage: load_probe.py JAVA LIBDIR CLASSES-ROOT BASES [JAVA-FLAG...]. CLASSES-ROOT
holds the class folders "full" (the natives' class), "nonatives" (the class
without its native methods), "noclass" (no such class) and "nofield" (the
natives without the soundPtr field, driven over the bases in BASES). Exits 1
on any mismatch.
"""
import subprocess
import sys

CLASS = "com/tarvik/sound/jni/Native"
CASES = [  # class folder, drive the natives, standard output, standard error
    ("full", True, "JNI_OnLoad|loaded|open=0|find=0|write=0|info=10|closed", ""),
    ("nonatives", False, "JNI_OnLoad|java.lang.NoSuchMethodError",
     f"RegisterNatives failed for '{CLASS}'registerNatives failed"),
    ("noclass", False, "JNI_OnLoad|java.lang.NoClassDefFoundError",
     f"Native registration unable to find class '{CLASS}'registerNatives failed"),
    # No field to keep the context in: open fails (0x201) and the rest finds none.
    ("nofield", True, "JNI_OnLoad|loaded|open=513|find=-1|write=259|info=null|closed", ""),
]


def main():
    java, libdir, root, bases, *flags = sys.argv[1:]
    failures = []
    for folder, drive, want_out, want_err in CASES:
        command = [java, *flags, f"-Djava.library.path={libdir}", "-cp", f"{root}/{folder}", "LoadProbe"]
        run = subprocess.run(command + ([bases] if drive else []), capture_output=True, text=True, timeout=120)
        got = (run.returncode, run.stdout, run.stderr)
        if got != (0, want_out, want_err):
            failures.append(f"{folder}: got {got!r}, want {(0, want_out, want_err)!r}")
    for f in failures:
        print("FAILED", f)
    if failures:
        sys.exit(1)
    print(f"{len(CASES)} loads behave as expected")


if __name__ == "__main__":
    main()
