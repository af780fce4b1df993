#!/usr/bin/env python3
"""A signal ends ReadDataColumns amid one very long line, at any moment.

A data file of one line of 8 MB ("1.5,2.25," again and again, no line
end: millions of columns of one row), and a file of a few short lines with
such a line among them: the reader takes many seconds over either. quillet
reads each with ReadDataColumns. First the read runs to its end (twice;
the quicker counts, the other may have been slowed by the machine's load),
and the kernel tells its steps apart: the scan of the text (the bytes come in), the
steps after it while the file is still open (the decision, the conversion
of the cells into columns, the names), and those after the file is closed
(the copy into the matrix and the names into the results). Then SIGTERM
(or SIGINT) comes at moments spread over each step, to its end; quillet
must end within 10 s of it (by SIGTERM; after SIGINT with the interrupt
said and status 1), having run nothing after the read. A signal that comes
as the read has just ended (the steps take longer or shorter as the
machine is loaded) lets the script print "read on" and is not counted,
but some signal must come within each step of a few seconds.
The bound only tells a prompt end from one that waits for a step's end
(seconds under the sanitizers); the times measured are printed.

    long_line_signal_test.py QUILLET
"""
import os
import select
import signal
import sys
import time

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import program_runs as runs  # noqa: E402

BOUND = 10.0
# A step that took this long in the read to its end is surely hit by one of
# its moments; a shorter one may pass before its signals as the load varies.
SURE = 3.0
SIZE = 8 << 20


def position(pid, path):
    """How far the process has read `path` (its open file's offset), or -1
    where it does not hold it open."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path:
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                    for line in f:
                        if line.startswith("pos:"):
                            return int(line.split()[1])
    except OSError:
        pass
    return -1


def start(quillet, work, name):
    script = 'loadlib("lm_lib"); <v, n, r, s> = ReadDataColumns("%s"); print "read on";' % name
    p = runs.start([quillet, "-e", script], work)
    began = time.monotonic()
    path = os.path.join(work, name)
    runs.wait_until(p, lambda: runs.holds_open(p.pid, path), began)
    return p, path, began


def steps(quillet, work, name):
    """One read to its end: the moments (time.monotonic()) its file was
    opened, read whole and closed, and the script went on ("read on")."""
    p, path, opened = start(quillet, work, name)
    size = os.path.getsize(path)
    runs.wait_until(p, lambda: position(p.pid, path) >= size, opened, 600)
    read = time.monotonic()
    runs.wait_until(p, lambda: not runs.holds_open(p.pid, path), opened, 600)
    closed = time.monotonic()
    said = b""
    while b"read on" not in said:
        select.select([p.stdout], [], [], 600)
        piece = os.read(p.stdout.fileno(), 4096)
        if not piece:
            break
        said += piece
    done = time.monotonic()
    p.communicate(timeout=600)
    return opened, read, closed, done


def main():
    quillet = os.path.abspath(sys.argv[1])
    failures = []
    with runs.work_folder() as work:
        piece = b"1.5,2.25," * (1 << 16)
        with open(os.path.join(work, "one.csv"), "wb") as f:
            for _ in range(SIZE // len(piece)):
                f.write(piece)
        with open(os.path.join(work, "among.csv"), "wb") as f:
            f.write(b"x,y\n1,2\n3,4\n")
            for _ in range(SIZE // len(piece)):
                f.write(piece)
            f.write(b"\n5,6\n")
        for name in ("one.csv", "among.csv"):
            # The quicker of two reads: the other may have been slowed by
            # the load of the machine, which would place the moments late.
            opened, read, closed, ended = min((steps(quillet, work, name) for _ in range(2)),
                                              key=lambda t: t[3] - t[0])
            print("%s: the text scanned in %.2f s, then %.2f s with the file open, %.2f s to the end of the read" % (
                name, read - opened, closed - read, ended - closed))
            # (the step, how far into it, the signal)
            moments = [("scan", 0.5, signal.SIGTERM), ("open", 0.5, signal.SIGINT), ("closed", 0.5, signal.SIGINT)]
            fractions = {"open": (0.1, 0.3, 0.5, 0.7, 0.9), "closed": (0.1, 0.3, 0.5, 0.7, 0.9)}
            if name == "among.csv":
                fractions = {"open": (0.3, 0.8), "closed": (0.1, 0.4)}
            moments += [(step, f, signal.SIGTERM) for step in ("open", "closed") for f in fractions[step]]
            spans = {"scan": (0.0, read - opened), "open": (read - opened, closed - read),
                     "closed": (closed - opened, ended - closed)}
            within = {step: 0 for step in spans}  # moments that came within the read, by step
            for step, fraction, sig in moments:
                p, path, began = start(quillet, work, name)
                at = began + spans[step][0] + fraction * spans[step][1]
                took, out, err = runs.end_by(p, sig, 600, at)
                case = "%s, %s at %.0f%% of the %s step" % (name, signal.Signals(sig).name, 100 * fraction, step)
                print("%s: %s" % (case, "not ended within 600 s" if took is None else "ended %.2f s after the signal"
                                  % took))
                if took is not None and took <= BOUND and "read on" in out:
                    continue  # the read had ended: nothing to stop
                within[step] += 1
                want = -signal.SIGTERM if sig == signal.SIGTERM else 1
                if took is None or took > BOUND or p.returncode != want or "read on" in out or \
                        (sig == signal.SIGINT and "Interrupt" not in out + err):
                    failures.append("%s: status %s after %s: %s%s" % (
                        case, p.returncode, "more than 600 s" if took is None else "%.2f s" % took,
                        out[-500:], err[-1500:]))
            for step, n in within.items():
                if n == 0 and spans[step][1] >= SURE:
                    failures.append("%s: every signal meant for the %s step came after the read" % (name, step))
    return runs.finish(failures)


if __name__ == "__main__":
    sys.exit(main())
