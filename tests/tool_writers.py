#!/usr/bin/env python3
"""Every program of the build that writes a file writes it as the system's
writers do: through a fresh temporary file beside the target, renamed over
it once whole.

The programs come from the build's bin folder, as the unknown-option test
(tool_conventions) finds them; each has a row in WRITERS (how it writes one
file) or in LEFT_OUT (why this walk does not write with it), so a new
program cannot be forgotten. Each writer first runs once in a clean
folder, watched (inotify): the names it makes there are its target and the
other names its command line gives, its own names that stay (a backup) and
its temporary files that go. Then:
  - a symbolic link at its target: the link stays and the file it names is
    replaced (a row may say the writer refuses links; the link and its file
    then stay as they were); a dangling link there: the file is made where
    it points (or, refused, nothing is made);
  - a symbolic link, and a dangling one, at each of its own names and
    temporary names seen, and at the names a temporary file would take if
    it were not fresh (TARGET.tmp, TARGET~, TARGET.new, TARGET.bak.tmp): the
    file a link names is left alone and nothing is made where a dangling
    one points; a link at a temporary name stays, one at an own name is
    replaced by the writer's file (or refused, said, the link left);
  - a 0600 target (owned by another user where the test runs as root): the
    new file keeps mode and owner;
  - SIGTERM, SIGINT and SIGHUP while the temporary file is being written
    (the program is stopped once one is seen, so that the signal comes
    mid-write): the program ends by the signal (a program that takes it as
    a cancel, with status 130), the target is as it was and no file is left
    beside it. A program that takes the signal as a cancel may have passed
    its last look before the rename: it then says it finished (status 0).
    That is tried again, since a program that ignores the cancel always
    ends so.

  tool_writers.py BIN_DIR SOURCE_DIR
"""
import ctypes
import os
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time

BIN, SRC = sys.argv[1], sys.argv[2]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def tools_of_bin():
    """The programs of the bin folder, as tool_conventions_test.sh lists them."""
    names = []
    for f in sorted(os.listdir(BIN)):
        p = os.path.join(BIN, f)
        if not (os.path.isfile(p) and os.access(p, os.X_OK)):
            continue
        if f.endswith(".so") or ".so." in f or f.endswith("_tests") or "_tests_" in f:
            continue
        if f.endswith("_fuzz") or f.endswith("_bench"):
            continue
        names.append(f)
    return names


# Inputs, each made once in the work folder: small ones for the quick cases,
# big ones so that writing takes long enough to be cut short.
def points_text(path, n):
    with open(path, "w") as f:
        f.write("".join(f"{i} {i * i % 1000}\n" for i in range(1, n + 1)))


def xyz_text(path, n):
    with open(path, "w") as f:
        f.write("".join(f"{i % 97} {i // 97} {(i * 31) % 17}\n" for i in range(n)))


def csv_text(path, rows, cols):
    with open(path, "w") as f:
        for r in range(rows):
            f.write(",".join(str(r * cols + c) for c in range(cols)) + "\n")


def resource_folder(path, big):
    os.makedirs(os.path.join(path, "bitmaps"), exist_ok=True)
    with open(os.path.join(path, "strings.txt"), "w") as f:
        f.write("1\thello\n")
    with open(os.path.join(path, "bitmaps", "2.png"), "wb") as f:
        f.write(os.urandom(12 << 20 if big else 4096))


def stream_folder(path, big):
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "Contents"), "wb") as f:
        f.write(os.urandom(48 << 20 if big else 8192))


def document(path, big, work):
    """A compound file made by cfbtool (zdxtool converts it)."""
    tree = os.path.join(work, "doc-tree-big" if big else "doc-tree")
    if not os.path.isdir(tree):
        stream_folder(tree, big)
    subprocess.run([os.path.join(BIN, "cfbtool"), "create", "--sector", "512", tree, path],
                   check=True, stdout=subprocess.DEVNULL)


def kvdata_document(path, big, work):
    pts = os.path.join(work, "old.txt")
    if not os.path.exists(pts):
        points_text(pts, 5)
    subprocess.run([os.path.join(BIN, "kvdata"), "xy", "put", path, pts], check=True, stdout=subprocess.DEVNULL)


def kvpage_document(path, big, work):
    subprocess.run([os.path.join(BIN, "kvpage"), "new", path], check=True, stdout=subprocess.DEVNULL)


class Writer:
    """How one program writes TARGET: `prepare(work, big)` makes its inputs
    and answers the command line for the target name; `old(path, big,
    work)` makes an existing target of the kind the program takes (a
    document it adds to or converts; a few bytes where None); `converts`
    when the target must exist (the program rewrites it); `links` is False
    for a program that refuses a link at its target; `cancels` names the
    signals it takes as a cancel (status 130, or 0 once its file is in
    place). The other names it writes come from watching it (`names`)."""

    def __init__(self, ext, prepare, old=None, converts=False, links=True, cancels=()):
        self.ext, self.prepare, self.old, self.links = ext, prepare, old, links
        self.converts, self.cancels = converts, cancels
        self.given = self.own = self.temps = ()

    @property
    def extra(self):
        """The names besides the target that a run leaves: given on its
        command line, or its own (a backup)."""
        return tuple(self.given) + tuple(self.own)


def kvrc(work, big):
    res = os.path.join(work, "res-big" if big else "res")
    if not os.path.isdir(res):
        resource_folder(res, big)
    return lambda t: ["kvrc", t, res]


def kvbiff(work, big):
    csv = os.path.join(work, "big.csv" if big else "small.csv")
    if not os.path.exists(csv):
        csv_text(csv, 16000 if big else 3, 200 if big else 3)
    return lambda t: ["kvbiff", "write", t, csv]


def kvdata(work, big):
    pts = os.path.join(work, "big.txt" if big else "small.txt")
    if not os.path.exists(pts):
        points_text(pts, 3000000 if big else 5)
    return lambda t: ["kvdata", "xy", "put", t, pts]


def kvpage(work, big):
    pts = os.path.join(work, "big.txt" if big else "small.txt")
    if not os.path.exists(pts):
        points_text(pts, 3000000 if big else 5)
    return lambda t: ["kvpage", "plot", "plot.png", pts, "--save", t]


def kvgrid(work, big):
    pts = os.path.join(work, "xyz.txt")
    if not os.path.exists(pts):
        xyz_text(pts, 400)
    return lambda t: ["kvgrid", "--method", "linear", "--size", "1500x1500" if big else "8x8", pts, t]


def cfbtool(work, big):
    tree = os.path.join(work, "tree-big" if big else "tree")
    if not os.path.isdir(tree):
        stream_folder(tree, big)
    return lambda t: ["cfbtool", "create", "--sector", "4096", tree, t]


def kvconvert(work, big):
    dat = os.path.join(work, "engine.dat")
    if not os.path.exists(dat):
        shutil.copy(os.path.join(SRC, "importers/mdf/tests/data/engine.dat"), dat)
    return lambda t: ["kvconvert", "mdf2nc", dat, t]


def zdxtool(work, big):
    return lambda t: ["zdxtool", "convert", "-s", "4096", t]


WRITERS = {
    "kvrc": Writer(".cpp", kvrc),
    "kvbiff": Writer(".xls", kvbiff),
    "kvdata": Writer(".zdx", kvdata, old=kvdata_document),
    "kvpage": Writer(".zdx", kvpage, old=kvpage_document),
    # Ctrl-C cancels the computation and the write; SIGTERM and SIGHUP end it.
    "kvgrid": Writer(".txt", kvgrid, cancels=(signal.SIGINT,)),
    "cfbtool": Writer(".cfb", cfbtool),
    "kvconvert": Writer(".nc", kvconvert, cancels=(signal.SIGINT, signal.SIGTERM, signal.SIGHUP)),
    # A link is refused (convert the file it names).
    "zdxtool": Writer(".zdx", zdxtool, old=document, converts=True, links=False),
}

LEFT_OUT = {
    "korvane": "the desktop: its documents are saved through the same writer, tested with the model",
    "qlserver": "runs scripts as quillet does; the script writers are tested through quillet",
    "quillet": "its writers are the script functions, tested one by one (protected_targets, failures_said)",
    "kvview": "writes screenshots of the views into a folder it makes",
    "gfxdemo": "writes its demonstration pictures into a folder it makes",
    "draw_images": "draws the build's own pictures into a folder of the build",
    "kvtestbed": "a database SQLite writes in place; its journal is SQLite's own recovery",
    "escape_key_probe": "a helper of the desktop tests that writes no file",
    "png_compare": "a helper of the picture tests that writes no file",
    "kv_list_builtins": "a helper of the name test that writes no file",
    "kv_list_methods": "a helper of the name test that writes no file",
    "named_streams": "a helper of the saved-document tests that writes no file",
    "resave_check": "a helper of the saved-document tests: it saves through the model's writer, tested with the model",
    "kv_roundtrip": "a helper of the round-trip test: its documents are saved through the model's writer, tested with the model",
}


def as_in_a_terminal():
    """The signals a writer is sent here take their default course in it, as
    in a program started from a terminal, also when the suite itself was
    started in the background (where a shell ignores SIGINT, and a tool
    keeps a signal it was started without)."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_DFL)


def run(argv, cwd, timeout=600):
    argv = [os.path.join(BIN, argv[0])] + argv[1:]
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          timeout=timeout)


def fresh(work, name):
    d = os.path.join(work, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    os.chmod(d, 0o777)
    return d


def old_target(w, path, work):
    """An existing target the program may replace: a document for the
    programs that convert one, else a few bytes."""
    if w.old:
        w.old(path, False, work)
    else:
        with open(path, "wb") as f:
            f.write(b"old\n")
    with open(path, "rb") as f:
        return f.read()


# inotify, for the names a writer makes in its folder.
IN_CREATE, IN_MOVED_TO, IN_NONBLOCK, IN_CLOEXEC = 0x100, 0x80, 0o4000, 0o2000000
libc = ctypes.CDLL(None, use_errno=True)


def watched_run(argv, cwd):
    """Runs the command in `cwd`; answers its result and every name made
    or renamed into that folder meanwhile, in order."""
    fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, cwd.encode(), IN_CREATE | IN_MOVED_TO) < 0:
        raise OSError(ctypes.get_errno(), "inotify")
    names = []

    def drain():
        while True:
            try:
                data = os.read(fd, 1 << 16)
            except BlockingIOError:
                return
            at = 0
            while at < len(data):
                _, _, _, n = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + n].rstrip(b"\0").decode(errors="surrogateescape")
                if name and name not in names:
                    names.append(name)
                at += 16 + n

    try:
        p = subprocess.Popen([os.path.join(BIN, argv[0])] + argv[1:], cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        while p.poll() is None:
            drain()
            time.sleep(0.002)
        out, err = p.communicate()
        drain()
    finally:
        os.close(fd)
    return p.returncode, err, names


def learn_names(tool, w, work):
    """The names the writer makes, from a run in a clean folder: those its
    command line gives (the target among them), its own that stay after it
    (a backup), and its temporary files, gone when it ends."""
    d = fresh(work, tool + "-names")
    command = w.prepare(work, False)
    target = "t" + w.ext
    if w.converts:
        old_target(w, os.path.join(d, target), work)
    argv = command(target)
    before = set(os.listdir(d))
    rc, err, made = watched_run(argv, d)
    if rc != 0:
        fail(f"{tool}: a plain run: status {rc}: {err.decode(errors='replace')}")
    after = set(os.listdir(d))
    words = set(argv[1:])
    w.given = tuple(n for n in made if n in after and n in words and n != target)
    w.own = tuple(n for n in made if n in after and n not in words and n not in before)
    w.temps = tuple(n for n in made if n not in after)
    if not w.temps:
        fail(f"{tool}: no temporary file was seen while it wrote")
    print(f"{tool}: writes {target}{''.join(' ' + n for n in w.extra)}; temporary {' '.join(w.temps)}")


def check_links(tool, w, work):
    d = fresh(work, tool + "-link")
    command = w.prepare(work, False)
    real = os.path.join(d, "real" + w.ext)
    before = old_target(w, real, work)
    os.symlink("real" + w.ext, os.path.join(d, "t" + w.ext))
    r = run(command("t" + w.ext), d)
    if not os.path.islink(os.path.join(d, "t" + w.ext)):
        fail(f"{tool}: the link at its target became a file")
    with open(real, "rb") as f:
        after = f.read()
    if w.links and (r.returncode != 0 or after == before):
        fail(f"{tool}: through a link: status {r.returncode}, the file it names "
             f"{'unchanged' if after == before else 'replaced'}: {r.stderr.decode(errors='replace')}")
    if not w.links and (r.returncode == 0 or after != before):
        fail(f"{tool}: a link at its target: status {r.returncode}, the file it names "
             f"{'unchanged' if after == before else 'changed'}")
    # A dangling link: the file is made where it points, or (a program
    # that refuses links) nothing is made.
    d = fresh(work, tool + "-dangling")
    os.symlink("real" + w.ext, os.path.join(d, "t" + w.ext))
    r = run(command("t" + w.ext), d)
    made = os.path.exists(os.path.join(d, "real" + w.ext))
    if not os.path.islink(os.path.join(d, "t" + w.ext)):
        fail(f"{tool}: the dangling link at its target became a file")
    if w.links and (r.returncode != 0 or not made):
        fail(f"{tool}: through a dangling link: status {r.returncode}, "
             f"{'a file made' if made else 'nothing made'} where it points: {r.stderr.decode(errors='replace')}")
    if not w.links and (r.returncode == 0 or made):
        fail(f"{tool}: a dangling link at its target: status {r.returncode}, "
             f"{'a file made' if made else 'nothing made'} where it points")


def check_planted(tool, w, work):
    """Links, and dangling links, at every name the writer makes but its
    target and the names its command line gives: its own names (a backup),
    its temporary names as seen, and the names a temporary file would take
    if it were not fresh."""
    target = "t" + w.ext
    guessed = [target + s for s in (".tmp", "~", ".new", ".bak.tmp", ".swp")]
    planted = list(dict.fromkeys(list(w.own) + list(w.temps) + guessed))
    command = w.prepare(work, False)
    for dangling in (False, True):
        d = fresh(work, tool + ("-dangling-names" if dangling else "-names-linked"))
        old_target(w, os.path.join(d, target), work)
        victim = os.path.join(d, "victim")
        if not dangling:
            with open(victim, "w") as f:
                f.write("victim\n")
        for k, name in enumerate(planted):
            os.symlink("missing-%d" % k if dangling else "victim", os.path.join(d, name))
        r = run(command(target), d)
        said = r.stderr.decode(errors="replace")
        kind = "a dangling link" if dangling else "a link"
        refused = r.returncode != 0
        if refused and not [n for n in w.own if n in said]:
            fail(f"{tool}: with {kind} at each of {planted}: status {r.returncode}: {said}")
        if not dangling:
            with open(victim, "rb") as f:
                if f.read() != b"victim\n":
                    fail(f"{tool}: wrote through a link at one of {planted}")
        made = [n for n in os.listdir(d) if n.startswith("missing-")]
        if made:
            fail(f"{tool}: made {made} where {kind} at one of its names points")
        for name in planted:
            path = os.path.join(d, name)
            if name in w.own:
                # Its own name: replaced by its file, or the link left
                # where the writer refused it (and said so).
                if os.path.islink(path) != refused:
                    fail(f"{tool}: {kind} at its own name {name}: status {r.returncode}, "
                         f"{'still a link' if os.path.islink(path) else 'replaced'}")
            elif not os.path.islink(path):
                fail(f"{tool}: replaced {kind} at {name}")


def check_mode(tool, w, work):
    d = fresh(work, tool + "-mode")
    command = w.prepare(work, False)
    target = os.path.join(d, "t" + w.ext)
    before = old_target(w, target, work)
    os.chmod(target, 0o600)
    owner = (65534, 65534) if os.geteuid() == 0 else (os.getuid(), os.getgid())
    if os.geteuid() == 0:
        os.chown(target, *owner)
    r = run(command("t" + w.ext), d)
    st = os.stat(target)
    with open(target, "rb") as f:
        after = f.read()
    if r.returncode != 0 or after == before:
        fail(f"{tool}: a 0600 target: status {r.returncode}: {r.stderr.decode(errors='replace')}")
    if st.st_mode & 0o7777 != 0o600 or (st.st_uid, st.st_gid) != owner:
        fail(f"{tool}: a 0600 target of {owner} became {oct(st.st_mode & 0o7777)} of {(st.st_uid, st.st_gid)}")


def check_signals(tool, w, work):
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        # A program that takes the signal as a cancel may say it finished
        # when the signal came after its last look; one that ignores the
        # cancel says so every time.
        for trial in range(3 if sig in w.cancels else 1):
            if check_signal(tool, w, work, sig) != "finished":
                break
        else:
            fail(f"{tool}: {sig.name} while writing: finished {trial + 1} times of {trial + 1}")


def check_signal(tool, w, work, sig):
    """Sends `sig` while the writer has a temporary file; "finished" when
    a program that takes it as a cancel said it finished."""
    d = fresh(work, f"{tool}-{sig.name}")
    command = w.prepare(work, True)
    target = os.path.join(d, "t" + w.ext)
    before = None
    if w.converts:
        w.old(target, True, work)
        with open(target, "rb") as f:
            before = f.read()
    start = set(os.listdir(d))
    allowed = start | {os.path.basename(target)} | set(w.extra)
    argv = command("t" + w.ext)
    p = subprocess.Popen([os.path.join(BIN, argv[0])] + argv[1:], cwd=d, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, preexec_fn=as_in_a_terminal)
    caught = None
    deadline = time.monotonic() + 600
    while caught is None and p.poll() is None and time.monotonic() < deadline:
        new = [n for n in os.listdir(d) if n not in allowed]
        if not new:
            continue
        # Stopped, so that the file seen is still being written when the
        # signal comes; else it was renamed meanwhile, and the walk goes on.
        p.send_signal(signal.SIGSTOP)
        if [n for n in os.listdir(d) if n not in allowed]:
            caught = new
            p.send_signal(sig)
        p.send_signal(signal.SIGCONT)
    if caught is None:
        p.kill()
        p.wait()
        fail(f"{tool}: no temporary file was seen while it wrote (status {p.returncode})")
        return None
    rc = p.wait(timeout=600)
    left = sorted(n for n in os.listdir(d) if n not in start and n not in w.extra)
    if rc == 0 and sig in w.cancels:
        if [n for n in left if n != os.path.basename(target)] or not os.path.exists(target):
            fail(f"{tool}: {sig.name} while writing {caught}: status 0, left {left}")
        return "finished"
    # Ended by the signal, or (a program that takes it as a cancel, as
    # kvconvert takes Ctrl-C) with the status a shell gives for Ctrl-C.
    if rc not in ((-sig, 130) if sig in w.cancels else (-sig, 128 + sig)):
        fail(f"{tool}: ended by {sig.name} while writing {caught}: status {rc}")
    if before is None:
        if left:
            fail(f"{tool}: {sig.name} while writing left {left}")
    else:
        with open(target, "rb") as f:
            if f.read() != before:
                fail(f"{tool}: {sig.name} changed its target")
        if [n for n in left if n != os.path.basename(target) and n not in w.extra]:
            fail(f"{tool}: {sig.name} while writing left {left}")
    return None


def main():
    os.environ.pop("XDG_RUNTIME_DIR", None)
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    tools = tools_of_bin()
    for must in ("kvrc", "zdxtool", "kvbiff", "kvdata", "kvpage"):
        if must not in tools:
            print(f"note: {must} is not built here")
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    os.environ["HOME"] = work
    try:
        for tool in tools:
            if tool in LEFT_OUT:
                continue
            w = WRITERS.get(tool)
            if w is None:
                fail(f"{tool}: no row in WRITERS or LEFT_OUT: say how it writes a file, or why it writes none")
                continue
            if w.old is document and "cfbtool" not in tools:
                print(f"note: {tool} not tried: cfbtool makes its documents")
                continue
            for check in (learn_names, check_links, check_planted, check_mode, check_signals):
                check(tool, w, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
