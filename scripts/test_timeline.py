"""Runs CTest in a build folder and says where the test phase's time went.

    python3 scripts/test_timeline.py BUILD_DIR OUT_DIR [ctest arguments...]

Every line CTest prints is kept with the second it came (OUT_DIR/ctest.log),
the machine's load average every ten seconds (OUT_DIR/load.txt), and every
machine lock the tests took (OUT_DIR/locks.txt, written by the test
processes through VT_TEST_LOCK_LOG), and every two seconds the processor
time used so far by each wineserver of this tree's prefixes (and the time
it was ready to run but waited for a core) and by the cores this process
may run on (OUT_DIR/servers.txt). The summary
(OUT_DIR/summary.txt, also printed) gives the phase's length, the slowest
tests with their start and end, how many tests ran at once over the phase,
per lock and per test the time spent waiting for it and holding it, and
per wineserver its share of one core (a wineserver is single-threaded: a
share near 1 means the tests' processes queue for it).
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


def server_times(tree):
    """Processor seconds used so far by each wineserver whose prefix lies in
    the tree's build folder, and seconds it spent ready to run but waiting
    for a core, by prefix."""
    times = {}
    tick = os.sysconf("SC_CLK_TCK")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % pid, "rb") as environ:
                variables = dict(v.split(b"=", 1) for v in environ.read().split(b"\0") if b"=" in v)
            prefix = os.path.realpath(variables.get(b"WINEPREFIX", b"").decode(errors="replace"))
            if not prefix.startswith(tree + os.sep):
                continue
            with open("/proc/%s/stat" % pid) as stat:
                fields = stat.read().rpartition(")")[2].split()
            # utime and stime are the stat line's 14th and 15th fields.
            used = (int(fields[11]) + int(fields[12])) / tick
            waited = 0.0
            if os.path.exists("/proc/%s/schedstat" % pid):
                with open("/proc/%s/schedstat" % pid) as schedstat:
                    waited = int(schedstat.read().split()[1]) / 1e9
            name = os.path.basename(prefix)
            before = times.get(name, (0.0, 0.0))
            times[name] = (before[0] + used, before[1] + waited)
        except (OSError, ValueError, IndexError):
            continue  # ended meanwhile, or not ours to read
    return times


def core_times(cores):
    """Busy and total seconds so far over the given cores (from /proc/stat)."""
    busy = total = 0.0
    tick = os.sysconf("SC_CLK_TCK")
    with open("/proc/stat") as stat:
        for line in stat:
            parts = line.split()
            if not parts[0].startswith("cpu") or parts[0] == "cpu" or int(parts[0][3:]) not in cores:
                continue
            values = [int(v) for v in parts[1:8]]
            idle = values[3] + values[4]
            total += sum(values) / tick
            busy += (sum(values) - idle) / tick
    return busy, total


def sample_servers(path, tree, stop):
    cores = os.sched_getaffinity(0)
    with open(path, "w") as out:
        while not stop.wait(2 if out.tell() else 0):
            busy, total = core_times(cores)
            fields = ["%.1f" % time.time(), "cores:%.2f:%.2f" % (busy, total)]
            fields += ["%s:%.2f:%.2f" % (name, used, waited)
                       for name, (used, waited) in sorted(server_times(tree).items())]
            out.write(" ".join(fields) + "\n")
            out.flush()


def server_summary(path, begin, phase):
    """Lines on the wineservers' and the cores' use over the phase."""
    samples = []
    for line in open(path):
        parts = line.split()
        if len(parts) < 2:
            continue
        stamp = float(parts[0]) - begin
        values = {}
        for part in parts[1:]:
            name, _, rest = part.partition(":")
            values[name] = [float(v) for v in rest.split(":")]
        samples.append((stamp, values))
    samples = [s for s in samples if s[0] <= phase + 2]
    if len(samples) < 2:
        return []
    lines = ["", "Processor use over the phase (share of one core for a wineserver: mean, highest"
                 " over a sample of 2 s, samples at 0.9 or more):"]
    span = samples[-1][0] - samples[0][0]
    first, last = samples[0][1], samples[-1][1]
    if "cores" in first and "cores" in last:
        busy = last["cores"][0] - first["cores"][0]
        total = last["cores"][1] - first["cores"][1]
        if total > 0:
            lines.append("  cores of this run: %.0f %% busy (all processes on them)" % (100 * busy / total))
    names = sorted({n for _, v in samples for n in v if n != "cores"})
    for name in names:
        # A server that ends and starts again begins its count anew.
        used, waited, highest, hot, pairs = 0.0, 0.0, 0.0, 0, 0
        for (t0, v0), (t1, v1) in zip(samples, samples[1:]):
            if name in v0 and name in v1 and v1[name][0] >= v0[name][0] and t1 > t0:
                share = (v1[name][0] - v0[name][0]) / (t1 - t0)
                used += v1[name][0] - v0[name][0]
                if len(v0[name]) > 1 and len(v1[name]) > 1 and v1[name][1] >= v0[name][1]:
                    waited += v1[name][1] - v0[name][1]
                hot += share >= 0.9
                highest = max(highest, share)
                pairs += 1
        lines.append("  %-20s %5.0f s used, mean %.2f, highest %.2f, %d of %d samples at 0.9 or more;"
                     " %.0f s ready but waiting for a core" % (name, used, used / span if span else 0, highest,
                                                              hot, pairs, waited))
    return lines


def run(build, out_dir, arguments):
    os.makedirs(out_dir, exist_ok=True)
    locks = os.path.join(out_dir, "locks.txt")
    if os.path.exists(locks):
        os.remove(locks)
    env = dict(os.environ, VT_TEST_LOCK_LOG="Z:" + os.path.abspath(locks))
    stop = threading.Event()
    sampler = threading.Thread(target=sample_load, args=(os.path.join(out_dir, "load.txt"), stop))
    sampler.start()
    servers = threading.Thread(target=sample_servers, args=(
        os.path.join(out_dir, "servers.txt"), os.path.dirname(os.path.realpath(build)), stop))
    servers.start()
    begin = time.time()
    with open(os.path.join(out_dir, "begin.txt"), "w") as out:
        out.write("%.2f\n" % begin)
    with open(os.path.join(out_dir, "ctest.log"), "w") as log:
        child = subprocess.Popen(["ctest"] + arguments, cwd=build, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace")
        for line in child.stdout:
            log.write("%.2f %s" % (time.time() - begin, line))
            log.flush()
        rc = child.wait()
    stop.set()
    sampler.join()
    servers.join()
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

    servers_path = os.path.join(out_dir, "servers.txt")
    begin_path = os.path.join(out_dir, "begin.txt")
    if os.path.exists(servers_path) and os.path.exists(begin_path):
        lines += server_summary(servers_path, float(open(begin_path).read()), phase)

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
