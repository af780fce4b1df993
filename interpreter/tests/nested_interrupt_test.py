#!/usr/bin/env python3
"""An interrupt stops the whole script, however it runs another.

Each way a script runs another (load, eval_file, evalp_file, eval, evalp,
several of them nested, a function on either side) gets SIGINT and SIGTERM
at two moments of the innermost text: busy in an endless loop, and waiting
in the read of a FIFO whose writer says nothing. The outer script must end
there: after SIGINT with status 1 and the report of a Ctrl-C at the top
level (the same lines as a script interrupted in its own loop), after
SIGTERM by that signal, and in neither case going on to the statement after
the call. A try around the call catches the interrupt as it catches every
error, and the script goes on.

Then quillet reading its statements at the prompt from a pipe, not a
terminal: SIGINT ends it as SIGTERM and SIGHUP do, by the signal, whether
it waits for the next line or runs a statement.

The moments are found, not timed: the innermost text prints "ready" before it
loops, and the kernel tells when quillet waits in the FIFO's read. Bounds
only tell an end from a program that goes on.

    nested_interrupt_test.py QUILLET
"""
import os
import select
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import program_runs as runs  # noqa: E402

BOUND = 30.0
READY = "ready"
# The innermost text at each moment.
MOMENTS = {
    "busy": 'print "ready"; while (1) { x = 1; }',
    "reading": 'print "ready"; r = load("spin.vn");',
}
AFTER = 'print "AFT" + "ER";'

# Each way: its name, the files ("m.vn" the script quillet runs; BODY
# stands for the innermost text), and what it is said like: the way at the
# top level whose report it must equal ("caught": a try catches SIGINT).
# The function run of "in a function" is called where load is in "load in
# a function", so that the frame it unwinds is named alike.
WAYS = [
    ("top level", {"m.vn": "BODY\n" + AFTER}, None),
    ("in a function", {"m.vn": "def run() {\n BODY\n return 1;\n}\nr = run();\n" + AFTER}, None),
    ("load", {"m.vn": 'r = load("a.vn");\n' + AFTER, "a.vn": "BODY\n"}, "top level"),
    ("eval_file", {"m.vn": 'eval_file("a.vn");\n' + AFTER, "a.vn": "BODY\n"}, "top level"),
    ("evalp_file", {"m.vn": 'r = evalp_file("a.vn");\n' + AFTER, "a.vn": "BODY\n"}, "top level"),
    ("eval", {"m.vn": 'eval("BODY");\n' + AFTER}, "top level"),
    ("evalp", {"m.vn": 'r = evalp("BODY");\n' + AFTER}, "top level"),
    ("nested", {"m.vn": 'r = load("a.vn");\n' + AFTER, "a.vn": 'eval_file("b.vn"); print "a went on";\n',
                "b.vn": 'r = evalp_file("c.vn"); print "b went on";\n', "c.vn": 'r = evalp("BODY"); print "c went on";\n'},
     "top level"),
    ("function of the loaded file", {"m.vn": 'r = load("a.vn");\n' + AFTER,
                                     "a.vn": 'def spin() {\n BODY\n}\nspin();\nprint "a went on";\n'}, "top level"),
    ("function of the caller", {"m.vn": 'def spin() {\n BODY\n}\nr = load("a.vn");\n' + AFTER,
                                "a.vn": 'spin(); print "a went on";\n'}, "top level"),
    ("load in a function", {"m.vn": 'def run() {\n r = load("a.vn");\n return r;\n}\nr = run();\n' + AFTER,
                            "a.vn": "BODY\n"}, "in a function"),
    ("try around load", {"m.vn": 'try {\n r = load("a.vn");\n} except (1) {\n print "caught";\n}\n' + AFTER,
                         "a.vn": "BODY\n"}, "caught"),
]


def read_until(p, marker, limit):
    """stdout until `marker` appears (or the end, or `limit` seconds)."""
    seen = b""
    began = time.monotonic()
    fd = p.stdout.fileno()
    while marker.encode() not in seen and time.monotonic() - began < limit:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            seen += chunk
    return runs.text(seen)


def report_of(out):
    """The lines after the innermost text's "ready": what quillet said as it stopped."""
    return [line for line in out.split(READY, 1)[-1].splitlines() if line.strip()]


def run_case(quillet, work, files, moment, sig):
    """(status, output, seconds from the signal to the end or None)."""
    for name in os.listdir(work):
        os.unlink(os.path.join(work, name))
    spin = os.path.join(work, "spin.vn")
    os.mkfifo(spin)
    body = MOMENTS[moment].replace("SPIN", '"spin.vn"')
    for name, text in files.items():
        with open(os.path.join(work, name), "w") as f:
            # Inside a string (eval's text) its quotes are escaped.
            f.write(text.replace('"BODY"', '"%s"' % body.replace('"', '\\"')).replace("BODY", body))
    # Held open for writing (without a word) so that the read waits, not the open.
    writer = os.open(spin, os.O_RDWR)
    try:
        p = runs.start([quillet, "m.vn"], work)
        began = time.monotonic()
        out = read_until(p, READY, BOUND)
        if moment == "reading":
            runs.wait_until(p, lambda: runs.waits_in_read(p.pid, spin), began, BOUND)
        took, rest, err = runs.end_by(p, sig, BOUND)
    finally:
        os.close(writer)
    return p.returncode, out + rest, err, took


def nested(quillet, failures):
    with runs.work_folder() as work:
        reference = {}
        for way in WAYS:
            name, files, like = way
            caught = like == "caught"
            for moment in MOMENTS:
                for sig in (signal.SIGINT, signal.SIGTERM):
                    case = "%s, %s, %s" % (name, moment, signal.Signals(sig).name)
                    status, out, err, took = run_case(quillet, work, files, moment, sig)
                    said = "status %s, %s: %s %s" % (status, "not ended" if took is None else "%.2f s" % took,
                                                     out[-600:], err[-600:])
                    if took is None:
                        failures.append("%s: went on after the signal: %s" % (case, said))
                        continue
                    if READY not in out:
                        failures.append("%s: the innermost text never ran: %s" % (case, said))
                        continue
                    if sig == signal.SIGTERM:
                        if status != -signal.SIGTERM or (not caught and "AFTER" in out):
                            failures.append("%s: %s" % (case, said))
                        continue
                    if caught:
                        if status != 0 or "caught" not in out or "AFTER" not in out:
                            failures.append("%s: not caught by the try: %s" % (case, said))
                        continue
                    if status != 1 or "AFTER" in out or "went on" in out or out.count("*** Interrupt ***") != 1:
                        failures.append("%s: %s" % (case, said))
                        continue
                    # Said as at the top level, neither with the name of a
                    # built-in nor twice.
                    if like is None:
                        reference[name, moment] = report_of(out)
                    elif report_of(out) != reference.get((like, moment)):
                        failures.append("%s: said %r, %s %r" % (case, report_of(out), like,
                                                                reference.get((like, moment))))


def from_pipe(quillet, failures):
    """quillet at its prompt, its input a pipe."""
    with runs.work_folder() as work:
        for moment, line in (("waiting", 'print "ready";\n'), ("running", 'print "ready"; while (1) { x = 1; }\n')):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                case = "prompt from a pipe, %s, %s" % (moment, signal.Signals(sig).name)
                p = subprocess.Popen([quillet], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=runs.default_signals)
                p.stdin.write(line.encode())
                p.stdin.flush()
                out = read_until(p, READY, BOUND)
                # The input stays open: quillet would wait for the next line for ever.
                took, rest, err = runs.end_by(p, sig, BOUND)
                p.stdin.close()
                if took is None or p.returncode != -sig or READY not in out:
                    failures.append("%s: status %s, %s: %s %s" % (case, p.returncode, "not ended" if took is None
                                                                   else "%.2f s" % took, (out + rest)[-300:], err[-300:]))


def main():
    quillet = os.path.abspath(sys.argv[1])
    failures = []
    nested(quillet, failures)
    from_pipe(quillet, failures)
    return runs.finish(failures, "ok")


if __name__ == "__main__":
    sys.exit(main())
