#!/usr/bin/env python3
"""Two commands timed against each other on the same cores, in turns.

Both start stopped and take turns of SLICE ms (SIGCONT/SIGSTOP) until both
have ended, so both see the same phases of a noisy machine: on a shared
guest whose cores run fast or slow for minutes at a time, whole runs one
after the other differ by more than most changes do. Prints each one's
CPU time (user + sys, from wait4) per run and the ratio B/A; the pair's
order alternates from run to run. The search's helper threads poll
between rounds, so a run's CPU time is its threads times its running time.

Usage: bench/ab_cpu.py [-n RUNS] [-s SLICE_MS] [-c CPUS] -- A ARGS... -- B ARGS...
  e.g. bench/ab_cpu.py -n 10 -c 4,5 -- ./old --batch --threads 2 --random 50 \
       --seed 7 --generations 40000 -- ./new --batch --threads 2 --random 50 \
       --seed 7 --generations 40000
(in a work directory whose setting.cfg turns the picture log off, as
bench/find_programs.sh make_workdir makes one)."""
import os, signal, sys, time, subprocess

def run_pair(a, b, cpus, slice_s):
    procs = []
    for cmd in (a, b):
        p = subprocess.Popen(['sh', '-c', 'kill -STOP $$; exec "$@"', 'sh', 'taskset', '-c', cpus] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(p)
    # wait until both are stopped (they stop themselves before exec)
    for p in procs:
        os.waitpid(p.pid, os.WUNTRACED)
    res = {}
    alive = [0, 1]
    turn = 0
    while alive:
        i = alive[turn % len(alive)]
        p = procs[i]
        try:
            os.kill(p.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
        t_end = time.monotonic() + slice_s
        finished = False
        while time.monotonic() < t_end:
            pid, status, ru = os.wait4(p.pid, os.WNOHANG | os.WUNTRACED)
            if pid == p.pid and (os.WIFEXITED(status) or os.WIFSIGNALED(status)):
                res[i] = ru.ru_utime + ru.ru_stime
                finished = True
                break
            time.sleep(0.001)
        if finished:
            alive.remove(i)
            continue
        try:
            os.kill(p.pid, signal.SIGSTOP)
        except ProcessLookupError:
            pass
        pid, status, ru = os.wait4(p.pid, os.WUNTRACED)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            res[i] = ru.ru_utime + ru.ru_stime
            alive.remove(i)
            continue
        turn += 1
    return res[0], res[1]

def main():
    args = sys.argv[1:]
    runs, slice_ms, cpus = 10, 20, '0,1'
    while args and args[0] != '--':
        if args[0] == '-n': runs = int(args[1]); args = args[2:]
        elif args[0] == '-s': slice_ms = int(args[1]); args = args[2:]
        elif args[0] == '-c': cpus = args[1]; args = args[2:]
        else: sys.exit(__doc__)
    rest = args[1:]
    k = rest.index('--')
    a, b = rest[:k], rest[k + 1:]
    ratios, ta, tb = [], [], []
    for r in range(runs):
        x, y = run_pair(a, b, cpus, slice_ms / 1000.0) if r % 2 == 0 else run_pair(b, a, cpus, slice_ms / 1000.0)[::-1]
        ta.append(x); tb.append(y); ratios.append(y / x)
        print(f"{x:.3f} {y:.3f} {y/x:.3f}", flush=True)
    med = lambda v: sorted(v)[len(v) // 2]
    print(f"median A {med(ta):.3f} B {med(tb):.3f}  median ratio B/A {med(ratios):.3f}  min ratio {min(ratios):.3f} max {max(ratios):.3f}")

main()
