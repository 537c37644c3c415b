#!/usr/bin/env python3
"""The mutation campaign: how many plausible one-line faults the test suites
catch. Run by hand, not in CI (about an hour on 8 cores):

    python3 scripts/mutation-campaign.py [--jobs 8] [--timeout 600] [--only TEXT] [--keep]
    python3 scripts/mutation-campaign.py --check    # only: does every mutant's text stand once?

Every mutant of scripts/mutants.txt is applied in turn to a scratch copy of
the tree (the tracked files as they stand in the working tree, copied into
a temporary folder: the tree itself is never written, so an interruption
leaves nothing to restore), built incrementally, and the suites that should
see it are run with a time limit. A mutant is killed when a test fails (or
the time limit is hit: a hang is caught too), survives when they all pass,
and is stillborn when it does not build (those are left out of the score).
The report lists every survivor; the score is killed / (killed + survived).

The list file: blocks separated by blank lines, `#` lines are comments.

    suites FOLDER REGEX        the CTest regex of the suites for files under FOLDER
    FILE                       a mutant: the file,
    - ORIGINAL                 the text it holds (once, within one line),
    + MUTANT                   what it becomes,
    ? REGEX                    and, when given, the suites instead of its folder's
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse(path):
    suites, mutants = {}, []
    block = []
    lines = open(path, encoding="utf-8").read().split("\n") + [""]
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            continue
        if line.startswith("suites "):
            _, folder, regex = line.split(" ", 2)
            suites[folder.rstrip("/")] = regex
            continue
        if line.strip():
            block.append((number, line))
            continue
        if not block:
            continue
        start = block[0][0]
        m = {"line": start, "file": block[0][1].strip(), "suites": None}
        for _, l in block[1:]:
            key, text = l[:2], l[2:]
            if key == "- ":
                m["original"] = text
            elif key == "+ ":
                m["mutant"] = text
            elif key == "? ":
                m["suites"] = text
            else:
                sys.exit(f"{path}:{start}: a block holds FILE, '- ', '+ ' and '? ' lines")
        if "original" not in m or "mutant" not in m:
            sys.exit(f"{path}:{start}: a mutant needs its '- ' and '+ ' lines")
        mutants.append(m)
        block = []
    for m in mutants:
        if not m["suites"]:
            folders = [f for f in suites if m["file"].startswith(f + "/")]
            if not folders:
                sys.exit(f"{path}:{m['line']}: no suites for {m['file']}")
            m["suites"] = suites[max(folders, key=len)]
    return mutants


def run(cmd, cwd, timeout, log):
    """The command's status; None when it ran past timeout (it and every
    process it started are then killed: a hanging test is a caught mutant)."""
    with open(log, "a") as out:
        out.write("\n$ " + " ".join(cmd) + "\n")
        out.flush()
        p = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            return None
        except BaseException:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            raise


def stop(signum, frame):
    raise KeyboardInterrupt  # the scratch tree goes, and the build and tests running with it


def main():
    # A run in the background ignores SIGINT: SIGTERM stops it as cleanly.
    signal.signal(signal.SIGTERM, stop)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--list", default=os.path.join(ROOT, "scripts", "mutants.txt"))
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--timeout", type=int, default=600, help="seconds for one mutant's tests")
    ap.add_argument("--only", help="only the mutants whose file or text holds this")
    ap.add_argument("--keep", action="store_true", help="keep the scratch tree and its build")
    ap.add_argument("--check", action="store_true", help="only check that every mutant's text stands once")
    args = ap.parse_args()
    mutants = parse(args.list)
    if args.only:
        mutants = [m for m in mutants if args.only in m["file"] or args.only in m["original"]]
    if args.check:
        bad = 0
        for m in mutants:
            n = open(os.path.join(ROOT, m["file"]), encoding="utf-8").read().count(m["original"])
            if n != 1:
                bad += 1
                print(f"{args.list}:{m['line']}: {m['file']} holds {m['original']!r} {n} times")
        print(f"{len(mutants)} mutants, {bad} stale")
        return 1 if bad else 0

    scratch = tempfile.mkdtemp(prefix="tarvik-mutants-")
    src, build, log = os.path.join(scratch, "src"), os.path.join(scratch, "build"), os.path.join(scratch, "log")
    print(f"scratch tree and build: {scratch} (log: {log})", flush=True)
    try:
        files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
        for name in files.decode().split("\0"):
            if name and os.path.isfile(os.path.join(ROOT, name)):
                os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, name), os.path.join(src, name))
        # Data the setup script fetched (not tracked) is read where the tests expect it.
        for extra in ["sample/data", "tests/web/browser/node_modules"]:
            if os.path.exists(os.path.join(ROOT, extra)):
                os.makedirs(os.path.dirname(os.path.join(src, extra)), exist_ok=True)
                os.symlink(os.path.join(ROOT, extra), os.path.join(src, extra))

        # Every mutant's text must stand once in its file, within one line.
        for m in mutants:
            text = open(os.path.join(src, m["file"]), encoding="utf-8").read()
            m["count"] = text.count(m["original"])
        stale = [m for m in mutants if m["count"] != 1]
        for m in stale:
            print(f"  stale: {args.list}:{m['line']}: {m['file']} holds {m['original']!r} {m['count']} times")
        mutants = [m for m in mutants if m["count"] == 1]

        configure = ["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                     "-DTARVIK_JNI=OFF", "-DTARVIK_BENCH=OFF"]
        if run(configure, scratch, None, log) != 0 or run(["cmake", "--build", build, "-j", str(args.jobs)],
                                                          scratch, None, log) != 0:
            sys.exit(f"the unmutated tree does not build: {log}")
        every = "|".join(f"({r})" for r in sorted({m["suites"] for m in mutants}))
        ctest = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--timeout", str(args.timeout)]
        if run(ctest + ["-R", every], scratch, None, log) != 0:
            sys.exit(f"the suites fail without a mutant: {log}")

        results = []
        for i, m in enumerate(mutants, 1):
            path = os.path.join(src, m["file"])
            original = open(path, encoding="utf-8").read()
            at = original.index(m["original"])
            lineno = original.count("\n", 0, at) + 1
            started = time.time()
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original[:at] + m["mutant"] + original[at + len(m["original"]):])
                built = run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, 1800, log)
                if built != 0:
                    outcome = "stillborn"
                else:
                    code = run(ctest + ["-R", m["suites"]], scratch, args.timeout, log)
                    outcome = "survived" if code == 0 else "killed"
            finally:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original)
            results.append((m, lineno, outcome))
            print(f"[{i}/{len(mutants)}] {outcome:9} {m['file']}:{lineno}: {m['original'].strip()!r} -> "
                  f"{m['mutant'].strip()!r} ({time.time() - started:.0f} s)", flush=True)

        killed = sum(1 for r in results if r[2] == "killed")
        survived = [r for r in results if r[2] == "survived"]
        stillborn = sum(1 for r in results if r[2] == "stillborn")
        scored = killed + len(survived)
        print(f"\n{killed} killed, {len(survived)} survived, {stillborn} stillborn, {len(stale)} stale; "
              f"score {100.0 * killed / scored if scored else 0:.1f}% ({killed} of {scored})")
        for m, lineno, _ in survived:
            print(f"  survived: {m['file']}:{lineno}: {m['original'].strip()!r} -> {m['mutant'].strip()!r} "
                  f"(list line {m['line']})")
        return 0 if not survived else 1
    finally:
        if args.keep:
            print(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
