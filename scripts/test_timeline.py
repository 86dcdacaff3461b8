"""Runs CTest in a build folder and says where the test phase's time went.

    python3 scripts/test_timeline.py BUILD_DIR OUT_DIR [ctest arguments...]

Every line CTest prints is kept with the second it came (OUT_DIR/ctest.log),
the machine's load average every ten seconds (OUT_DIR/load.txt), and every
machine lock the tests took (OUT_DIR/locks.txt, written by the test
processes through VT_TEST_LOCK_LOG). The summary (OUT_DIR/summary.txt, also
printed) gives the phase's length, the slowest tests with their start and
end, how many tests ran at once over the phase, and per lock and per test
the time spent waiting for it and holding it.
"""
import collections
import os
import re
import subprocess
import sys
import threading
import time

START = re.compile(r"^\s*Start\s+(\d+): (\S+)")
END = re.compile(r"^\s*\d+/\d+ Test\s+#(\d+): (\S+) \.*\**\s*(\S.*?)\s+([\d.]+) sec")


def sample_load(path, stop):
    with open(path, "w") as out:
        while not stop.wait(10 if out.tell() else 0):
            with open("/proc/loadavg") as load:
                out.write("%.0f %s\n" % (time.time(), load.read().split()[0]))
            out.flush()


def run(build, out_dir, arguments):
    os.makedirs(out_dir, exist_ok=True)
    locks = os.path.join(out_dir, "locks.txt")
    if os.path.exists(locks):
        os.remove(locks)
    env = dict(os.environ, VT_TEST_LOCK_LOG="Z:" + os.path.abspath(locks))
    stop = threading.Event()
    sampler = threading.Thread(target=sample_load, args=(os.path.join(out_dir, "load.txt"), stop))
    sampler.start()
    begin = time.time()
    with open(os.path.join(out_dir, "ctest.log"), "w") as log:
        child = subprocess.Popen(["ctest"] + arguments, cwd=build, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace")
        for line in child.stdout:
            log.write("%.2f %s" % (time.time() - begin, line))
            log.flush()
        rc = child.wait()
    stop.set()
    sampler.join()
    return rc


def summarize(out_dir):
    starts, ends, verdicts = {}, {}, {}
    with open(os.path.join(out_dir, "ctest.log")) as log:
        for line in log:
            stamp, _, text = line.partition(" ")
            if m := START.match(text):
                starts[m.group(2)] = float(stamp)
            elif m := END.match(text):
                ends[m.group(2)] = float(stamp)
                verdicts[m.group(2)] = (m.group(3), float(m.group(4)))
    lines = []
    if not ends:
        return "No test ended."
    phase = max(ends.values())
    lines.append("Phase: %.0f s, %d tests, %.0f s summed" % (
        phase, len(ends), sum(v[1] for v in verdicts.values())))
    loads = []
    if os.path.exists(os.path.join(out_dir, "load.txt")):
        loads = [float(l.split()[1]) for l in open(os.path.join(out_dir, "load.txt")) if l.strip()]
    if loads:
        lines.append("Load average: %.1f to %.1f, mean %.1f" % (min(loads), max(loads), sum(loads) / len(loads)))
    failed = [name for name, (verdict, _) in verdicts.items() if verdict != "Passed"]
    if failed:
        lines.append("Not passed: " + ", ".join(failed))

    # How many ran at once, in tenths of the phase.
    tenth = phase / 10
    busy = []
    for k in range(10):
        a, b = k * tenth, (k + 1) * tenth
        overlap = sum(max(0.0, min(b, ends[n]) - max(a, starts.get(n, 0.0))) for n in ends)
        busy.append(overlap / tenth)
    lines.append("Tests running at once, each tenth of the phase: " + " ".join("%.1f" % b for b in busy))

    lines.append("")
    lines.append("Slowest tests (start, end, seconds):")
    for name in sorted(verdicts, key=lambda n: -verdicts[n][1])[:20]:
        lines.append("  %-28s %6.0f %6.0f %7.1f" % (name, starts.get(name, 0), ends[name], verdicts[name][1]))
    lines.append("Last to end:")
    for name in sorted(ends, key=lambda n: -ends[n])[:8]:
        lines.append("  %-28s %6.0f %6.0f %7.1f" % (name, starts.get(name, 0), ends[name], verdicts[name][1]))

    locks_path = os.path.join(out_dir, "locks.txt")
    if os.path.exists(locks_path):
        by_lock = collections.defaultdict(lambda: [0, 0, 0])
        by_ctest = collections.defaultdict(lambda: [0, 0, 0])
        by_test = collections.defaultdict(lambda: [0, 0, 0])
        for line in open(locks_path, errors="replace"):
            parts = line.split()
            if len(parts) != 5:
                continue
            lock, ctest_name, test, waited, held = parts[0], parts[1], parts[2], int(parts[3]), int(parts[4])
            for table, key in ((by_lock, lock), (by_ctest, (lock, ctest_name)), (by_test, (lock, test))):
                table[key][0] += 1
                table[key][1] += waited
                table[key][2] += held
        lines.append("")
        lines.append("Locks (taken, waited s, held s):")
        for lock, (n, w, h) in sorted(by_lock.items(), key=lambda i: -i[1][1]):
            lines.append("  %-24s %5d %8.1f %8.1f" % (lock, n, w / 1000, h / 1000))
        lines.append("CTest tests that waited longest (lock, taken, waited s, held s):")
        for (lock, name), (n, w, h) in sorted(by_ctest.items(), key=lambda i: -i[1][1])[:15]:
            lines.append("  %-28s %-22s %4d %7.1f %7.1f" % (name, lock, n, w / 1000, h / 1000))
        lines.append("Tests that held a lock longest (lock, taken, waited s, held s):")
        for (lock, test), (n, w, h) in sorted(by_test.items(), key=lambda i: -i[1][2])[:15]:
            lines.append("  %-60s %-22s %4d %7.1f %7.1f" % (test, lock, n, w / 1000, h / 1000))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out_dir, "summary.txt"), "w") as out:
        out.write(text)
    return text


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, out_dir = sys.argv[1], sys.argv[2]
    rc = run(build, out_dir, sys.argv[3:])
    print(summarize(out_dir), end="")
    sys.exit(rc)


if __name__ == "__main__":
    main()
