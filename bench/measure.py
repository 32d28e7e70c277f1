#!/usr/bin/env python3
"""Runs programs on one file several times and prints what each cost, for bench/run.

    measure.py REPEAT WORKDIR FILE PROGRAM [PROGRAM ...]

Each run starts PROGRAM FILE in WORKDIR with the environment it was given and waits for it with
wait4, whose resource usage has microsecond clocks (where /usr/bin/time has 10 ms steps). With
several programs the runs alternate (the first program, then the second, ..., REPEAT rounds), so
that a slow spell of a shared machine falls on all of them alike rather than on one program's
block of runs. Prints one line per program, in the order given, of tab-separated fields:

    status  best_wall_s  best_cpu_s  max_rss_kib  first_stderr_line

status is 0 when every run succeeded, else the first failing run's exit status (that program runs
no more); best_wall_s and best_cpu_s (user + system) are the least over the runs, max_rss_kib the
largest peak resident set. Standard output of the program is dropped.
"""

import os
import subprocess
import sys
import time


class Measured:
    def __init__(self, program):
        self.program = program
        self.best_wall = self.best_cpu = None
        self.max_rss = 0
        self.failure = None

    def run(self, workdir, path):
        start = time.perf_counter()
        child = subprocess.Popen([self.program, path], cwd=workdir, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, raw_status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(raw_status)
        if code != 0:
            lines = stderr.decode("utf-8", "replace").splitlines()
            first = lines[0] if lines else f"exit status {code}, no message"
            self.failure = f"{code}\t-\t-\t-\t{first}"
            return
        cpu = usage.ru_utime + usage.ru_stime
        self.best_wall = wall if self.best_wall is None else min(self.best_wall, wall)
        self.best_cpu = cpu if self.best_cpu is None else min(self.best_cpu, cpu)
        self.max_rss = max(self.max_rss, usage.ru_maxrss)

    def line(self):
        if self.failure is not None:
            return self.failure
        return f"0\t{self.best_wall:.6f}\t{self.best_cpu:.6f}\t{self.max_rss}\t"


def main():
    if len(sys.argv) < 5:
        print("usage: measure.py REPEAT WORKDIR FILE PROGRAM [PROGRAM ...]", file=sys.stderr)
        return 2
    repeat, workdir, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    measured = [Measured(program) for program in sys.argv[4:]]
    for _ in range(repeat):
        for m in measured:
            if m.failure is None:
                m.run(workdir, path)
    for m in measured:
        print(m.line())
    return 0


if __name__ == "__main__":
    sys.exit(main())
