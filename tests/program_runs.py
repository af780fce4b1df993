"""What the Python tests that run a program and watch how it ends share.

A program starts as from a terminal (SIGINT, SIGTERM and SIGHUP at their
default course) in a work folder of the test's own, with its input empty;
the test waits for a moment of its run (a FIFO it waits on, a file it holds
open, as the kernel says), sends a signal then or at a set moment, and
waits for the end within a bound against a wait for ever. Each failure goes
to stderr on a line of its own and makes the status 1.

CTest runs a test from the build folder with the script's path in the
sources, so a test finds this file by its own path (as deep as it lies),
and leaves no cache in the sources:

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
    import program_runs as runs
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def default_signals():
    """Puts SIGINT, SIGTERM and SIGHUP at their default course, as a
    terminal's program has them: one ignored before the program installs
    its handler would be lost whatever the program does (a shell's
    background job ignores SIGINT)."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def environment(work, config=True, drop=(), **more):
    """The test's environment with HOME in `work` (and XDG_CONFIG_HOME
    inside it, unless `config` is False), the names in `drop` left out and
    `more` set, so that nothing of the user's settings is read."""
    env = {k: v for k, v in os.environ.items() if k not in drop}
    env["HOME"] = work
    if config:
        env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env.update(more)
    return env


def start(args, work, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    """Starts `args` in `work` with its input empty and the default course
    of the signals; env None: the test's own environment."""
    return subprocess.Popen(args, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                            preexec_fn=default_signals)


def text(data):
    return data.decode(errors="replace") if data else ""


def run(args, work, env=None, limit=60.0):
    """Runs `args` to its end: (status, stdout, stderr, seconds taken);
    status None where it outlived `limit` seconds (it is killed)."""
    began = time.monotonic()
    p = start(args, work, env)
    try:
        out, err = p.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return None, "", "", limit
    return p.returncode, text(out), text(err), time.monotonic() - began


def fresh_fifo(path):
    """A new FIFO at `path`, in place of the last run's."""
    if os.path.exists(path):
        os.unlink(path)
    os.mkfifo(path)


def holds_open(pid, path):
    """True when the process has `path` open."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path:
                return True
    except OSError:
        pass
    return False


def waits_in_read(pid, fifo):
    """True when the process waits in a read of a pipe (or in the poll of
    the read that hears a request to stop) and holds `fifo` open."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            wchan = f.read()
    except OSError:
        return False
    if not (wchan.endswith("pipe_read") or wchan.startswith("poll_schedule_timeout")):
        return False
    return holds_open(pid, fifo)


def wait_until(p, ready, began, limit=120.0, step=0.005):
    """Asks ready() every `step` seconds until it holds (True), or until
    the program ends or `limit` seconds from `began` pass (False)."""
    while not ready():
        if p.poll() is not None or time.monotonic() - began > limit:
            return False
        time.sleep(step)
    return True


def end_by(p, sig, limit, at=None):
    """Sends `sig` to the program (at the time.monotonic() moment `at`
    where given, else now) and waits `limit` seconds at most for its end:
    (seconds from the signal to the end, stdout, stderr). The seconds are
    None where the program outlived the limit: the signal was lost; it is
    killed then. Output not piped reads as ''."""
    if at is not None:
        time.sleep(max(0.0, at - time.monotonic()))
    sent = time.monotonic()
    p.send_signal(sig)
    try:
        out, err = p.communicate(timeout=limit)
        took = time.monotonic() - sent
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        took = None
    return took, text(out), text(err)


@contextlib.contextmanager
def work_folder():
    """A folder of the test's own, removed with all in it at the end."""
    work = tempfile.mkdtemp()
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def finish(failures, passed=None):
    """The test's status: each failure on a line of stderr and 1, else
    `passed` (where given) on stdout and 0."""
    for f in failures:
        sys.stderr.write("FAIL: %s\n" % f)
    if failures:
        return 1
    if passed:
        print(passed)
    return 0
