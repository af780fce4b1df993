#!/usr/bin/env python3
"""SIGTERM at any moment of the console host's start ends it.

quillet SCRIPT, the script loading the start-up script and then reading a
FIFO with _PlotColumns, whose writer has written a line and holds it open:
without the signal quillet would wait on the writer for ever. quillet
starts as from a terminal, with SIGINT, SIGTERM and SIGHUP at their default
course (a signal ignored before the handler is installed is lost whatever
the program does).

A first run finds how long the start takes here, from the program's start
until it waits in the FIFO's read (the kernel says so). Then the signal
comes at 24 delays spread over that whole start and a little past it:
before the handlers are up, while the libraries load, while the start-up
script runs, in the read itself. Each run must end by SIGTERM within 10 s
of the signal (a bound against a run that waits on for ever, not a
timing), and run nothing after the read; one that outlives it lost the
signal.

    console_start_signal.py QUILLET STARTUP_SCRIPT
"""
import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
import program_runs as runs  # noqa: E402

TRIES = 24
BOUND = 10.0


def main():
    quillet = os.path.abspath(sys.argv[1])
    startup = os.path.abspath(sys.argv[2])
    failures = []
    with runs.work_folder() as work:
        fifo = os.path.join(work, "slow.csv")
        script = os.path.join(work, "waiting.vn")
        with open(script, "w") as f:
            f.write('load("%s");\nwhy = "";\nd = _PlotColumns("%s", why);\nprint "read on";\n' % (startup, fifo))
        env = runs.environment(work)

        def run(delay):
            """Starts quillet, sends SIGTERM after `delay` seconds (None: once
            it waits in the read; then the start's length is returned), and
            says how it ended."""
            runs.fresh_fifo(fifo)
            # Held open for writing here, so that quillet finds a writer; one
            # line written, then silence.
            writer = os.open(fifo, os.O_RDWR)
            os.write(writer, b"x;y\n1;2\n")
            try:
                began = time.monotonic()
                p = runs.start([quillet, script], work, env)
                took = None
                if delay is None:
                    runs.wait_until(p, lambda: runs.waits_in_read(p.pid, fifo), began)
                    took = time.monotonic() - began
                ended, out, err = runs.end_by(p, signal.SIGTERM, BOUND,
                                              at=None if delay is None else began + delay)
            finally:
                os.close(writer)
            return took, p.returncode, ended, out, err

        start, status, ended, out, err = run(None)
        if status != -signal.SIGTERM or ended is None:
            failures.append("in the read (%.2f s after the start): status %s, %s" %
                            (start, status, "lost" if ended is None else "ended"))
        slowest = 0.0
        for k in range(TRIES):
            delay = start * 1.25 * k / (TRIES - 1)
            _, status, ended, out, err = run(delay)
            if ended is not None:
                slowest = max(slowest, ended)
            if ended is None or status != -signal.SIGTERM or "read on" in out:
                failures.append("SIGTERM %.3f s after the start (of %.2f s): status %s, %s%s" %
                                (delay, start, status, "not ended within %g s" % BOUND if ended is None else "ended",
                                 (": " + err[-500:]) if err else ""))
        print("start %.2f s; %d signals, the slowest end %.2f s after its signal" % (start, TRIES + 1, slowest))
    return runs.finish(failures)


if __name__ == "__main__":
    sys.exit(main())
