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
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TRIES = 24
BOUND = 10.0


def default_signals():
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def waits_in_read(pid, fifo):
    """True when the process holds the FIFO open and waits in a read of a
    pipe or in a poll (the read that hears a request to stop)."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            wchan = f.read()
        if not (wchan.endswith("pipe_read") or wchan.startswith("poll_schedule_timeout")):
            return False
        for fd in os.listdir("/proc/%d/fd" % pid):
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == fifo:
                return True
    except OSError:
        pass
    return False


def main():
    quillet = os.path.abspath(sys.argv[1])
    startup = os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    failures = []
    try:
        fifo = os.path.join(work, "slow.csv")
        script = os.path.join(work, "waiting.vn")
        with open(script, "w") as f:
            f.write('load("%s");\nwhy = "";\nd = _PlotColumns("%s", why);\nprint "read on";\n' % (startup, fifo))
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))

        def run(delay):
            """Starts quillet, sends SIGTERM after `delay` seconds (None: once
            it waits in the read; then the start's length is returned), and
            says how it ended."""
            if os.path.exists(fifo):
                os.unlink(fifo)
            os.mkfifo(fifo)
            # Held open for writing here, so that quillet finds a writer; one
            # line written, then silence.
            writer = os.open(fifo, os.O_RDWR)
            os.write(writer, b"x;y\n1;2\n")
            try:
                began = time.monotonic()
                p = subprocess.Popen([quillet, script], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=default_signals)
                took = None
                if delay is None:
                    while not waits_in_read(p.pid, fifo):
                        if p.poll() is not None or time.monotonic() - began > 120:
                            break
                        time.sleep(0.005)
                    took = time.monotonic() - began
                else:
                    time.sleep(max(0.0, began + delay - time.monotonic()))
                sent = time.monotonic()
                p.send_signal(signal.SIGTERM)
                try:
                    out, err = p.communicate(timeout=BOUND)
                    ended = time.monotonic() - sent
                except subprocess.TimeoutExpired:
                    p.kill()
                    out, err = p.communicate()
                    ended = None
            finally:
                os.close(writer)
            return took, p.returncode, ended, out.decode(errors="replace"), err.decode(errors="replace")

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
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        sys.stderr.write(f + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
