#!/usr/bin/python3
# Every Quillet example of the docs runs as printed: each code block of
# Quillet text and each `quillet -e '...'` of a command block, in a scratch
# folder of its own. A block whose first line carries a comment "// needs
# ..." (the desktop, a database, someone at a dialog) is only compiled.
#
#   doc_examples.py BINDIR DOCSDIR
import os
import re
import subprocess
import sys
import tempfile

bindir, docs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
quillet = os.path.join(bindir, "quillet")

# A block is a command line when its first word is a program of the build or
# one of these; a C declaration is left alone; the developer pages hold
# commands and drawings, never script text.
COMMANDS = {"cd", "ctest", "gdbus", "./build.sh"}
C_WORDS = {"void", "int", "char", "double", "struct", "typedef"}
NEEDS = re.compile(r"//\s*needs\b")
ONE_LINER = re.compile(r"quillet -e '([^']*)'")
PLACEHOLDER = re.compile(r"[a-z]+")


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


def examples():
    """(where, text, compile only) of every example of the docs."""
    for root, _, files in sorted(os.walk(docs)):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            path = os.path.join(root, name)
            page = os.path.relpath(path, os.path.dirname(docs))
            developer = os.path.relpath(root, docs).split(os.sep)[0] == "dev"
            for line, block in code_blocks(path):
                word = first_word(block)
                if word in COMMANDS or os.path.exists(os.path.join(bindir, word)):
                    for k, text in enumerate(block):
                        for m in ONE_LINER.finditer(text):
                            if PLACEHOLDER.fullmatch(m.group(1)):
                                continue  # the synopsis's "quillet -e 'statements'"
                            yield "%s:%d" % (page, line + k), m.group(1), False
                elif not developer and word not in C_WORDS:
                    yield "%s:%d" % (page, line), "\n".join(block) + "\n", bool(NEEDS.search(block[0]))


def run(where, text, compile_only):
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "example.vn"), "w", encoding="cp1252") as f:
            # Compiled as the body of a function that is never called: the
            # functions of libraries it would load are then names to be
            # found when it runs, not unknown ones.
            f.write("def compiled_only() {\n%s}\n" % text if compile_only else text)
        args = [quillet, "example.vn"]
        env = dict(os.environ, TMPDIR=scratch)
        try:
            p = subprocess.run(args, cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, errors="replace", timeout=120)
        except subprocess.TimeoutExpired:
            return "%s: did not end within 120 s" % where
        if p.returncode == 0 and "error" not in p.stderr:
            return None
        what = "does not compile" if compile_only else "fails (status %d)" % p.returncode
        return "%s: %s\n%s%s%s" % (where, what, text, p.stdout, p.stderr)


found = list(examples())
runs = sum(1 for e in found if not e[2])
failures = [f for f in (run(*e) for e in found) if f]
for f in failures:
    print(f)
print("%d examples (%d run, %d compiled only), %d failing" % (len(found), runs, len(found) - runs, len(failures)))
# An extractor that finds next to nothing checks next to nothing.
sys.exit(1 if failures or runs < 10 else 0)
