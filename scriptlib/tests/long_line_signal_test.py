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
import signal
import sys
import time

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import program_runs as runs  # noqa: E402

BOUND = 10.0
SIZE = 50 << 20


def main():
    quillet = os.path.abspath(sys.argv[1])
    failures = []
    with runs.work_folder() as work:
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
            p = runs.start([quillet, "-e", script], work)
            began = time.monotonic()
            runs.wait_until(p, lambda: runs.holds_open(p.pid, path), began)
            time.sleep(1.0)
            if p.poll() is not None:
                failures.append("%s: quillet ended before the signal (status %s): the read took under a second"
                                % (name, p.returncode))
                continue
            took, out, err = runs.end_by(p, sig, 120)
            print("%s, %s: %s" % (name, signal.Signals(sig).name, "not ended within 120 s" if took is None
                                  else "ended %.2f s after the signal" % took))
            want = -signal.SIGTERM if sig == signal.SIGTERM else 1
            if took is None or took > BOUND or p.returncode != want or "read on" in out or \
                    (sig == signal.SIGINT and "Interrupt" not in out + err):
                failures.append("%s, %s: status %s after %s: %s%s" % (
                    name, signal.Signals(sig).name, p.returncode, "more than 120 s" if took is None else "%.2f s" % took,
                    out[-500:], err[-1500:]))
    return runs.finish(failures)


if __name__ == "__main__":
    sys.exit(main())
