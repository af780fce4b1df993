#!/usr/bin/python3
# Every message of the interpreter has its German text: each English text
# it translates in the text domain "lm_sl" (the error table, the report's
# fragments and every x_get_text("lm_sl", "...") of its sources) stands as a
# msgid with a msgstr in resources/de/lm_sl.po, and the German texts keep
# the printf conversions of the English ones.
#
#   interpreter_texts.py SOURCEDIR
import ast
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
C_STRING = r'"(?:[^"\\]|\\.)*"'


def c_text(literal):
    return ast.literal_eval(literal)


def used_texts():
    texts = set()
    src = os.path.join(root, "interpreter", "src")
    for name in sorted(os.listdir(src)):
        if not name.endswith(".cpp"):
            continue
        code = open(os.path.join(src, name), encoding="utf-8").read()
        for m in re.finditer(r'x_get_text\("lm_sl",\s*(' + C_STRING + r')\)', code):
            texts.add(c_text(m.group(1)))
        if name == "errors.cpp":
            table = code[code.index("kErrors[]"):code.index("{0, nullptr}")]
            for m in re.finditer(r'\{\s*[0-9A-Za-z_]+,\s*(' + C_STRING + r')\}', table):
                texts.add(c_text(m.group(1)))
            fragments = code[code.index("kFragments[]"):]
            fragments = fragments[:fragments.index(";")]
            for m in re.finditer(C_STRING, fragments):
                texts.add(c_text(m.group(0)))
    texts.discard("")
    return texts


def po_texts(path):
    pairs, key, which = {}, None, None
    for line in open(path, encoding="utf-8").read().split("\n") + ["msgid \"\""]:
        m = re.match(r'(msgid|msgstr)\s+(' + C_STRING + r')\s*$', line)
        if m:
            if m.group(1) == "msgid":
                if key:
                    pairs[key] = value
                key, value, which = c_text(m.group(2)), "", "id"
            else:
                value, which = c_text(m.group(2)), "str"
        elif line.startswith('"') and which:
            if which == "id":
                key += c_text(line.strip())
            else:
                value += c_text(line.strip())
    return pairs


def conversions(text):
    return re.findall(r"%[-+ #0-9.]*[a-zA-Z%]", text)


used = used_texts()
german = po_texts(os.path.join(root, "resources", "de", "lm_sl.po"))
problems = []
for text in sorted(used):
    if not german.get(text):
        problems.append("no German text for %r" % text)
    elif conversions(german[text]) != conversions(text):
        problems.append("the German text of %r has other conversions: %r" % (text, german[text]))
for text in sorted(set(german) - used - {""}):
    problems.append("lm_sl.po translates %r, which the interpreter no longer says" % text)
for p in problems:
    print(p)
print("%d texts of the interpreter, %d problems" % (len(used), len(problems)))
sys.exit(1 if problems or len(used) < 50 else 0)
