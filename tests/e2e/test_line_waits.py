"""The door's waits on the caller's line, end to end: a caller who stops
reading cannot hold the node, and a door waiting for a key sleeps.

- A caller with a 1-minute limit reads a long text, answers C at the More
  prompt and stops reading. The door goes on checking the time while the line
  takes nothing: the call ends on its time limit, the sysop's screen shows
  the ending, and the work directory is left empty. The call clock runs fast,
  so the minute passes in seconds.
- So does a caller on a UTF-8 line who stops reading a listing of names
  stored as UTF-8, which go out untranslated; a bidirectional control in a
  name shows as "?".
- A door at the main menu, with and without a sysop console, wakes at most
  once a second: it sleeps until a key, a hang-up or the next moment of the
  call clock.
"""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # run as a script from CTest: no __pycache__ in the source tree

from harness import FAST_CLOCK, Board, DrainedConsole, numbered_text, text_archive  # noqa: E402

MENU_END = b"<Q>uit: "
MORE = b"More <Y/n/c>? "


def big_text_archive(size):
    line = b"%07d The quick brown fox jumps over the lazy dog, and the door pages it.\r\n"
    return text_archive([("big.txt", numbered_text(line, size))])




def voluntary_switches(pid):
    """How often the process has given up the processor: each sleep that ended is one."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError("no context switch count for %d" % pid)


class LineWaits(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def test_a_caller_who_stops_reading_ends_on_the_time_limit(self):
        self.board.write_dropfile(minutes=1)
        self.board.add_file("FILES1", "TEXT.ZIP", big_text_archive(4 * 1000 * 1000))
        door = self.board.start(clock_speed=FAST_CLOCK)
        door.read_until(b"to view: ")
        door.send(b"TEXT\r")
        door.read_until(MENU_END)
        door.send(b"P")
        door.read_until(b"for all: ")
        door.send(b"\r")
        door.read_until(b"big.txt       : ")
        door.send(b"R")
        door.read_until(MORE)
        door.send(b"C")
        # From here on nothing is read: the line fills and takes nothing more.
        self.assertEqual(door.wait(timeout=120), 0)
        local = door.local()
        self.assertIn("Time limit exceeded!", local)
        self.assertNotIn("No carrier!", local)
        self.assertEqual(os.listdir(self.board.work), [])

    def test_a_utf8_caller_who_stops_reading_a_listing_ends_on_the_time_limit(self):
        # Names stored as UTF-8 go out untranslated to a UTF-8 caller; most of
        # each listing line is its name, so the line fills while one is sent.
        # Three callers at once, so that at least one stops in a name.
        rlo = "\u202e"
        names = ["evil%stxt.exe" % rlo] + ["%05d-%s.txt" % (n, "\u00e9t\u00e9" * 60) for n in range(3000)]
        self.board.write_dropfile(minutes=1)
        self.board.add_file("FILES1", "NAMES.ZIP", text_archive([(name, b"x\r\n") for name in names]))
        env = {"BROVALE_CHARSET": "utf8"}
        doors = [self.board.start(env=env, clock_speed=FAST_CLOCK) for _ in range(3)]
        for door in doors:
            door.read_until(b"to view: ")
            door.send(b"NAMES\r")
            page = door.read_until(MORE)
            # The right-to-left override would show the name as evilexe.txt.
            self.assertIn(b"evil?txt.exe", page)
            self.assertNotIn(rlo.encode(), page)
            door.send(b"C")
        # From here on nothing is read. The minute passes in seconds; the
        # line's own rule (3 minutes without taking a byte) would be far later.
        for door in doors:
            self.assertEqual(door.wait(timeout=60), 0)
            local = door.local()
            self.assertIn("Time limit exceeded!", local)
            self.assertNotIn("No carrier!", local)

    def test_a_door_waiting_for_a_key_sleeps(self):
        self.board.add_file("FILES1", "IDLE.ZIP", text_archive([("a.txt", b"a\r\n")]))
        for console in (None, DrainedConsole()):
            with self.subTest(console=console is not None):
                env = {"BROVALE_CONSOLE": console.path, "TERM": "xterm"} if console else None
                door = self.board.start(env=env)
                door.read_until(b"to view: ")
                door.send(b"IDLE\r")
                door.read_until(MENU_END)
                time.sleep(0.3)  # the last drawing and flushes are over
                before = voluntary_switches(door.process.pid)
                time.sleep(3)
                woken = voluntary_switches(door.process.pid) - before
                self.assertLessEqual(woken, 3, "the door woke %d times in 3 s at a prompt" % woken)
                door.send(b"Q")
                door.read_until(Board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)
                if console:
                    console.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
