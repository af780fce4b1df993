#!/usr/bin/env python3
"""Every program of the build that writes a file writes it as the system's
writers do: through a fresh temporary file beside the target, renamed over
it once whole.

The programs come from the build's bin folder, as the unknown-option test
(tool_conventions) finds them; each has a row in WRITERS (how it writes one
file) or in LEFT_OUT (why this walk does not write with it), so a new
program cannot be forgotten. For each writer:
  - a symbolic link at its target: the link stays and the file it names is
    replaced (a row may say the writer refuses links; the link and its file
    then stay as they were);
  - symbolic links at the names a temporary file would take if it were not
    fresh (TARGET.tmp, TARGET~, TARGET.new, TARGET.bak.tmp): the files they
    name are left alone;
  - a 0600 target (owned by another user where the test runs as root): the
    new file keeps mode and owner;
  - SIGTERM while the temporary file is being written (the program is
    stopped once one is seen, so that the signal comes mid-write): the
    program ends by the signal, the target is as it was and no file is left
    beside it.

  tool_writers.py BIN_DIR SOURCE_DIR
"""
import os
import shutil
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
    for a program that refuses a link at its target; `extra` names other
    files the command writes beside the target."""

    def __init__(self, ext, prepare, old=None, converts=False, links=True, extra=()):
        self.ext, self.prepare, self.old, self.links, self.extra = ext, prepare, old, links, extra
        self.converts = converts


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
    "kvpage": Writer(".zdx", kvpage, old=kvpage_document, extra=("plot.png",)),
    "kvgrid": Writer(".txt", kvgrid),
    "cfbtool": Writer(".cfb", cfbtool),
    "kvconvert": Writer(".nc", kvconvert),
    # A link is refused (convert the file it names); the backup is a file
    # of its own beside the document.
    "zdxtool": Writer(".zdx", zdxtool, old=document, converts=True, links=False, extra=("t.zdx.bak",)),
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
    "kv_roundtrip": "a helper of the round-trip test: its documents are saved through the model's writer, tested with the model",
}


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


def check_temp_links(tool, w, work):
    d = fresh(work, tool + "-temps")
    command = w.prepare(work, False)
    target = "t" + w.ext
    old_target(w, os.path.join(d, target), work)
    victim = os.path.join(d, "victim")
    with open(victim, "w") as f:
        f.write("victim\n")
    planted = [target + s for s in (".tmp", "~", ".new", ".bak.tmp", ".swp")]
    for name in planted:
        os.symlink("victim", os.path.join(d, name))
    r = run(command(target), d)
    if r.returncode != 0:
        fail(f"{tool}: with links beside its target: status {r.returncode}: {r.stderr.decode(errors='replace')}")
    with open(victim) as f:
        if f.read() != "victim\n":
            fail(f"{tool}: wrote through a link at a temporary name")
    for name in planted:
        if not os.path.islink(os.path.join(d, name)):
            fail(f"{tool}: replaced the link {name}")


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


def check_sigterm(tool, w, work):
    d = fresh(work, tool + "-term")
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
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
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
            p.send_signal(signal.SIGTERM)
        p.send_signal(signal.SIGCONT)
    if caught is None:
        p.kill()
        p.wait()
        fail(f"{tool}: no temporary file was seen while it wrote (status {p.returncode})")
        return
    rc = p.wait(timeout=600)
    # Ended by the signal, or (a program that takes it as a cancel, as
    # kvconvert takes Ctrl-C) with the status a shell gives for it.
    if rc not in (-signal.SIGTERM, 130, 143):
        fail(f"{tool}: ended by SIGTERM while writing {caught}: status {rc}")
    left = sorted(n for n in os.listdir(d) if n not in start and n not in w.extra)
    if before is None:
        if left:
            fail(f"{tool}: SIGTERM while writing left {left}")
    else:
        with open(target, "rb") as f:
            if f.read() != before:
                fail(f"{tool}: SIGTERM changed its target")
        if [n for n in left if n != os.path.basename(target) and n not in w.extra]:
            fail(f"{tool}: SIGTERM while writing left {left}")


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
            for check in (check_links, check_temp_links, check_mode, check_sigterm):
                check(tool, w, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
