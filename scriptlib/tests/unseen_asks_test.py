#!/usr/bin/env python3
"""The console host asks nothing in a window no one can see.

Every script function that can ask (a box that waits, a file dialog, a
script dialog, the test bed's log-in, the netCDF worksheet, the base
runtime's boxes such as the refusal of a password-protected document, a
password callback that asks) runs in quillet twice: without a display, and
under Qt's offscreen platform (a scripted job on a machine without a
screen). Under the offscreen platform each must end at once (within a
generous bound, against a wait for ever) with the same answer as without a
display: the same output and status. So must every platform named where
it cannot start (xcb without a display, wayland without a compositor, a
list of platforms whose first cannot start): Qt would end the whole
program on such a platform, losing the script's work, where without a
display the box answers on the terminal.

The table's cases name the source that asks; every source of the libraries
a script can load that runs a modal window (exec_modal, can_ask, a
dialog's exec()) must have a case, so that a new way of asking gets one.

    unseen_asks_test.py QUILLET SOURCE_ROOT
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import program_runs as runs  # noqa: E402

BOUND = 60.0  # seconds; the calls answer at once, this only ends a wait for ever

# QT_QPA_PLATFORM as a job without a screen may have it: no window can be
# seen on any of these (DISPLAY and WAYLAND_DISPLAY are not set).
UNSEEN = ["offscreen", "minimal", "xcb", " XCB:dpi=96 ", "wayland", "xcb;offscreen", "wayland-egl;xcb"]

# (the source that asks, what the case runs); each prints its answers.
CASES = [
    ("scriptlib/src/lib_msgbox.cpp",
     'loadlib("lm_lib"); print MessageBox("hello", "OK"); print MessageBox("Go on?", ["Check", "YESNO", "DEFBUTTON2"]); '
     'print MessageBox("Retry?", "RETRYCANCEL"); print MessageBoxInfo("%s", "info"); print MessageBoxWarning("%s", "w"); '
     'print MessageBoxError("%s", "e"); print MessageBoxQuestionYesNo("%s", "q"); '
     'print MessageBoxQuestionYesNoCancel("%s", "qc");'),
    # The base runtime's box: the refusal of a document whose password no
    # one gave ("access denied").
    ("scriptlib/src/lib_msgbox.cpp",
     'loadlib("lm_lib"); d = ObjCreate("OBJ_DOCUMENT", "prot.zdx", 1); print d;'),
    ("scriptlib/src/lib_filedlg.cpp",
     'loadlib("lm_lib"); <f, i> = GetOpenFileName("", "Data (*.csv)|*.csv|", 1, 1, "Pick"); print f; print i; '
     '<g, j> = GetSaveFileName("out.csv", "", 1, "Save"); print g; print j;'),
    ("scriptlib/src/dlg_runtime.cpp",
     'loadlib("lm_lib"); print DialogBox(["Name: |          |", "|B Active|"], ["x", "1"], "Settings");'),
    # A password callback that asks with a dialog of its own.
    ("scriptlib/src/dlg_runtime.cpp",
     'loadlib("lm_lib"); def OnDocPasswordCallback(h) { r = DialogBox(["Password: |      |"], [""], "Password"); '
     'print r; return "" }\nd = ObjCreate("OBJ_DOCUMENT", "prot.zdx", 1); print d;'),
    ("importers/pdsi/src/login_dialog.cpp",
     'loadlib("lm_pdsi"); r = _pdsi_LoginDialog("db", "7", "tester", "Engines"); print r;'),
    # The worksheet needs the application a clipboard call makes.
    ("netcdf_sheet/src/ncdf_dialog_functions.cpp",
     'loadlib("lm_lib"); loadlib("lm_ncdf"); SetClipboardText("x"); id = nc_create("t.nc", 0); '
     'dim = nc_dimdef(id, "n", 3); v = nc_vardef(id, "v", 6, dim); nc_close(id); print _NC_Edit("t.nc");'),
]

# Where the libraries a script loads keep their code; the desktop
# program's own windows (app/shell, app/dialogs, app/editors) are not
# reached from quillet.
SCANNED = ["scriptlib", "netcdf_sheet", "importers", "extensions", "interpolation", "datasets", "graphics2d",
           "records", "platform", "interpreter", "app/model", "app/diagram", "app/blocks"]
DEFINED_IN = {"scriptlib/src/lib_windows.cpp", "scriptlib/include/lm_lib/lm_windows.h"}
ASKS = re.compile(r"\bexec_modal\(|\bcan_ask\(\)|(\.|->)exec\(\)|QMessageBox::(information|warning|critical|question)"
                  r"|QInputDialog::get|QFileDialog::get")


def asking_sources(root):
    found = set()
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "bench")]
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                if rel in DEFINED_IN:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    if ASKS.search(f.read()):
                        found.add(rel)
    return found


def run(quillet, work, text, platform):
    env = runs.environment(work, config=False, drop=("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"))
    if platform is not None:
        env["QT_QPA_PLATFORM"] = platform
    return runs.run([quillet, "-e", text], work, env, BOUND)


def main():
    quillet = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2])
    failures = []
    covered = {source for source, _ in CASES}
    for source in sorted(asking_sources(root) - covered):
        failures.append("%s runs a modal window and has no case in the table" % source)
    for source in sorted(covered):
        if not os.path.exists(os.path.join(root, source)):
            failures.append("the table names %s, which is gone" % source)
    with runs.work_folder() as work:
        status, _, err, _ = runs.run([quillet, "-e", 'd = ObjCreate("OBJ_DOCUMENT"); p = ObjCreate("OBJ_PAGE"); '
                                      'ObjSet(d, 1, p); ObjSet(d, 23, 1, "secret", "the hint"); ObjSet(d, 18, "prot.zdx");'],
                                     work, limit=BOUND)
        if status != 0 or not os.path.exists(os.path.join(work, "prot.zdx")):
            failures.append("the protected document was not made: %s" % err)
        slowest = 0.0
        for source, text in CASES:
            status, out, err, _ = run(quillet, work, text, None)
            if status is None:
                failures.append("%s: without a display: no end within %g s: %s" % (source, BOUND, text))
                continue
            if status != 0:
                failures.append("%s: without a display: status %s: %s%s" % (source, status, out, err[-800:]))
            for platform in UNSEEN:
                seen_status, seen_out, seen_err, took = run(quillet, work, text, platform)
                slowest = max(slowest, took)
                if seen_status is None:
                    failures.append("%s: platform %r: no end within %g s (it waits on a window no one sees): %s"
                                    % (source, platform, BOUND, text))
                elif (seen_status, seen_out) != (status, out):
                    failures.append("%s: platform %r answers otherwise than without a display: status %s, %r; "
                                    "without a display status %s, %r: %s" % (source, platform, seen_status, seen_out,
                                                                             status, out, seen_err[-800:]))
        print("%d cases on %d platforms; the slowest run %.2f s" % (len(CASES), len(UNSEEN), slowest))
    return runs.finish(failures)


if __name__ == "__main__":
    sys.exit(main())
