#!/usr/bin/env python3
"""Every sentence the runtime says about files through x_said has its
German text in platform/xlib/src/x_reason.cpp, and the table holds no
sentence that no code says any more.

usage: said_texts.py REPO_ROOT
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
LITERAL = r'"((?:\\.|[^"\\\n])*)"'
CALL = re.compile(r"\bx_said\(\s*" + LITERAL)
table_file = os.path.join(root, "platform", "xlib", "src", "x_reason.cpp")
with open(table_file, encoding="utf-8") as f:
    source = f.read()
start = source.index("kGermanSaid")
rows = re.findall(r"\{\s*" + LITERAL + r"\s*,\s*((?:" + LITERAL + r"\s*)+)\}", source[start:])
german = {}
for english, rest, _ in rows:
    german[english] = "".join(re.findall(LITERAL, rest))

said = {}
for top, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build") and d not in ("tests", "fuzz")]
    for name in files:
        if not re.search(r"\.(c|cc|cpp|h|hpp)$", name):
            continue
        path = os.path.join(top, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            for no, line in enumerate(f, 1):
                for m in CALL.finditer(line):
                    said.setdefault(m.group(1), "%s:%d" % (os.path.relpath(path, root), no))

problems = []
for text, where in sorted(said.items()):
    if text not in german:
        problems.append("%s: x_said(%r) has no German text in x_reason.cpp" % (where, text))
    elif text.count("%s") != german[text].count("%s"):
        problems.append("%s: the German of %r takes another number of texts" % (where, text))
for text in sorted(set(german) - set(said)):
    problems.append("x_reason.cpp translates %r, which no code says" % text)
for p in problems:
    print(p)
if problems:
    sys.exit(1)
print("said_texts: %d sentences, each with its German text" % len(said))
