#!/usr/bin/python3
# Every Quillet example of the docs runs as printed: each code block of
# Quillet text and each `quillet -e '...'` of a command block, in a scratch
# folder of its own. A block whose first line carries a comment "// needs
# ..." (the desktop, a database, someone at a dialog) is only compiled. A
# line's comment "// prints A, B and C, a line each" is checked against what
# the block prints.
#
# Every other code block of the docs (synopses, a program's messages, the
# commands of the build, drawings) stands in LEFT_OUT below with the reason
# it does not run: a block that is neither run nor listed fails the test,
# and so does a listed one that is no longer in the docs.
#
#   doc_examples.py BINDIR DOCSDIR
#
# tests/side_by_side/scripts.py imports examples() and write_example() to
# run the same examples under two builds.
import os
import re
import subprocess
import sys
import tempfile

# A block is a command line when its first word is a program of the build or
# one of these; a C declaration is left alone; the developer pages hold
# commands and drawings, never script text.
COMMANDS = {"cd", "ctest", "gdbus", "./build.sh"}
C_WORDS = {"void", "int", "char", "double", "struct", "typedef"}
NEEDS = re.compile(r"//\s*needs\b")
ONE_LINER = re.compile(r"quillet -e '([^']*)'")
PLACEHOLDER = re.compile(r"[a-z]+")


# The blocks that run as neither script nor `quillet -e` line, by page and
# first line, with the reason.
SYNOPSIS = "a synopsis: its capitals and brackets are names and choices to fill in"
LEFT_OUT = {
    ("dev/layout.md", "platform/  xlib; handles, obj, math, grf3d, gdi, storage; fc; util, event, nc"):
        "a drawing of the folders' order, no command",
    ("dev/testing.md", "cd build-test && ctest -R '^LayerList\\.UniqueDataSetNames$' --output-on-failure"):
        "runs tests of the suite itself",
    ("dev/testing.md", "build-fuzz/bin/inter_fuzz -max_total_time=600 WORKDIR interpolation/fuzz/corpus"):
        "a fuzzing run of ten minutes in the fuzz build, " + SYNOPSIS,
    ("tools/cfbtool.md", "cfbtool list FILE                          # the storages and streams with their sizes"):
        SYNOPSIS,
    ("tools/gfxdemo.md", "build/bin/gfxdemo OUTDIR"): SYNOPSIS,
    ("tools/kvbiff.md", "build/bin/kvbiff version F | sheets F | read F [SHEET] [--kinds] | write OUT.xls IN.csv"):
        SYNOPSIS,
    ("tools/kvconvert.md", "build/bin/kvconvert mdf-info F.dat               # groups, channels, units, conversions, triggers"):
        SYNOPSIS,
    ("tools/kvdata.md", "build/bin/kvdata xy put FILE.zdx IN.txt [--float32] [--y-only] [--id N]"): SYNOPSIS,
    ("tools/kvdata.md", "build/bin/kvdata xy plot FILE.zdx OUT.png|pdf|svg [--window X0,X1,Y0,Y1]"): SYNOPSIS,
    ("tools/kvdata.md", "build/bin/kvdata contour Z.txt OUT.png|pdf|svg [--levels A,B,... | --nlevels K]"):
        SYNOPSIS,
    ("tools/kvdata.md", "build/bin/kvdata xyz grid IN.txt OUT.zdx [--matrix] [--method linear|akima|tps]"):
        SYNOPSIS,
    ("tools/kvdata.md", "build/bin/kvdata northline PTS.txt [--type 1|2|3|4] [OUT.png]"): SYNOPSIS,
    ("tools/kvgrid.md", "build/bin/kvgrid --method linear|akima|tps --size NXxNY \\"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage blocks OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage picture FILE.zdx IMAGE... --mode 1|2|3"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage tables OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage lists OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage copy              # holds three blocks on the clipboard"):
        "needs a display whose clipboard another program reads",
    ("tools/kvpage.md", "build/bin/kvpage axes OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage layout OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage plot OUT.png|pdf|svg DATA.txt... [--diagrams N] [--log x,y] [--reverse x,y]"):
        SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage tools OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage forms OUTDIR"): SYNOPSIS,
    ("tools/kvpage.md", "build/bin/kvpage new FILE.zdx [--pages N] [--title TEXT]"): SYNOPSIS,
    ("tools/kvpage.md", "kvpage: doc.zdx: damaged stream \"Page 0\""): "kvpage's messages, as it prints them",
    ("tools/kvrc.md", "kvrc OUT.cpp FOLDER..."): SYNOPSIS,
    ("tools/kvrc.md", "draw_images OUTDIR"): SYNOPSIS,
    ("tools/kvtestbed.md", "build/bin/kvtestbed init DIR 7                        # a new DIR/testbed7.sqlite"):
        SYNOPSIS,
    ("tools/kvview.md", "kvview shots OUTDIR [POINTS]"): SYNOPSIS + "; needs a display",
    ("tools/qlserver.md", "qlserver job.vn          # runs the start-up script, then job.vn, and exits"):
        SYNOPSIS,
    ("tools/qlserver.md", "gdbus call --session --dest org.korvane.Quillet --object-path /Quillet \\"):
        "needs qlserver running on a session bus",
    ("tools/quillet.md", "quillet FILE.vn ...            # runs the files in turn"):
        SYNOPSIS + "; its `quillet -e` line runs",
    ("tools/setupaux.md", "void Fn(void* parent, int string_size, char* variables, void** stack);"):
        "a C declaration of the plug-in interface",
    ("tools/zdxtool.md", "zdxtool convert -i FILE...             # prints each file's sector size"): SYNOPSIS,
    ("user/desktop.md", "./build.sh run [ARGS ...]          # builds, then build/bin/korvane ARGS"):
        "builds and starts the desktop program, which needs a display",
    ("user/desktop.md", "gdbus call --session --dest org.korvane.Application --object-path /Application \\"):
        "needs korvane running on a session bus",
    ("user/quillet.md", "quillet FILE.vn ...            # runs the files in turn"): SYNOPSIS,
}
PRINTS = re.compile(r"//\s*prints (.+), a line each\s*$")


def code_blocks(path):
    """(first line number, lines) of each indented code block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if not (lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip())):
            i += 1
            continue
        start, block = i, []
        while i < len(lines) and (
            lines[i].startswith("    ")
            or (not lines[i].strip() and i + 1 < len(lines) and lines[i + 1].startswith("    "))
        ):
            block.append(lines[i][4:])
            i += 1
        yield start + 1, block


def first_word(block):
    # "kvpage: ..." is that program's own message, shown as it prints it.
    word = block[0].split()[0].rstrip(":") if block[0].split() else ""
    return word[len("build/bin/"):] if word.startswith("build/bin/") else word


def examples(docs, bindir, left_out):
    """(where, text, compile only) of every example of the docs (the folder
    docs; a command block's first word is a program when bindir holds it);
    each block that runs as neither goes into left_out as (page, first
    line)."""
    for root, _, files in sorted(os.walk(docs)):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            path = os.path.join(root, name)
            page = os.path.relpath(path, os.path.dirname(docs))
            key = os.path.relpath(path, docs)
            developer = os.path.relpath(root, docs).split(os.sep)[0] == "dev"
            for line, block in code_blocks(path):
                word = first_word(block)
                if word in COMMANDS or (word and os.path.isfile(os.path.join(bindir, word))):
                    ran = 0
                    for k, text in enumerate(block):
                        for m in ONE_LINER.finditer(text):
                            if PLACEHOLDER.fullmatch(m.group(1)):
                                continue  # the synopsis's "quillet -e 'statements'"
                            ran += 1
                            yield "%s:%d" % (page, line + k), m.group(1), False
                    # A command block runs whole when each of its lines is a
                    # `quillet -e` that ran.
                    if ran != sum(1 for text in block if text.strip()):
                        left_out.append((key, block[0]))
                elif not developer and word not in C_WORDS:
                    yield "%s:%d" % (page, line), "\n".join(block) + "\n", bool(NEEDS.search(block[0]))
                else:
                    left_out.append((key, block[0]))


def printed_lines(text):
    """The lines a block's comments say it prints, or None."""
    want = None
    for line in text.split("\n"):
        m = PRINTS.search(line)
        if m:
            items = re.split(r", | and ", m.group(1))
            want = (want or []) + [i.strip() for i in items]
    return want


def write_example(scratch, text, compile_only):
    """Writes the example as scratch/example.vn, the file quillet runs."""
    with open(os.path.join(scratch, "example.vn"), "w", encoding="cp1252") as f:
        # Compiled as the body of a function that is never called: the
        # functions of libraries it would load are then names to be
        # found when it runs, not unknown ones.
        f.write("def compiled_only() {\n%s}\n" % text if compile_only else text)


def run(quillet, where, text, compile_only):
    with tempfile.TemporaryDirectory() as scratch:
        write_example(scratch, text, compile_only)
        args = [quillet, "example.vn"]
        env = dict(os.environ, TMPDIR=scratch)
        try:
            p = subprocess.run(args, cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, errors="replace", timeout=120)
        except subprocess.TimeoutExpired:
            return "%s: did not end within 120 s" % where
        want = None if compile_only else printed_lines(text)
        if want is not None and p.returncode == 0:
            got = [l.strip() for l in p.stdout.split("\n") if l.strip()]
            if got != want:
                return "%s: prints %r, its comment says %r\n%s" % (where, got, want, text)
        if p.returncode == 0 and "error" not in p.stderr:
            return None
        what = "does not compile" if compile_only else "fails (status %d)" % p.returncode
        return "%s: %s\n%s%s%s" % (where, what, text, p.stdout, p.stderr)


def main():
    bindir, docs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quillet = os.path.join(bindir, "quillet")
    left_out = []
    found = list(examples(docs, bindir, left_out))
    runs = sum(1 for e in found if not e[2])
    failures = [f for f in (run(quillet, *e) for e in found) if f]
    for page, first in left_out:
        if (page, first) not in LEFT_OUT:
            failures.append("docs/%s: the block beginning %r neither runs nor is listed in LEFT_OUT "
                            "with the reason it cannot run" % (page, first))
    for page, first in sorted(set(LEFT_OUT) - set(left_out)):
        failures.append("docs/%s: LEFT_OUT lists the block beginning %r, which the page no longer holds "
                        "(or which runs now)" % (page, first))
    for f in failures:
        print(f)
    print("%d examples (%d run, %d compiled only), %d blocks left out with their reasons, %d failing"
          % (len(found), runs, len(found) - runs, len(left_out), len(failures)))
    # An extractor that finds next to nothing checks next to nothing.
    sys.exit(1 if failures or runs < 10 else 0)


if __name__ == "__main__":
    main()
