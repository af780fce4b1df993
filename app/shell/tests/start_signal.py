#!/usr/bin/env python3
"""A SIGINT at any moment of the desktop program's start ends it.

korvane FILE (a data file the start-up script plots) and korvane -ini FILE
(the start-up script itself), FILE a FIFO whose writer sends a line every
0.3 s and keeps it open: without the signal the program would wait on the
writer. The program starts as from a terminal, with SIGINT, SIGTERM and
SIGHUP at their default course (a shell's background job would ignore
SIGINT, and a signal ignored before the handler is installed is lost
whatever the program does).

A first run finds how long the start takes here, from the program's start
until it waits in the FIFO's read (the kernel says so). Then the signal
comes at delays spread over that whole start and a little past it: before
Qt is up, while the start-up script runs, while the window opens, in the
read itself. Each run must end by SIGINT within 5 s of the signal (a bound
against a run that waits on for ever, not a timing); one that outlives it
lost the signal.

    start_signal.py KORVANE
"""
import os
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
import program_runs as runs  # noqa: E402

TRIES = 14
BOUND = 5.0


class Writer:
    """Holds the FIFO open for writing (so that the program finds a writer)
    and sends a line every 0.3 s until stopped."""

    def __init__(self, path, lines):
        self.fd = os.open(path, os.O_RDWR)
        self.lines = lines
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        for line in self.lines():
            if self.stop.wait(0.3):
                return
            try:
                os.write(self.fd, line.encode())
            except OSError:
                return

    def close(self):
        self.stop.set()
        self.thread.join()
        os.close(self.fd)


def data_lines():
    yield "x;y\n"
    for i in range(1000):
        yield "%d;%d\n" % (i, i * i)


def script_lines():
    for i in range(1000):
        yield "x%d = %d;\n" % (i, i)


def start(korvane, args, work):
    env = runs.environment(work, QT_QPA_PLATFORM="offscreen")
    return runs.start([korvane] + args, work, env, stdout=subprocess.DEVNULL,
                      stderr=open(os.path.join(work, "err.txt"), "wb"))


def main():
    korvane = os.path.abspath(sys.argv[1])
    failures = []
    with runs.work_folder() as work:
        for name, args, fifo_name, lines in (("FILE", [], "slow.csv", data_lines),
                                             ("-ini FILE", ["-ini"], "slow.vn", script_lines)):
            fifo = os.path.join(work, fifo_name)

            def run(delay):
                """Starts the program, sends SIGINT after `delay` seconds (None:
                once it waits in the read; then the start's length is
                returned), and says how it ended."""
                runs.fresh_fifo(fifo)
                writer = Writer(fifo, lines)
                began = time.monotonic()
                p = start(korvane, args + [fifo_name], work)
                took = None
                try:
                    if delay is None:
                        if not runs.wait_until(p, lambda: runs.waits_in_read(p.pid, fifo), began, step=0.01):
                            return "never read the FIFO (status %s): %s" % (
                                p.poll(), open(os.path.join(work, "err.txt"), errors="replace").read()), None
                        took = time.monotonic() - began
                    else:
                        time.sleep(delay)
                    ended, _, _ = runs.end_by(p, signal.SIGINT, BOUND)
                    if ended is None:
                        return "still running %.0f s after the signal: the signal was lost" % BOUND, took
                    if p.returncode != -signal.SIGINT:
                        return "ended with status %s, not by SIGINT: %s" % (
                            p.returncode, open(os.path.join(work, "err.txt"), errors="replace").read()), took
                    return None, took
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                    writer.close()

            problem, took = run(None)
            if problem:
                failures.append("korvane %s, SIGINT in the read: %s" % (name, problem))
                continue
            # Spread over the start and a little past it, with the delays the
            # signal was once lost at among them.
            delays = sorted({0.0, 0.05, 0.1, 0.2} | {took * 1.2 * i / (TRIES - 1) for i in range(TRIES)})
            for delay in delays:
                problem, _ = run(delay)
                if problem:
                    failures.append("korvane %s, SIGINT %.2f s after the start (the start takes %.2f s): %s"
                                    % (name, delay, took, problem))
    return runs.finish(failures, passed="every SIGINT during the start ended korvane")


if __name__ == "__main__":
    sys.exit(main())
