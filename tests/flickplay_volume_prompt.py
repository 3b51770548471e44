#!/usr/bin/env python3
"""The question for a volume's directory, answered through a real
pseudo-terminal as a person at a terminal answers it: the plugin's prompt,
a question asked again while the answer is no directory, an empty answer
that cancels, and no question with --no-prompt or without a terminal on
both ends.

Arguments: flickplay, write_volume_movies."""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

FLICKPLAY, WRITE_MOVIES = sys.argv[1:3]
PROMPT = b'Please select replacement path for Amiga volume "Sounds:"!'
QUESTION = b"Directory for Amiga volume 'Sounds:' (empty to cancel): "
failures = []


class Terminal:
    """flickplay with standard error (and, unless told, standard input) on
    the slave side of a new pseudo-terminal; standard output is a pipe."""

    def __init__(self, work, args, stdin_terminal=True):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen(
            [FLICKPLAY] + args, cwd=work, stdout=subprocess.PIPE, stderr=slave,
            stdin=slave if stdin_terminal else subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def read_until(self, text, timeout=20):
        """What the terminal showed up to `text`; None when it never came."""
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not self.read_some(remaining):
                return None
        shown, self.seen = self.seen.split(text, 1)
        return shown + text

    def read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 4096)
        except OSError:  # the other side closed
            chunk = b""
        self.seen += chunk
        return bool(chunk)

    def type(self, line):
        os.write(self.master, line + b"\n")

    def finish(self):
        """The exit status and standard output; the rest of the terminal
        output is in `seen`."""
        output, _ = self.process.communicate(timeout=20)
        while self.read_some(0.2):
            pass
        os.close(self.master)
        return self.process.returncode, output


def check(condition, what):
    if not condition:
        failures.append(what)


def main():
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([WRITE_MOVIES, work], check=True)
        given = ["--volume", "Work=" + work + "/disks/Work", "--volume", "Ram Disk=" + work + "/disks/Ram Disk"]
        sounds = (work + "/disks/Sounds").encode()

        # A wrong answer is asked again; the right one plays the movie.
        session = Terminal(work, ["info", "linked.flk"] + given)
        check(session.read_until(PROMPT) is not None, "the plugin's prompt never came: %r" % session.seen)
        check(session.read_until(QUESTION) is not None, "no question: %r" % session.seen)
        session.type(work.encode() + b"/no-such-disk")
        check(session.read_until(b"is not a directory") is not None, "a missing directory was taken: %r" % session.seen)
        check(session.read_until(QUESTION) is not None, "not asked again: %r" % session.seen)
        session.type(sounds)
        status, output = session.finish()
        check(status == 0, "answered: exit %d, terminal showed %r" % (status, session.seen))
        check(b"width: 8\n" in output, "answered: printed %r" % output)
        check(PROMPT not in session.seen, "asked twice: %r" % session.seen)

        # An empty answer cancels, and the failure names the volume.
        session = Terminal(work, ["info", "linked.flk"] + given)
        check(session.read_until(QUESTION) is not None, "no question before cancelling: %r" % session.seen)
        session.type(b"")
        status, _ = session.finish()
        check(status == 1, "cancelled: exit %d" % status)
        check(b"no directory for Amiga volume 'Sounds:'; give --volume Sounds=DIR" in session.seen,
              "cancelled: terminal showed %r" % session.seen)

        # No question with --no-prompt, nor when standard input is no terminal.
        for name, args, stdin_terminal in (("--no-prompt", ["--no-prompt"], True), ("no terminal", [], False)):
            session = Terminal(work, ["info", "linked.flk"] + given + args, stdin_terminal)
            status, _ = session.finish()
            check(status == 1, "%s: exit %d" % (name, status))
            check(PROMPT not in session.seen, "%s: asked anyway: %r" % (name, session.seen))
            check(b"give --volume Sounds=DIR" in session.seen, "%s: terminal showed %r" % (name, session.seen))

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("all volume prompt checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
