#!/usr/bin/python3
# Everything a user runs, by two builds side by side: each item runs under
# the old build and under the new one, each side in a scratch folder of its
# own, and every item whose result differs is printed with what differs,
# then the counts of each group. The groups:
#   examples  the scripts of examples/ (`quillet NAME.vn`, as
#             examples/run_example.sh runs them)
#   docs      the Quillet examples of docs/, as tests/doc_examples.py finds
#             and runs them (its extraction, imported)
#   scripts   every test script with an expected output, run as its CTest
#             registration runs it: interpreter/tests/run_script.sh (in a
#             copy of its folder, NAME.args, NAME.stdin), netcdf_sheet/
#             tests/run_nc_script.sh (its module's tests/data and scripts
#             beside it, NAME.setup first, KVTESTBED), and the scripts that
#             save documents (app/diagram/tests/saved, app/model/tests/docs)
#   reopened  every .zdx the scripts of the last kind leave, read by both
#             builds (`kvpage info FILE` and a script that prints every
#             page's objects' main values): the old build's file read by the
#             new build and the new build's file by the old one, against
#             what its own build reads
# A run's result is its standard output, its standard error, its exit
# status and the files it leaves in its folder (new or changed), and the
# names of the files left in TMPDIR. Files are compared by kind: PNG, BMP
# and JPEG by pixels within png_compare's tolerance (app/diagram/tests/
# png_compare.cpp), PDF page by page (pdftoppm at 50 dpi, then png_compare),
# SVG as text, else by pixels (rsvg-convert), .zdx documents stream by
# stream (the property sets' times masked), other files as bytes, or as
# normalised text when both are text.
# Normalised before comparing, as they vary from run to run: the paths of
# the scratch folders, of the two builds' bin folders and of the work
# folder; temporary files' random names (tmp.XXXXXXXXXX, NAME.XXXXXX
# beside a file); times of day (12:34:56), dates (2026-12-18, 18.12.2026,
# Dec 18 2026, 18 Dec 2026) and process ids ("pid 1234").
#   tests/side_by_side/scripts.py [--group G[,G...]] [--match REGEX] OLD_BIN NEW_BIN
# e.g. tests/side_by_side/scripts.py ../prev/build/bin build/bin
# Pictures are compared by NEW_BIN/png_compare (KV_PNG_COMPARE names
# another). KV_JOBS (default: half the processors) items run at once;
# KV_SIDE_TIMEOUT (default 60) the seconds one run may take: a run that
# takes longer is killed and reported as a hang; KV_SIDE_LINES (default
# 12) limits the lines shown of each difference; KV_SIDE_KEEP=1 keeps the
# scratch folders (their path is printed).
# Exit status: 0 when every item gives the same result under both builds,
# 1 when one differs (or hangs on either side), 2 on wrong use.
import difflib
import filecmp
import hashlib
import importlib.util
import multiprocessing
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))
TIMEOUT = float(os.environ.get("KV_SIDE_TIMEOUT", "60"))
LINES = int(os.environ.get("KV_SIDE_LINES", "12"))

# Folders of test scripts with an expected output that no group runs, with
# the reason; any other such folder is said at the end as not compared.
NOT_COMPARED = {
    "app/shell/tests/scripts": "the desktop program's start-up scripts (korvane -ini), no quillet runs",
    "interpreter/tests/long_lines": "lines its shell test makes and types at the prompt",
    "tests/locale": "run under several locales by their shell tests",
}
# Folders of scripts that save documents, run as run_saved.sh runs them.
SAVED = ["app/diagram/tests/saved", "app/model/tests/docs"]

# The script that reads one document (group reopened): every page, its
# diagrams and their contents with their class, name and main values.
WALK = r'''
loadlib("lm_lib");
file = getenv("KV_SIDE_FILE");
format(-1); format("e"); format(1, 17);  // 17 digits: every bit of a number
// print takes no text joined to a number: each value goes on a line. The
// lists of handles start with a 0, which is no handle, as [] is no value.
def Show(what, h, ids) {
  for (id in ids) {
    try { v = ObjGet(h, id); print what + " get", id, v; } except (1) { print what + " get", id, "error", GetExceptionCode(); }
  }
}
d = 0;
try { d = ObjCreate("OBJ_DOCUMENT", file, 1); } except (1) { print "document error", GetExceptionCode(); }
if (d) {
  Show("document", d, [11, 12, 13, 23, 24, 25]);
  pages = [0];
  c = ObjGetFirst(d, "OBJ_PAGE");
  while (c) { pages = [pages, c]; c = ObjGetNext(d, "OBJ_PAGE"); }
  for (p in pages) {
    if (p == 0) { continue; }
    print "page";
    Show("page", p, [11, 1, 12, 22, 23]);
    layers = [0];
    try { layers = ObjGet(p, 3); } except (1) { print "page layers error", GetExceptionCode(); }
    for (L in layers) {
      if (L == 0) { continue; }
      print "diagram " + ObjGetClass(L) + " " + ObjGetName(L);
      Show("diagram", L, [21, 22, 23, 24, 25, 27, 56, 77, 93]);
      items = [0];
      c = ObjGetFirst(L);
      while (c) { items = [items, c]; c = ObjGetNext(L); }
      for (h in items) {
        if (h == 0) { continue; }
        kind = ObjGetClass(h);
        print "item " + kind + " " + ObjGetName(h);
        if (kind == "OBJ_XYDATASET") { Show("item", h, [1, 200, 201, 202, 3, 5, 7, 19]); }
        if (kind == "OBJ_XYZDATASET") { Show("item", h, [1, 2, 200, 201, 202]); }
      }
    }
  }
  ObjDestroy(d);
}
'''


def load_doc_examples():
    spec = importlib.util.spec_from_file_location("doc_examples", os.path.join(TREE, "tests", "doc_examples.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# ---------------------------------------------------------------- items
# An item: group, name, and how one side runs it: what to copy into the
# scratch folder, a setup program, the command line, standard input and
# the environment's changes (None: unset).

def item(group, name, copy=(), text=None, setup=None, argv=None, stdin=None, env=None, keep_zdx=False):
    return {"group": group, "name": name, "copy": list(copy), "text": text, "setup": setup,
            "argv": argv, "stdin": stdin, "env": env or {}, "keep_zdx": keep_zdx}


def example_items():
    out = []
    folder = os.path.join(TREE, "examples")
    for f in sorted(os.listdir(folder)):
        if f.endswith(".vn"):
            out.append(item("examples", "examples/" + f, copy=[os.path.join(folder, f)], argv=[f]))
    return out


def doc_items(old_bin):
    docs = load_doc_examples()
    out = []
    for where, text, compile_only in docs.examples(os.path.join(TREE, "docs"), old_bin, []):
        out.append(item("docs", where + (" (compiled)" if compile_only else ""),
                        text=(text, compile_only), argv=["example.vn"]))
    return out


def cmake_of(scripts_folder):
    # tests/scripts -> the module's CMakeLists.txt
    return os.path.join(os.path.dirname(os.path.dirname(scripts_folder)), "CMakeLists.txt")


def script_items():
    out, skipped = [], []
    folders = set()
    for root, dirs, files in os.walk(TREE):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
        rel = os.path.relpath(root, TREE)
        if rel.split(os.sep)[0] in ("examples",):
            continue
        if any(f.endswith(".out") and (f[:-4] + ".vn" in files or f[:-4] + ".stdin" in files) for f in files):
            folders.add(rel)
    for rel in sorted(folders):
        folder = os.path.join(TREE, rel)
        files = set(os.listdir(folder))
        names = sorted({f.rsplit(".", 1)[0] for f in files if f.endswith((".vn", ".stdin"))
                        and f.rsplit(".", 1)[0] + ".out" in files})
        if rel in SAVED:
            for n in names:
                out.append(item("scripts", rel + "/" + n + ".vn", copy=[os.path.join(folder, n + ".vn")],
                                argv=[n + ".vn"], stdin="/dev/null", keep_zdx=True))
            continue
        cmake = cmake_of(folder)
        text = open(cmake, encoding="utf-8").read() if os.path.basename(rel) == "scripts" and \
            os.path.exists(cmake) else ""
        env = {}
        if "QT_QPA_PLATFORM=unset" in text:
            env["QT_QPA_PLATFORM"] = None  # boxes fall back to the terminal
        if "run_nc_script.sh" in text:
            module = os.path.dirname(os.path.dirname(folder))
            copy = [os.path.join(module, "tests", "data", ".")]
            copy += [os.path.join(module, "scripts", f) for f in sorted(os.listdir(os.path.join(module, "scripts")))
                     if f.endswith(".vn")] if os.path.isdir(os.path.join(module, "scripts")) else []
            if "KVTESTBED=" in text:
                env["KVTESTBED"] = "{bin}/kvtestbed"
            for n in names:
                setup = os.path.join(folder, n + ".setup")
                out.append(item("scripts", rel + "/" + n + ".vn", copy=copy + [os.path.join(folder, n + ".vn")],
                                setup=setup if os.access(setup, os.X_OK) else None, argv=[n + ".vn"],
                                stdin="/dev/null", env=env))
        elif "run_script.sh" in text:
            for n in names:
                # As run_script.sh: NAME.stdin typed at the prompt, else
                # NAME.args (or NAME.vn) on the command line, in the folder.
                if n + ".stdin" in files:
                    argv, stdin = [], n + ".stdin"
                elif n + ".args" in files:
                    argv, stdin = open(os.path.join(folder, n + ".args")).read().split(), "/dev/null"
                else:
                    argv, stdin = [n + ".vn"], "/dev/null"
                out.append(item("scripts", rel + "/" + n + (".vn" if n + ".vn" in files else ".stdin"),
                                copy=[os.path.join(folder, ".")], argv=argv, stdin=stdin, env=env))
        elif rel not in NOT_COMPARED:
            skipped.append(rel)
    return out, skipped


# ---------------------------------------------------------------- normalising

def normaliser(paths):
    # Longest first, so that a folder inside another is replaced whole.
    pairs = sorted(((p, tag) for p, tag in paths if p), key=lambda x: -len(x[0]))
    rules = [
        (re.compile(r"\btmp\.[A-Za-z0-9]{6,12}\b"), "tmp.<random>"),
        (re.compile(r"(\.[A-Za-z0-9_-]+)\.[A-Za-z0-9]{6}\b(?=[\s\"':,).~]|$)"), r"\1.<random>"),
        (re.compile(r"\b\d{4}-\d\d-\d\d([T ]\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d:?\d\d)?)?\b"), "<date>"),
        (re.compile(r"\b\d\d?\.\d\d?\.\d{4}\b"), "<date>"),
        (re.compile(r"\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +\d\d? +\d{4}\b"), "<date>"),
        (re.compile(r"\b\d\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4}\b"), "<date>"),
        (re.compile(r"\b\d\d?:\d\d:\d\d(\.\d+)?\b"), "<time>"),
        (re.compile(r"\b(pid|PID|process) \d+\b"), r"\1 <pid>"),
    ]

    def norm(text):
        for p, tag in pairs:
            text = text.replace(p, tag)
        for rule, to in rules:
            text = rule.sub(to, text)
        return text
    return norm


# ---------------------------------------------------------------- running

def snapshot(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            p = os.path.join(root, f)
            if os.path.islink(p) or not os.path.isfile(p):
                continue
            with open(p, "rb") as fh:
                out[os.path.relpath(p, folder)] = hashlib.sha1(fh.read()).hexdigest()
    return out


def run_command(argv, cwd, env, stdin_path):
    """(status, stdout, stderr); status is 'hang' after the timeout."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        try:
            out, err = p.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out, err = p.communicate()
            return "hang (killed after %g s)" % TIMEOUT, out, err
        status = p.returncode
        return ("signal %d" % -status if status < 0 else str(status)), out, err
    finally:
        if stdin_path:
            stdin.close()


def side_env(bin_dir, home, extra):
    env = dict(os.environ)
    for d in ("run", "tmp", "config"):
        os.makedirs(os.path.join(home, d), mode=0o700, exist_ok=True)
    env.update({"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": os.path.join(home, "run"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "TMPDIR": os.path.join(home, "tmp"),
                "KV_TEST_DATA": os.path.join(TREE, "tests", "data"),
                "KV_BIN_DIR": bin_dir})
    for k, v in extra.items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v.replace("{bin}", bin_dir)
    return env


def run_side(it, bin_dir, base):
    """Runs the item under one build in base/folder; its result."""
    folder, home = os.path.join(base, "folder"), os.path.join(base, "env")
    os.makedirs(folder)
    env = side_env(bin_dir, home, it["env"])
    for src in it["copy"]:
        if src.endswith("/."):
            if os.path.isdir(src[:-2]):
                shutil.copytree(src[:-2], folder, dirs_exist_ok=True)
        elif os.path.exists(src):
            shutil.copy(src, folder)
    if it["text"]:
        load_doc_examples().write_example(folder, *it["text"])
    result = {"bin": bin_dir, "folder": folder}
    if it["setup"]:
        status, out, err = run_command([it["setup"]], folder, env, "/dev/null")
        if status != "0":
            result["setup"] = "setup failed: %s %s" % (status, (out + err).decode(errors="replace")[-300:])
    before = snapshot(folder)
    argv = [os.path.join(bin_dir, "quillet")] + it["argv"]
    stdin = it["stdin"] and (it["stdin"] if os.path.isabs(it["stdin"]) else os.path.join(folder, it["stdin"]))
    status, out, err = run_command(argv, folder, env, stdin)
    result.update(status=status, stdout=out.decode("utf-8", errors="replace"),
                  stderr=err.decode("utf-8", errors="replace"))
    after = snapshot(folder)
    result["files"] = sorted(f for f, h in after.items() if before.get(f) != h)
    result["tmp"] = sorted(os.listdir(os.path.join(home, "tmp")))
    return result


# ---------------------------------------------------------------- compound files

def cfb_streams(path):
    """{stream path: bytes} of an OLE compound file, or raises ValueError."""
    data = open(path, "rb").read()
    if len(data) < 512 or data[:8] != b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
        raise ValueError("not a compound file")
    ssz = 1 << struct.unpack_from("<H", data, 0x1E)[0]
    mssz = 1 << struct.unpack_from("<H", data, 0x20)[0]
    nfat, dir_start = struct.unpack_from("<II", data, 0x2C)
    cutoff, minifat_start, nminifat, difat_start, ndifat = struct.unpack_from("<IIIII", data, 0x38)

    def sector(n):
        off = (n + 1) * ssz
        if off + ssz > len(data) + ssz:
            raise ValueError("sector %d beyond the end" % n)
        return data[off:off + ssz]
    difat = list(struct.unpack_from("<109I", data, 0x4C))
    s, guard = difat_start, 0
    while s < 0xFFFFFFFA and guard < 100000:
        words = struct.unpack("<%dI" % (ssz // 4), sector(s))
        difat += words[:-1]
        s, guard = words[-1], guard + 1
    fat = []
    for s in difat[:nfat]:
        fat += struct.unpack("<%dI" % (ssz // 4), sector(s))

    def chain(start, table, limit):
        out, s = [], start
        while s < 0xFFFFFFFA:
            if s >= len(table) or len(out) > limit:
                raise ValueError("broken sector chain")
            out.append(s)
            s = table[s]
        return out
    big = len(data) // ssz + 1

    def read(start, size=None):
        b = b"".join(sector(s) for s in chain(start, fat, big))
        return b if size is None else b[:size]
    dirs = read(dir_start)
    entries = []
    for k in range(len(dirs) // 128):
        e = dirs[k * 128:(k + 1) * 128]
        nlen = struct.unpack_from("<H", e, 0x40)[0]
        name = e[:max(nlen - 2, 0)].decode("utf-16-le", errors="replace")
        kind = e[0x42]
        left, right, child = struct.unpack_from("<iii", e, 0x44)
        start = struct.unpack_from("<I", e, 0x74)[0]
        size = struct.unpack_from("<Q", e, 0x78)[0] if ssz == 4096 else struct.unpack_from("<I", e, 0x78)[0]
        entries.append((name, kind, left, right, child, start, size))
    if not entries:
        raise ValueError("no root entry")
    root = entries[0]
    ministream = read(root[5], root[6]) if root[6] else b""
    minifat = []
    if nminifat:
        mf = read(minifat_start)
        minifat = list(struct.unpack("<%dI" % (len(mf) // 4), mf))
    out = {}

    def visit(k, prefix, depth):
        if k < 0 or k >= len(entries) or depth > 1000:
            return
        name, kind, left, right, child, start, size = entries[k]
        visit(left, prefix, depth + 1)
        visit(right, prefix, depth + 1)
        path = prefix + name
        if kind == 2:
            if size < cutoff:
                b = b"".join(ministream[s * mssz:(s + 1) * mssz] for s in chain(start, minifat, len(minifat)))
                out[path] = b[:size]
            else:
                out[path] = read(start, size)
        elif kind == 1:
            visit(child, path + "/", depth + 1)
    visit(root[4], "", 0)
    return out


def mask_property_set(b):
    # The summary information's times (saved, printed, edited) change with
    # every save: each FILETIME property's value is set to zero.
    try:
        b = bytearray(b)
        nsets = struct.unpack_from("<I", b, 24)[0]
        for k in range(nsets):
            off = struct.unpack_from("<I", b, 28 + 20 * k + 16)[0]
            count = struct.unpack_from("<I", b, off + 4)[0]
            for j in range(count):
                poff = struct.unpack_from("<I", b, off + 8 + 8 * j + 4)[0]
                if struct.unpack_from("<H", b, off + poff)[0] == 0x40:
                    b[off + poff + 4:off + poff + 12] = bytes(8)
        return bytes(b)
    except struct.error:
        return bytes(b)


# ---------------------------------------------------------------- comparing files

def png_compare_of(bin_dir):
    return os.environ.get("KV_PNG_COMPARE") or os.path.join(bin_dir, "png_compare")


def pixels_alike(a, b, compare, smooth=False):
    argv = [compare] + (["--smooth"] if smooth else []) + [a, b]
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    return p.returncode == 0, p.stdout.decode(errors="replace").strip()


def text_of(path):
    try:
        return open(path, encoding="utf-8").read()
    except (UnicodeDecodeError, ValueError):
        return None


def compare_file(a, b, norm, compare, scratch):
    """None when alike, else a short account of the difference."""
    if filecmp.cmp(a, b, shallow=False):
        return None
    os.makedirs(scratch, exist_ok=True)
    ext = os.path.splitext(a)[1].lower()
    if ext in (".png", ".bmp", ".jpg", ".jpeg"):
        ok, said = pixels_alike(a, b, compare)
        return None if ok else "pixels differ (png_compare: %s)" % said
    if ext == ".pdf":
        pages = []
        for k, f in enumerate((a, b)):
            d = os.path.join(scratch, "pdf%d" % k)
            os.makedirs(d, exist_ok=True)
            p = subprocess.run(["pdftoppm", "-r", "50", "-png", f, os.path.join(d, "p")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            if p.returncode != 0:
                pages.append(None)
            else:
                pages.append(sorted(os.path.join(d, x) for x in os.listdir(d)))
        if pages[0] is None or pages[1] is None:
            return "pdftoppm reads %s" % ("neither" if pages[0] is None and pages[1] is None else
                                          "the old one only" if pages[1] is None else "the new one only")
        if len(pages[0]) != len(pages[1]):
            return "%d pages, %d pages" % (len(pages[0]), len(pages[1]))
        bad = [k + 1 for k, (x, y) in enumerate(zip(*pages)) if not pixels_alike(x, y, compare)[0]]
        return "pages %s differ in pixels" % bad if bad else None
    if ext == ".zdx":
        try:
            sa = cfb_streams(a)
        except Exception as e:  # a damaged file, whatever the reader trips on
            sa = "unreadable (%s)" % e
        try:
            sb = cfb_streams(b)
        except Exception as e:  # a damaged file, whatever the reader trips on
            sb = "unreadable (%s)" % e
        if isinstance(sa, str) or isinstance(sb, str):
            return None if sa == sb else "old %s, new %s" % (
                sa if isinstance(sa, str) else "readable", sb if isinstance(sb, str) else "readable")
        said = []
        if set(sa) != set(sb):
            said.append("streams only old: %s; only new: %s" % (sorted(set(sa) - set(sb)), sorted(set(sb) - set(sa))))
        for s in sorted(set(sa) & set(sb)):
            x, y = sa[s], sb[s]
            if s.split("/")[-1].startswith("\x05"):
                x, y = mask_property_set(x), mask_property_set(y)
            if x != y:
                at = next((k for k in range(min(len(x), len(y))) if x[k] != y[k]), min(len(x), len(y)))
                said.append("stream %r: %d and %d bytes, first difference at byte %d" % (s, len(x), len(y), at))
        return "; ".join(said) or None
    ta, tb = text_of(a), text_of(b)
    if ta is not None and tb is not None:
        if norm(ta) == norm(tb):
            return None
        if ext == ".svg":
            made = []
            for k, f in enumerate((a, b)):
                out = os.path.join(scratch, "svg%d.png" % k)
                p = subprocess.run(["rsvg-convert", "-o", out, f], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=TIMEOUT)
                made.append(out if p.returncode == 0 else None)
            if all(made) and pixels_alike(made[0], made[1], compare)[0]:
                return None
        return "text differs\n" + diff_lines(norm(ta), norm(tb))
    return "bytes differ (%d and %d bytes)" % (os.path.getsize(a), os.path.getsize(b))


def diff_lines(a, b):
    lines = list(difflib.unified_diff(a.splitlines(), b.splitlines(), "old", "new", lineterm="", n=1))[2:]
    shown = lines[:LINES] + (["... (%d more lines)" % (len(lines) - LINES)] if len(lines) > LINES else [])
    return "\n".join("      " + l for l in shown)


def compare_results(old, new, norm, compare, scratch):
    """(kinds, details) of what differs between two runs."""
    kinds, details = [], []
    if norm(old.get("setup", "")) != norm(new.get("setup", "")):
        kinds.append("setup")
        details.append("    setup: old %s; new %s" % (norm(old.get("setup", "ran")), norm(new.get("setup", "ran"))))
    if "hang" in old["status"] or "hang" in new["status"]:
        kinds.append("hang")
    if old["status"] != new["status"] or "hang" in old["status"]:
        kinds.append("status")
        details.append("    status: old %s, new %s" % (old["status"], new["status"]))
    for stream in ("stdout", "stderr"):
        a, b = norm(old[stream]), norm(new[stream])
        if a != b:
            kinds.append(stream)
            details.append("    %s:\n%s" % (stream, diff_lines(a, b)))
    # By normalised name: a temporary file's random part is no difference.
    na, nb = {norm(f): f for f in old["files"]}, {norm(f): f for f in new["files"]}
    fa, fb = set(na), set(nb)
    if fa != fb:
        kinds.append("files left")
        details.append("    files left: only old %s; only new %s" % (sorted(fa - fb), sorted(fb - fa)))
    for f in sorted(fa & fb):
        said = compare_file(os.path.join(old["folder"], na[f]), os.path.join(new["folder"], nb[f]), norm, compare,
                            os.path.join(scratch, "cmp", f.replace("/", "_")))
        if said:
            kinds.append("file " + f)
            details.append("    %s: %s" % (f, said))
    ta, tb = [norm(x) for x in old["tmp"]], [norm(x) for x in new["tmp"]]
    if ta != tb:
        kinds.append("TMPDIR")
        details.append("    left in TMPDIR: old %s; new %s" % (old["tmp"], new["tmp"]))
    return kinds, details


def norm_for(old_bin, new_bin, work, *results):
    paths = [(old_bin, "<bin>"), (new_bin, "<bin>"), (os.path.realpath(old_bin), "<bin>"),
             (os.path.realpath(new_bin), "<bin>")]
    for r in results:
        base = os.path.dirname(r["folder"])
        for p in (r["folder"], os.path.realpath(r["folder"])):
            paths.append((p, "<folder>"))
        for p in (os.path.join(base, "env"), os.path.realpath(os.path.join(base, "env"))):
            paths.append((p, "<env>"))
    paths += [(work, "<work>"), (os.path.realpath(work), "<work>")]
    return normaliser(paths)


def run_item(args):
    it, old_bin, new_bin, work, index = args
    scratch = os.path.join(work, "item%04d" % index)
    old = run_side(it, old_bin, os.path.join(scratch, "old"))
    new = run_side(it, new_bin, os.path.join(scratch, "new"))
    norm = norm_for(old_bin, new_bin, work, old, new)
    kinds, details = compare_results(old, new, norm, png_compare_of(new_bin), scratch)
    kept = {}
    if it["keep_zdx"]:
        for side, r in (("old", old), ("new", new)):
            for f in r["files"]:
                if f.endswith(".zdx"):
                    keep = os.path.join(work, "zdx%04d" % index, side)
                    os.makedirs(keep, exist_ok=True)
                    shutil.copy(os.path.join(r["folder"], f), os.path.join(keep, f.replace("/", "_")))
                    kept.setdefault(f.replace("/", "_"), {})[side] = os.path.join(keep, f.replace("/", "_"))
    if not os.environ.get("KV_SIDE_KEEP"):
        shutil.rmtree(scratch, ignore_errors=True)
    return it["group"], it["name"], kinds, details, kept, len(set(old["files"]) & set(new["files"]))


# ---------------------------------------------------------------- reopened documents

def read_document(path, bin_dir, base):
    """What one build reads of one document: kvpage info, then the walk."""
    folder = os.path.join(base, "folder")
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copy(path, copy)
    env = side_env(bin_dir, os.path.join(base, "env"), {})
    with open(os.path.join(base, "walk.vn"), "w", encoding="cp1252") as f:
        f.write(WALK)
    status, out, err = run_command([os.path.join(bin_dir, "kvpage"), "info", os.path.basename(path)], folder, env, None)
    text = "kvpage info: status %s\n%s%s" % (status, out.decode(errors="replace"), err.decode(errors="replace"))
    env["KV_SIDE_FILE"] = os.path.basename(path)
    status, out, err = run_command([os.path.join(bin_dir, "quillet"), os.path.join(base, "walk.vn")], folder, env, None)
    text += "walk: status %s\n%s%s" % (status, out.decode(errors="replace"), err.decode(errors="replace"))
    return text, folder


def reopen_item(args):
    name, files, old_bin, new_bin, work, index = args
    scratch = os.path.join(work, "reopen%04d" % index)
    reads = {}
    paths = [(old_bin, "<bin>"), (new_bin, "<bin>"), (work, "<work>")]
    for writer in ("old", "new"):
        if writer not in files:
            continue
        for reader, bin_dir in (("old", old_bin), ("new", new_bin)):
            text, folder = read_document(files[writer], bin_dir, os.path.join(scratch, writer + reader))
            paths += [(folder, "<folder>"), (os.path.dirname(folder) + "/env", "<env>"),
                      (os.path.dirname(folder), "<base>")]
            reads[writer, reader] = text
    norm = normaliser(paths)
    reads = {k: norm(v) for k, v in reads.items()}
    kinds, details = [], []
    if set(files) != {"old", "new"}:
        kinds.append("written by one build only")
    for writer, other in (("old", "new"), ("new", "old")):
        if (writer, writer) in reads and reads[writer, other] != reads[writer, writer]:
            kinds.append("%s build's file read otherwise by the %s build" % (writer, other))
            details.append("    %s's file, read by %s (-) and by %s (+):\n%s" % (
                writer, writer, other, diff_lines(reads[writer, writer], reads[writer, other])))
    if ("old", "old") in reads and ("new", "new") in reads and reads["old", "old"] != reads["new", "new"]:
        kinds.append("each build reads its own file otherwise")
        details.append("    old's file read by old (-), new's by new (+):\n%s" % diff_lines(reads["old", "old"],
                                                                                          reads["new", "new"]))
    if any("status hang" in v for v in reads.values()):
        kinds.append("hang")
    if not os.environ.get("KV_SIDE_KEEP"):
        shutil.rmtree(scratch, ignore_errors=True)
    return "reopened", name, kinds, details, {}, len(reads)


# ---------------------------------------------------------------- main

def main():
    words, opts = sys.argv[1:], {"--group": "examples,docs,scripts,reopened", "--match": ""}
    while len(words) > 2 and words[0] in opts:
        opts[words[0]] = words[1]
        words = words[2:]
    if len(words) != 2 or words[0].startswith("-") or words[1].startswith("-"):
        header = open(__file__, encoding="utf-8").read().split("\nimport ", 1)[0].split("\n")[1:]
        sys.stderr.write("".join(l[2:] + "\n" for l in header))
        sys.exit(2)
    old_bin, new_bin = os.path.abspath(words[0]), os.path.abspath(words[1])
    groups = opts["--group"].split(",")
    for b in (old_bin, new_bin):
        for prog in ("quillet", "kvpage"):
            if not os.access(os.path.join(b, prog), os.X_OK):
                sys.stderr.write("scripts.py: %s: not found\n" % os.path.join(b, prog))
                sys.exit(2)
    if not os.access(png_compare_of(new_bin), os.X_OK):
        sys.stderr.write("scripts.py: %s: not found (KV_PNG_COMPARE names another)\n" % png_compare_of(new_bin))
        sys.exit(2)
    if set(groups) - {"examples", "docs", "scripts", "reopened"}:
        sys.stderr.write("scripts.py: groups are examples, docs, scripts, reopened\n")
        sys.exit(2)
    items, skipped = [], []
    if "examples" in groups:
        items += example_items()
    if "docs" in groups:
        items += doc_items(old_bin)
    if "scripts" in groups or "reopened" in groups:
        found, skipped = script_items()
        # The documents to reopen come from the saved scripts' runs.
        items += [i for i in found if "scripts" in groups or i["keep_zdx"]]
    if opts["--match"]:
        items = [i for i in items if re.search(opts["--match"], i["name"])]
    jobs = int(os.environ.get("KV_JOBS") or max(1, (os.cpu_count() or 2) // 2))
    work = tempfile.mkdtemp(prefix="side_by_side.")
    started = time.time()
    results = []
    with multiprocessing.Pool(jobs) as pool:
        for r in pool.imap_unordered(run_item, [(it, old_bin, new_bin, work, k) for k, it in enumerate(items)]):
            results.append(r)
        if "reopened" in groups:
            docs = {}
            for group, name, _, _, kept, _ in results:
                for f, sides in kept.items():
                    docs[name + ": " + f] = sides
            if "scripts" not in groups:
                results = []
            args = [(n, docs[n], old_bin, new_bin, work, k) for k, n in enumerate(sorted(docs))]
            results += list(pool.imap_unordered(reopen_item, args))
    order = {"examples": 0, "docs": 1, "scripts": 2, "reopened": 3}
    results.sort(key=lambda r: (order[r[0]], r[1]))
    counts = {}
    for group, name, kinds, details, _, files in results:
        n = counts.setdefault(group, [0, 0, 0, 0])
        n[0] += 1
        n[3] += files
        if kinds:
            n[1] += 1
            n[2] += "hang" in kinds
            print("%s %s: %s" % (group, name, ", ".join(kinds)))
            for d in details:
                print(d)
    for rel in skipped:
        print("not compared: %s (scripts with expected output that no group runs)" % rel)
    total = [0, 0, 0, 0]
    for group in sorted(counts, key=order.get):
        n = counts[group]
        total = [t + x for t, x in zip(total, n)]
        print("%-9s %4d items, %4d the same, %4d differ (%d hang); %d %s compared"
              % (group, n[0], n[0] - n[1], n[1], n[2], n[3], "reads" if group == "reopened" else "files left"))
    print("%-9s %4d items, %4d the same, %4d differ (%d hang); %.0f s with %d jobs"
          % ("all", total[0], total[0] - total[1], total[1], total[2], time.time() - started, jobs))
    if os.environ.get("KV_SIDE_KEEP"):
        print("scratch folders kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if total[1] else 0)


if __name__ == "__main__":
    main()
