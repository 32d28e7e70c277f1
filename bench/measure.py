#!/usr/bin/env python3
"""Runs one program on one file several times and prints what it cost, for bench/run.

    measure.py REPEAT WORKDIR PROGRAM FILE

Each run starts PROGRAM FILE in WORKDIR with the environment it was given and waits for it with
wait4, whose resource usage has microsecond clocks (where /usr/bin/time has 10 ms steps). Prints
one line of tab-separated fields:

    status  best_wall_s  best_cpu_s  max_rss_kib  first_stderr_line

status is 0 when every run succeeded, else the first failing run's exit status (the runs stop
there); best_wall_s and best_cpu_s (user + system) are the least over the runs, max_rss_kib the
largest peak resident set. Standard output of the program is dropped.
"""

import os
import subprocess
import sys
import time


def main():
    if len(sys.argv) != 5:
        print("usage: measure.py REPEAT WORKDIR PROGRAM FILE", file=sys.stderr)
        return 2
    repeat, workdir, program, path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    best_wall = best_cpu = None
    max_rss = 0
    for _ in range(repeat):
        start = time.perf_counter()
        child = subprocess.Popen([program, path], cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, raw_status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(raw_status)
        if child.returncode != 0:
            lines = stderr.decode("utf-8", "replace").splitlines()
            first = lines[0] if lines else f"exit status {child.returncode}, no message"
            print(f"{child.returncode}\t-\t-\t-\t{first}")
            return 0
        cpu = usage.ru_utime + usage.ru_stime
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        max_rss = max(max_rss, usage.ru_maxrss)
    print(f"0\t{best_wall:.6f}\t{best_cpu:.6f}\t{max_rss}\t")
    return 0


if __name__ == "__main__":
    sys.exit(main())
