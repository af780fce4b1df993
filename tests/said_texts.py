#!/usr/bin/env python3
"""Every sentence the English interface can say through a translating call
has its German form, found from the code, not from a list kept by hand:

- x_said("...") (the runtime's sentences about files and texts): a row of
  kGermanSaid in platform/xlib/src/x_reason.cpp, and the table holds no
  sentence that no code says any more;
- x_reason: every errno value of the system has a row of kGermanReasons;
- x_get_text("DOMAIN", "...") and the functions that hand their first
  argument to x_get_text (Tr, T, RichTr, tr_text, ...), found by their
  bodies: the German of the domain, the .po file of resources/de/ the
  program registers ("korvane", "lm_sl") or the table the code registers
  with x_get_text_register;
- the resource strings and menus of resources/en/: the same ids in
  resources/de/;
- the reports of the event log and the message boxes (x_log_error,
  x_log_warning, x_log_info, x_message_box_error, x_log_entry): a format
  given as a literal says nothing in words of its own beyond a leading name
  ("%s", "MapSave: %s"); a sentence goes through x_said (and so has its
  German above) or x_get_text.

The German texts keep the printf conversions of the English ones, in order.

usage: said_texts.py REPO_ROOT
"""
import ast
import errno
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
LITERAL = r'"((?:\\.|[^"\\\n])*)"'
LITERALS = r'((?:"(?:\\.|[^"\\\n])*"\s*)+)'  # adjacent literals, joined by the compiler
CALL = re.compile(r"\bx_said\(\s*" + LITERALS)


def c_text(literals):
    """The text of one or more adjacent C string literals."""
    out = ""
    for piece in re.findall(r'"(?:\\.|[^"\\\n])*"', literals):
        out += ast.literal_eval(piece)
    return out


def conversions(text):
    """printf's conversions ("%s", "%.3g", "%%") and Qt's places ("%1")."""
    return re.findall(r"%(?:[-+#0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|z)?[diouxXeEfgGcsp%]|[1-9])", text)


def sources():
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build")
                         and d not in ("tests", "fuzz", "bench"))
        for name in sorted(files):
            if re.search(r"\.(c|cc|cpp|h|hpp)$", name):
                path = os.path.join(top, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root), f.read()


def line_of(code, at):
    return code.count("\n", 0, at) + 1


def po_texts(path):
    pairs, key, value, which = {}, None, "", None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n") + ['msgid ""']
    for line in lines:
        m = re.match(r'(msgid|msgstr)\s+("(?:[^"\\]|\\.)*")\s*$', line)
        if m:
            if m.group(1) == "msgid":
                if key:
                    pairs[key] = value
                key, value, which = ast.literal_eval(m.group(2)), "", "id"
            else:
                value, which = ast.literal_eval(m.group(2)), "str"
        elif line.startswith('"') and which:
            if which == "id":
                key += ast.literal_eval(line.strip())
            else:
                value += ast.literal_eval(line.strip())
    return {k: v for k, v in pairs.items() if k and v}


def pair_table(code, name):
    """The rows {"English", "German"} of the table `name` in code."""
    start = re.search(r"\b" + re.escape(name) + r"\s*\[\s*\]\s*\[\s*2\s*\]\s*=\s*\{", code)
    if not start:
        return None
    body = code[start.end():]
    body = body[:body.index("nullptr, nullptr")]
    return {c_text(e): c_text(g) for e, g in re.findall(r"\{\s*" + LITERALS + r",\s*" + LITERALS + r"\}", body)}


files = list(sources())
problems = []

# x_said and its table.
table_file = "platform/xlib/src/x_reason.cpp"
reason_code = dict(files)[table_file]
german_said = pair_table(reason_code, "kGermanSaid")
said = {}
# A function of one file that hands its argument to x_said (perhaps through
# a translation of its own first) says what it is given: its literal calls
# in that file are x_said's too.
SAYING = re.compile(r"\b(\w+)\(\s*const char\*\s*(\w+)\s*\)\s*\{[^{}]*\bx_said\([^;{}]*\b\2\b[^{}]*\}")
for path, code in files:
    calls = [CALL] + [re.compile(r"\b" + m.group(1) + r"\(\s*" + LITERALS) for m in SAYING.finditer(code)
                      if m.group(1) != "x_said"]
    for call in calls:
        for m in call.finditer(code):
            said.setdefault(c_text(m.group(1)), "%s:%d" % (path, line_of(code, m.start())))
for text, where in sorted(said.items()):
    if text not in german_said:
        problems.append("%s: x_said(%r) has no German text in x_reason.cpp" % (where, text))
    elif conversions(text) != conversions(german_said[text]):
        problems.append("%s: the German of %r takes other conversions" % (where, text))
# The event log and message boxes: a report whose format is a literal
# holding words says them in English under the German interface. Its format
# goes through x_said (found above) or x_get_text; a format of conversions
# alone, perhaps behind the name of a function or a source ("%s",
# "MapSave: %s"), says only what it is handed.
REPORT = re.compile(r"\b(?:(x_log_error|x_log_warning|x_log_info|x_message_box_error)\(\s*"
                    r"|(x_log_entry)\(\s*[^,()]+,\s*(?:" + LITERAL + r"|[^,()]+),\s*)" + LITERALS)


def words_of(fmt):
    """What a report's format says beside its conversions and a leading name."""
    rest = re.sub(r"%(?:[-+#0 ]*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|z)?[a-zA-Z%])", " ", fmt)
    rest = re.sub(r"^\s*[\w.-]+:", " ", rest)
    return re.findall(r"[A-Za-z]{2,}", rest)


reports = 0
for path, code in files:
    if path == "platform/xlib/src/x_text.cpp":
        continue
    reports += len(re.findall(r"\b(?:x_log_error|x_log_warning|x_log_info|x_message_box_error|x_log_entry)\(", code))
    for m in REPORT.finditer(code):
        text = c_text(m.group(4))
        if words_of(text):
            problems.append("%s:%d: %s(%r) is English under the German interface: give its format through x_said" %
                            (path, line_of(code, m.start()), m.group(1) or m.group(2), text))

for text in sorted(set(german_said) - set(said)):
    problems.append("x_reason.cpp translates %r, which no code says" % text)

# x_reason: a German reason for every errno value of the system.
reasons = reason_code[reason_code.index("kGermanReasons"):]
reasons = set(re.findall(r"\{\s*(E[A-Z0-9]+)\s*,", reasons[:reasons.index("};")]))
for value, name in sorted(errno.errorcode.items()):
    names = {n for n in dir(errno) if n.startswith("E") and getattr(errno, n) == value}
    if not names & reasons:
        problems.append("x_reason.cpp has no German reason for %s (%d)" % (name, value))

# The German of each text domain: the .po files the program registers, and
# the tables the code registers.
german = {}
for domain in ("korvane", "lm_sl"):
    german[domain] = po_texts(os.path.join(root, "resources", "de", domain + ".po"))
for path, code in files:
    for m in re.finditer(r'x_get_text_register\(\s*"(\w+)",\s*(?:\w+::)*(\w+)\s*\)', code):
        table = None
        for _, other in files:  # the table may stand in another file of the library
            table = pair_table(other, m.group(2))
            if table is not None and (other is code or not pair_table(code, m.group(2))):
                break
        if table is None:
            problems.append("%s:%d: the table %s of the domain %s is not found" %
                            (path, line_of(code, m.start()), m.group(2), m.group(1)))
        else:
            german.setdefault(m.group(1), {}).update(table)

# The functions that translate their first argument: found by their bodies.
# One defined in a header, or declared in one, is asked for in its top
# folder; another only in its own file.
WRAPPER = re.compile(r"\b(\w+)\(\s*const char\*\s*(\w+)[^)]*\)\s*(?:const\s*)?\{([^{}]*(?:\{[^{}]*\}[^{}]*)*)\}")
wrappers = []  # (name, domain, scope: a file or a top folder)
for path, code in files:
    for m in WRAPPER.finditer(code):
        inner = re.search(r'x_get_text\(\s*"(\w+)",\s*' + re.escape(m.group(2)) + r"\s*\)", m.group(3))
        if not inner or m.group(1) in ("x_get_text",):
            continue
        name = m.group(1)
        declared = path.endswith(".h") or any(
            p.endswith(".h") and p.split("/")[0] == path.split("/")[0] and re.search(r"\b" + name + r"\(\s*const char\*", c)
            for p, c in files)
        wrappers.append((name, inner.group(1), path.split("/")[0] + "/" if declared else path))

# What a call hands over: string literals, or a named constant ("kNone")
# of the same file holding one.
ARGUMENT = LITERALS + r"|(k\w+)\s*"


def argument(code, m, at):
    if m.group(at):
        return c_text(m.group(at))
    const = re.search(r"\b" + m.group(at + 1) + r"\s*(?:\[\s*\])?\s*=\s*" + LITERALS + ";", code)
    return c_text(const.group(1)) if const else None


asked = {}  # (domain, text) -> where
for path, code in files:
    calls = [(m, m.group(1), 2) for m in re.finditer(r'\bx_get_text\(\s*"(\w+)",\s*(?:' + ARGUMENT + r")\)", code)]
    for name, domain, scope in wrappers:
        if path == scope or (scope.endswith("/") and path.startswith(scope)):
            calls += [(m, domain, 1) for m in re.finditer(r"(?<![\w.>:])" + name + r"\(\s*(?:" + ARGUMENT + r")[,)]", code)]
    for m, domain, at in calls:
        text = argument(code, m, at)
        if text is not None:
            asked.setdefault((domain, text), "%s:%d" % (path, line_of(code, m.start())))

for (domain, text), where in sorted(asked.items()):
    if not text.strip() or domain == "test":
        continue
    if domain not in german:
        problems.append("%s: the domain %r has no German texts registered (%r)" % (where, domain, text))
    elif not german[domain].get(text):
        problems.append("%s: %r has no German text in the domain %s" % (where, text, domain))
    elif conversions(text) != conversions(german[domain][text]) and sorted(conversions(text)) != sorted(
            conversions(german[domain][text])):
        problems.append("%s: the German of %r takes other conversions" % (where, text))

# The resource strings and menus: each English id has its German.
def string_ids(path):
    with open(path, encoding="utf-8") as f:
        return {l.split("\t", 1)[0] for l in f if re.match(r"\d+\t", l)}


def menu_items(path):
    items, menu = set(), None
    with open(path, encoding="utf-8") as f:
        for l in f:
            m = re.match(r"\s*MENU\s+(\d+)", l)
            if m:
                menu = m.group(1)
            m = re.match(r'\s*MENUITEM\s+".*",\s*(\d+)', l)
            if m:
                items.add((menu, m.group(1)))
    return items


en, de = os.path.join(root, "resources", "en"), os.path.join(root, "resources", "de")
for sid in sorted(string_ids(os.path.join(en, "strings.txt")) - string_ids(os.path.join(de, "strings.txt")), key=int):
    problems.append("resources/de/strings.txt has no German for the string %s" % sid)
for menu, item in sorted(menu_items(os.path.join(en, "menus.txt")) - menu_items(os.path.join(de, "menus.txt"))):
    problems.append("resources/de/menus.txt has no German for the command %s of the menu %s" % (item, menu))

for p in problems:
    print(p)
if problems:
    sys.exit(1)
if len(said) < 20 or len(asked) < 50 or len(wrappers) < 5 or reports < 80:
    print("said_texts: the scan found too little (%d x_said, %d translated texts, %d wrappers, %d reports): "
          "has the code changed?" % (len(said), len(asked), len(wrappers), reports))
    sys.exit(1)
print("said_texts: %d sentences of x_said and %d texts of %d domains (%d translating functions), each with its German;"
      " %d reports, none with English words of its own" % (len(said), len(asked), len({d for d, _ in asked}), len(wrappers),
                                                           reports))
