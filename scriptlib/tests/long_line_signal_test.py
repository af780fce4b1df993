#!/usr/bin/env python3
"""A signal ends ReadDataColumns amid one very long line.

A data file of one line of 50 MB ("1.5," again and again, no line end),
and a file of a few short lines with such a line among them: the reader
takes many seconds over either. quillet reads each with ReadDataColumns;
once it has had the file open a second, SIGTERM (or SIGINT) comes, and
quillet must end within 10 s of it (by SIGTERM; after SIGINT with
the interrupt said and status 1), having run nothing after the read. The
bound only tells a prompt end from one that waits for the whole line (tens
of seconds under the sanitizers); the time measured is printed.

    long_line_signal_test.py QUILLET
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BOUND = 10.0
SIZE = 50 << 20


def default_signals():
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def holds_open(pid, path):
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path:
                return True
    except OSError:
        pass
    return False


def main():
    quillet = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    failures = []
    try:
        piece = b"1.5," * (1 << 16)
        with open(os.path.join(work, "one.csv"), "wb") as f:
            for _ in range(SIZE // len(piece)):
                f.write(piece)
        with open(os.path.join(work, "among.csv"), "wb") as f:
            f.write(b"x,y\n1,2\n3,4\n")
            for _ in range(SIZE // len(piece)):
                f.write(piece)
            f.write(b"\n5,6\n")
        for name, sig in (("one.csv", signal.SIGTERM), ("one.csv", signal.SIGINT), ("among.csv", signal.SIGTERM)):
            path = os.path.join(work, name)
            script = 'loadlib("lm_lib"); <v, n, r, s> = ReadDataColumns("%s"); print "read on";' % name
            p = subprocess.Popen([quillet, "-e", script], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, preexec_fn=default_signals)
            began = time.monotonic()
            while not holds_open(p.pid, path) and p.poll() is None and time.monotonic() - began < 120:
                time.sleep(0.005)
            time.sleep(1.0)
            if p.poll() is not None:
                failures.append("%s: quillet ended before the signal (status %s): the read took under a second"
                                % (name, p.returncode))
                continue
            sent = time.monotonic()
            p.send_signal(sig)
            try:
                out, err = p.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                p.kill()
                out, err = p.communicate()
            took = time.monotonic() - sent
            out = out.decode(errors="replace")
            err = err.decode(errors="replace")
            print("%s, %s: ended %.2f s after the signal" % (name, signal.Signals(sig).name, took))
            want = -signal.SIGTERM if sig == signal.SIGTERM else 1
            if took > BOUND or p.returncode != want or "read on" in out or \
                    (sig == signal.SIGINT and "Interrupt" not in out + err):
                failures.append("%s, %s: status %s after %.2f s: %s%s" % (name, signal.Signals(sig).name,
                                                                         p.returncode, took, out[-500:], err[-1500:]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        sys.stderr.write(f + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
