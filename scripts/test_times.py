#!/usr/bin/env python3
"""Writes the record of test times from GoogleTest's XML reports.

Usage: test_times.py REPORTS TESTS

REPORTS holds one report per CTest test, named after it: Engine+Img.xml for
the unsharded "Engine/Img", Engine+Img@3of9.xml for "Engine/Img:3/9".
TESTS is the tests' source folder; tests/<dir>/TestTimes.txt gets one line
"Suite.Test milliseconds" per test. When every shard of an executable
reported, its record is written anew; otherwise the tests that ran update
their lines and the others keep theirs.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

HEADER = ("# Measured run times of this folder's tests, in milliseconds, which size\n"
          "# and fill the shards of its test executable. Written by scripts/test-times.\n")


def read_record(path):
    times = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.split('#', 1)[0].split()
                if len(parts) == 2 and parts[1].isdigit():
                    times[parts[0]] = int(parts[1])
    return times


def main():
    reports, tests = sys.argv[1], sys.argv[2]
    runs = {}  # dir -> {"shards": N or None, "seen": set of K, "times": {}}
    for path in sorted(glob.glob(os.path.join(reports, '*.xml'))):
        m = re.fullmatch(r'(.+?)(?:@(\d+)of(\d+))?\.xml', os.path.basename(path))
        directory = m.group(1).replace('+', '/')
        run = runs.setdefault(directory, {"shards": None, "seen": set(), "times": {}})
        if m.group(2):
            run["shards"] = int(m.group(3))
            run["seen"].add(int(m.group(2)))
        else:
            run["shards"] = 1
            run["seen"].add(1)
        for case in ET.parse(path).getroot().iter('testcase'):
            if case.get('status') == 'notrun':
                continue
            name = case.get('classname') + '.' + case.get('name')
            run["times"][name] = int(round(float(case.get('time', '0')) * 1000))
    for directory, run in sorted(runs.items()):
        record = os.path.join(tests, directory, 'TestTimes.txt')
        whole = run["seen"] == set(range(1, run["shards"] + 1))
        times = {} if whole else read_record(record)
        times.update(run["times"])
        with open(record, 'w') as f:
            f.write(HEADER)
            for name in sorted(times):
                f.write(f"{name} {times[name]}\n")
        print(f"{record}: {len(run['times'])} tests measured"
              f"{'' if whole else ', the rest kept'}, {sum(times.values()) / 1000:.0f} s in all")


if __name__ == '__main__':
    main()
