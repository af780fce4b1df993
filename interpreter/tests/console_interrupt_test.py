#!/usr/bin/env python3
"""Ctrl-C typed at a terminal while quillet reads it.

quillet runs on a pseudo-terminal; the test types as a user would and reads
what the terminal shows, waiting for each prompt before it types (no clock:
a quillet that never answers hangs the test until CTest's limit).

- in gets() the script is interrupted at once ("*** Interrupt ***"), without
  waiting for Enter, and the prompt comes back;
- at the prompt a new prompt is given and the next line runs;
- with -e the interrupted gets() ends quillet with status 1.

    console_interrupt_test.py QUILLET
"""
import os
import pty
import sys


def fail(why, shown):
    print("FAIL:", why)
    print(shown.decode("utf-8", "replace"))
    sys.exit(1)


class Terminal:
    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(argv[0], argv)
        self.shown = b""
        self.seen = 0  # what read_until matched so far ends here

    def read_until(self, text):
        """Reads what the terminal shows until text appears after the last match."""
        while text not in self.shown[self.seen:]:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:  # the other side closed
                chunk = b""
            if not chunk:
                fail("the terminal closed before %r" % text, self.shown)
            self.shown += chunk
        self.seen = self.shown.index(text, self.seen) + len(text)

    def type(self, data):
        os.write(self.fd, data)

    def finish(self):
        """Everything until quillet ends; its exit status."""
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.shown += chunk
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)


def main():
    quillet = sys.argv[1]

    # At the prompt: gets() interrupted, then Ctrl-C at the prompt itself.
    t = Terminal([quillet])
    t.read_until(b"* ")
    # (the output joins two texts, so that the echo of the typed line is not taken for it)
    t.type(b'x = gets(); print "went" + " on";\r')
    t.read_until(b"> ")
    t.type(b"\x03")
    t.read_until(b"*** Interrupt ***")
    t.read_until(b"* ")
    if b"went on" in t.shown:
        fail("the statement went on after the interrupted gets()", t.shown)
    t.type(b"\x03")
    t.read_until(b"* ")
    t.type(b'print "still " + "here";\r')
    t.read_until(b"still here")
    t.read_until(b"* ")
    t.type(b"\x04")
    status = t.finish()
    if status != 1:
        fail("status %d after the interrupt at the prompt" % status, t.shown)

    # A text given with -e: the interrupted gets() ends the run.
    t = Terminal([quillet, "-e", 'x = gets(); print "went on";'])
    t.read_until(b"> ")
    t.type(b"\x03")
    status = t.finish()
    if b"*** Interrupt ***" not in t.shown or b"went on" in t.shown:
        fail("-e: gets() not interrupted", t.shown)
    if status != 1:
        fail("-e: status %d" % status, t.shown)
    print("ok")


main()
