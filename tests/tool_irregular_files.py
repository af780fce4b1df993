#!/usr/bin/env python3
"""Every path a tool's command line takes, against a FIFO, a device and a
folder: refused at once, named with what it is, and left as it was.

The cases come from the tools themselves: every program of the build's bin
folder answers --help with its usage lines (a command whose line ends in
"..." gives its own lines when called without arguments), and every word of
those lines that names a file or folder (FILE, IN, OUT, DATA, IMAGE, DIR,
FOLDER, with or without an extension) is a slot. For each slot the other
words get working values (sample files made here, fresh output names, the
numbers and names below), and the slot gets
  - a FIFO with a writer waiting on it: a tool that opens it to read is seen
    by the writer going away; one that waits in open never ends (bounded).
    The text inputs that are read as a stream (STREAM_INPUTS: a pipe such as
    /dev/stdin is data there) read it instead: the writer's bytes are
    taken, and the run ends with a status of its own (the bytes are no
    numbers), not a signal;
  - a FIFO no program writes to: refused at once by every slot, also those
    that read pipes, never waited on;
  - a character device with the null device's numbers (root only): a tool
    that writes there and answers success has written into nothing;
  - a folder (not for slots that take a folder).
Each run must fail with a status of 1 or 2 (not a signal), name the path
on standard error with what it is, and leave the FIFO unopened, the device
a device and the folder empty. A word this walk has no value for fails the
test: a new option must be given a sample here.

  tool_irregular_files.py BIN_DIR SOURCE_DIR
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

BIN, SRC = sys.argv[1], sys.argv[2]

# Programs whose path arguments this walk leaves to tests of their own.
# The desktop opens its FILE in a window and goes on running; the
# interpreter and the script server read a script from a pipe on purpose
# (quillet /dev/stdin, quillet <(...)), and Ctrl-C ends such a wait.
LEFT_OUT = {
    "korvane": "the desktop opens its file in a window and keeps running",
    "quillet": "scripts are read from pipes on purpose (quillet /dev/stdin)",
    "qlserver": "scripts are read from pipes on purpose, as quillet reads them",
    "png_compare": "a helper of the picture tests, not a tool of the system",
    "kv_list_builtins": "a helper of the name test; its words name libraries, not files",
    "kv_list_methods": "a helper of the name test, given a scratch folder the test makes",
    "kv_roundtrip": "a helper of the round-trip test, given a scratch folder the test makes",
}

# Values for the words of the usage lines that name no file.
SAMPLES = {
    "N": "1", "PAGE": "1", "NAME": "x", "GROUP": "1", "MIN": "0", "MAX": "1",
    "POINTS": "10", "PATH": "Dataset 1", "TEXT": "t", "SERIES/TEST/MEASUREMENT": "s/t/m",
    "NXxNY": "4x4", "X0": "0", "X1": "3", "Y0": "0", "Y1": "9", "X": "1", "Y": "2", "I": "1", "LEVEL": "3", "LINE": "1",
}

# A file or folder: one of these words, or any capitalised word with an
# extension (Z.txt, PTS.txt).
# Inputs some commands need of their own kind, by the command's first words.
COMMAND_SAMPLES = {
    "kvpage render": {"FILE.zdx": "page.zdx"},
    "kvpage info": {"FILE.zdx": "page.zdx"},
    "kvpage picture-draw": {"FILE.zdx": "pictures.zdx"},
    "kvdata contour": {"Z.txt": "grid.txt"},
    "kvdata northline": {"PTS.txt": "xyz.txt"},
    "kvdata xyz grid": {"IN.txt": "xyz.txt"},
    "kvdata xyz info": {"FILE.zdx": "xyz.zdx"},
    "kvdata xyz z": {"FILE.zdx": "xyz.zdx"},
    "kvdata xyz isoline": {"FILE.zdx": "xyz.zdx"},
    "kvdata xyz plot": {"FILE.zdx": "xyz.zdx"},
}

# Slots of text read as a stream, by the command's first words and the slot:
# a pipe or FIFO a program writes to is read there as it comes.
STREAM_INPUTS = {
    "kvdata xy put": {"IN.txt"}, "kvdata xy add": {"IN.txt"}, "kvdata contour": {"Z.txt"},
    "kvdata northline": {"PTS.txt"}, "kvdata xyz grid": {"IN.txt"}, "kvpage plot": {"DATA.txt"},
    "kvbiff write": {"IN.csv"},
}


def reads_stream(tool, cmd, key):
    return any(("%s %s" % (tool, cmd)).startswith(prefix) and key in keys for prefix, keys in STREAM_INPUTS.items())


SLOT = re.compile(r"^(FILE|IN|OUT|DATA|IMAGE|OUTDIR|DIR|FOLDER)(\.[a-z]+)?$|^[A-Z][A-Z0-9]*\.[a-z]+$|^filename\(s\)$")
FOLDER_SLOTS = {"OUTDIR", "DIR", "FOLDER"}

failures = []
work = tempfile.mkdtemp()
env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=work, XDG_RUNTIME_DIR=work)
env.pop("KV_TRACE", None)


def run(argv, cwd, timeout=120):
    """(status, stderr); status None when the run did not end in time."""
    try:
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, ""
    return p.returncode, p.stderr.decode("utf-8", "replace")


def programs():
    names = []
    for f in sorted(os.listdir(BIN)):
        path = os.path.join(BIN, f)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            continue
        if re.search(r"\.so(\.|$)|_tests(_[0-9]+)?$|_fuzz$|_bench$", f):
            continue
        names.append(f)
    return names


def groups(text):
    """The words of a usage alternative as a tree: a list of words and
    lists (the optional parts in brackets)."""
    stack = [[]]
    word = ""
    for ch in text + " ":
        if ch in "[] ":
            if word:
                stack[-1].append(word)
                word = ""
            if ch == "[":
                stack.append([])
            elif ch == "]" and len(stack) > 1:
                inner = stack.pop()
                stack[-1].append(inner)
        else:
            word += ch
    while len(stack) > 1:
        inner = stack.pop()
        stack[-1].append(inner)
    return stack[0]


def split_depth0(line, sep):
    parts, depth, cur, i = [], 0, "", 0
    while i < len(line):
        ch = line[i]
        depth += ch == "["
        depth -= ch == "]"
        if depth == 0 and line.startswith(sep, i):
            parts.append(cur)
            cur = ""
            i += len(sep)
            continue
        cur += ch
        i += 1
    parts.append(cur)
    return parts


def usage_lines(text, tool):
    """The command alternatives of a usage text, each without the tool name."""
    alts = []
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("usage:"):
            s = s[len("usage:"):].strip()
        elif not s.startswith(tool + " "):
            continue
        if s.startswith(tool + " "):
            s = s[len(tool) + 1:]
        s = re.sub(r"\s\(.*\)$", "", s)  # a description in parentheses
        for alt in split_depth0(s, " | "):
            alt = alt.strip()
            if alt.startswith(tool + " "):
                alt = alt[len(tool) + 1:]
            alts.append(alt)
    return alts


def commands(tool):
    rc, _ = run([os.path.join(BIN, tool), "--help"], work)
    text = subprocess.run([os.path.join(BIN, tool), "--help"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True).stdout.decode("utf-8", "replace")
    seen, out = set(), []
    todo = usage_lines(text, tool)
    while todo:
        alt = todo.pop(0)
        words = alt.split()
        if not words or alt in seen:
            continue
        seen.add(alt)
        if words[-1] == "...":
            # Its own lines come from the command alone.
            for cmd in words[0].split("|"):
                _, err = run([os.path.join(BIN, tool), cmd], work)
                todo.extend(usage_lines(err, tool))
            continue
        out.append(alt)
    return out


def slot_key(word):
    w = word.rstrip(".").split("|")[0]
    w = re.sub(r"\.\.\.$", "", w)
    return w if SLOT.match(w) else None


def find_slots(tree, path=()):
    """Every slot word of the tree with its position."""
    found = []
    for i, item in enumerate(tree):
        if isinstance(item, list):
            found += find_slots(item, path + (i,))
        elif slot_key(item):
            found.append(path + (i,))
    return found


def sample_file(tool, key, cmd, name):
    """A working input for the slot `key` of `tool`, made as `name` in the run's folder."""
    ext = os.path.splitext(key)[1]
    samples = os.path.join(work, "samples")
    if key.startswith("OUT"):
        return None  # a fresh name: nothing to make
    base = key.split(".")[0]
    if base in FOLDER_SLOTS:
        src = os.path.join(samples, "testbed" if tool == "kvtestbed" else "folder")
        shutil.copytree(src, name)
        return name
    pick = {
        ".zdx": "doc.zdx", ".txt": "xyz.txt" if tool == "kvgrid" else "data.txt", ".csv": "data.csv",
        ".vn": "script.vn", ".xls": "book.xls",
    }.get(ext)
    if not pick:
        pick = {"zdxtool": "doc.zdx", "cfbtool": "doc.zdx", "kvbiff": "book.xls", "kvpage": "doc.zdx"}.get(tool)
    if tool == "kvconvert":
        pick = "pulse.fev" if cmd.startswith("fevis2nc") else "unsorted.dat" if cmd.startswith("mdf-sort") else "engine.dat"
    if base == "IMAGE":
        pick = "picture.png"
    # Inputs of a kind of their own, by the command's first words.
    for prefix, sample in COMMAND_SAMPLES.items():
        if ("%s %s" % (tool, cmd)).startswith(prefix):
            pick = sample.get(key, pick)
    if not pick:
        return "no sample"
    shutil.copy(os.path.join(samples, pick), name)
    return name


def build_argv(tree, target, values, keep):
    argv = []
    for i, item in enumerate(tree):
        here = keep + (i,)
        if isinstance(item, list):
            # An optional part only when it holds the slot under test.
            if target[:len(here)] == here:
                argv += build_argv(item, target, values, here)
            continue
        if here in values:
            argv.append(values[here])
            continue
        w = item.rstrip(".") if item.endswith("...") else item
        if w.startswith("-") or re.match(r"^[a-z0-9][a-z0-9|-]*$", w):
            argv.append(w.split("|")[0])
        elif w in SAMPLES:
            argv.append(SAMPLES[w])
        else:
            raise KeyError(item)
    return argv


def make_samples(bin_):
    samples = os.path.join(work, "samples")
    os.makedirs(os.path.join(samples, "folder"))
    os.makedirs(os.path.join(samples, "testbed"))
    with open(os.path.join(samples, "data.txt"), "w") as f:
        f.write("1 2\n2 3\n3 5\n")
    with open(os.path.join(samples, "xyz.txt"), "w") as f:
        f.write("0 0 1\n1 0 2\n0 1 3\n1 1 4\n2 2 5\n")
    with open(os.path.join(samples, "data.csv"), "w") as f:
        f.write("1,2\n3,4\n")
    with open(os.path.join(samples, "script.vn"), "w") as f:
        f.write("x = 1;\n")
    shutil.copy(os.path.join(SRC, "importers/mdf/tests/data/engine.dat"), samples)
    shutil.copy(os.path.join(SRC, "importers/fevis/fuzz/corpus/pulse.fev"), samples)
    shutil.copy(os.path.join(SRC, "importers/mdf/fuzz/corpus/unsorted_two_ids.dat"),
                os.path.join(samples, "unsorted.dat"))
    with open(os.path.join(samples, "grid.txt"), "w") as f:
        f.write("0 0 1 2\n0 1 2 3\n1 4 5 6\n2 7 8 9\n")
    steps = [
        ["kvdata", "xy", "put", "doc.zdx", "data.txt"],
        ["kvdata", "xyz", "grid", "xyz.txt", "xyz.zdx"],
        ["kvbiff", "write", "book.xls", "data.csv"],
        ["kvpage", "plot", "picture.png", "data.txt"],
        ["kvpage", "picture", "pictures.zdx", "picture.png", "--mode", "1"],
        ["kvpage", "new", "page.zdx"],
        ["kvtestbed", "init", "testbed", "1"],
    ]
    for s in steps:
        rc, err = run([os.path.join(bin_, s[0])] + s[1:], samples)
        if rc != 0:
            failures.append("sample: %s: status %s: %s" % (" ".join(s), rc, err.strip()))


def special(kind, name):
    if kind in ("fifo", "idle-fifo"):
        os.mkfifo(name)
    elif kind == "device":
        os.mknod(name, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    else:
        os.mkdir(name)


def intact(kind, name):
    st = os.lstat(name)
    if kind in ("fifo", "idle-fifo"):
        return stat.S_ISFIFO(st.st_mode)
    if kind == "device":
        return stat.S_ISCHR(st.st_mode) and st.st_rdev == os.makedev(1, 3)
    return stat.S_ISDIR(st.st_mode) and not os.listdir(name)


def check(tool, cmd, tree, target, kind, index):
    run_dir = os.path.join(work, "run%d" % index)
    os.mkdir(run_dir)
    values = {}
    key_of = {}
    for n, slot in enumerate(find_slots(tree)):
        node = tree
        for i in slot:
            node = node[i]
        key = slot_key(node)
        key_of[slot] = key
        ext = os.path.splitext(key)[1]
        if slot == target:
            values[slot] = "sp-%s%s" % (kind, ext)
        else:
            name = "s%d%s" % (n, ext)
            made = sample_file(tool, key, cmd, os.path.join(run_dir, name))
            if made == "no sample":
                failures.append("%s %s: no sample input for %s" % (tool, cmd, key))
                return
            values[slot] = name
    try:
        argv = build_argv(tree, target, values, ())
    except KeyError as e:
        failures.append("%s %s: no value for the word %s" % (tool, cmd, e.args[0]))
        return
    sp = os.path.join(run_dir, values[target])
    special(kind, sp)
    writer = None
    if kind == "fifo":
        # Waits in open until someone opens the FIFO to read.
        writer = subprocess.Popen(["sh", "-c", 'printf junk > "$1"', "sh", sp])
    before = len(failures)
    rc, err = run([os.path.join(BIN, tool)] + argv, run_dir)
    opened = False
    if writer and not intact(kind, sp):
        # The FIFO was replaced: its writer waits on a name that is gone.
        writer.kill()
        writer.wait()
        writer = None
    if writer:
        # Let a writer that still waits go, opening both ends here: its bytes
        # then wait in the pipe. A tool that opened the FIFO to read took
        # the writer before (its bytes went there, or nowhere).
        fd = os.open(sp, os.O_RDWR | os.O_NONBLOCK)
        writer.wait()
        try:
            opened = os.read(fd, 16) != b"junk"
        except BlockingIOError:
            opened = True
        os.close(fd)
    what = "%s %s (%s: %s)" % (tool, " ".join(argv), key_of[target], kind)
    first = err.strip().splitlines()[0] if err.strip() else ""
    stream = kind == "fifo" and reads_stream(tool, cmd, key_of[target])
    if rc is None:
        failures.append("%s: still waiting on it" % what)
    elif stream:
        # Read as data: the writer's bytes were taken, and the run ended.
        if rc < 0 or rc > 2:
            failures.append("%s: status %d, stderr '%s'" % (what, rc, first))
        if not opened:
            failures.append("%s: the FIFO a program writes to was not read" % what)
        opened = False
    elif rc not in (1, 2):
        failures.append("%s: status %d, stderr '%s'" % (what, rc, first))
    elif values[target] not in err or not re.search(r"regular file|[Ii]s a directory|is a folder|[Nn]ot a directory|File exists|no folder|not a folder|no regular file", err):
        failures.append("%s: stderr does not name the path with what it is: '%s'" % (what, err.strip()))
    if opened:
        failures.append("%s: the FIFO was opened" % what)
    if not intact(kind, sp):
        failures.append("%s: the %s was changed" % (what, kind))
    print("%s: %s" % (what, "ok" if len(failures) == before else failures[-1]), flush=True)
    shutil.rmtree(run_dir, ignore_errors=True)


def main():
    make_samples(BIN)
    kinds = ["fifo", "idle-fifo", "folder"]
    try:
        probe = os.path.join(work, "probe")
        special("device", probe)
        os.unlink(probe)
        kinds.insert(1, "device")
    except OSError:
        print("note: the device cases need the right to make a device (root)")
    index = 0
    walked = 0
    for tool in programs():
        if tool in LEFT_OUT:
            continue
        for cmd in commands(tool):
            tree = groups(cmd)
            for target in find_slots(tree):
                node = tree
                for i in target:
                    node = node[i]
                key = slot_key(node)
                for kind in kinds:
                    if kind == "folder" and key.split(".")[0] in FOLDER_SLOTS:
                        continue
                    index += 1
                    walked += 1
                    check(tool, cmd, tree, target, kind, index)
    print("%d runs" % walked)
    for f in failures:
        print("FAIL: " + f)
    shutil.rmtree(work, ignore_errors=True)
    if walked < 40:
        print("FAIL: only %d runs: the usage texts were not read" % walked)
        return 1
    return 1 if failures else 0


sys.exit(main())
