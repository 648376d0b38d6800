"""No heap after start-up: a full call with the allocation counter preloaded.

The counter (tests/e2e/alloc_counter.c, built as libbrovale_alloc_counter.so)
starts at the door's first poll of the caller's line, the first look for a
caller's key; the settings files, the line and the sysop's console are set up
by then. The call below then lists, pages, reads, tests and extracts members,
tests the whole archive, searches the areas by a pattern and quits, with a
sysop console attached on a pty, and not one allocation may happen.
"""

import os
import tempfile
import unittest
import zipfile

from harness import BUILD_DIR, Board, DrainedConsole, text_archive

MENU_END = b"<Q>uit: "
MORE = b"More <Y/n/c>? "
COUNTER = os.path.join(BUILD_DIR, "tests", "libbrovale_alloc_counter.so")


def archive(members):
    return text_archive(members, date_time=(2024, 5, 6, 7, 8, 10))




@unittest.skipIf(os.environ.get("BROVALE_SANITIZED") == "1",
                 "the sanitizer's allocator replaces malloc; the preloaded counter cannot stand in front of it")
class NoHeapAfterStartUp(unittest.TestCase):
    def test_full_call(self):
        self.assertTrue(os.path.exists(COUNTER), COUNTER + " is not built")
        text = "".join("line %d of the long text\r\n" % n for n in range(1, 200))
        members = [("docs/long.txt", text), ("short.txt", "short\r\n")]
        members += [("member%02d.txt" % i, "member %d\r\n" % i) for i in range(50)]
        reports = tempfile.mkdtemp(prefix="brovale-heap-")
        console = DrainedConsole()
        with Board() as board:
            board.add_file("FILES1", "DEMO.ZIP", archive(members))
            board.add_file("FILES1", "FILE.ZIP", archive([("a.txt", "a\r\n")]))
            board.add_file("FILES1", "FILE.EXE", b"MZ not an archive")
            door = board.start(env={
                "LD_PRELOAD": COUNTER,
                "ALLOC_COUNTER_DIR": reports,
                "BROVALE_CONSOLE": console.path,
                "TERM": "xterm-256color",
            })
            door.read_until(b"to view: ")
            door.send(b"DEMO\r")
            door.read_until(MORE)
            door.send(b"Y")                   # a second page
            door.read_until(MORE)
            door.send(b"C")                   # and the rest without prompts
            door.read_until(MENU_END)
            door.send(b"V")                   # the listing again, stopped at its first page
            door.read_until(MORE)
            door.send(b"N")
            door.read_until(MENU_END)
            door.send(b"H")
            door.read_until(MENU_END)
            door.send(b"P")                   # every member in turn
            door.read_until(b"for all: ")
            door.send(b"\r")
            door.read_until(b"long.txt      : ")
            door.send(b"R")                   # read it, paged, then without prompts
            door.read_until(MORE)
            door.send(b"C")
            door.read_until(b"Press [Enter] to continue: ")
            door.send(b"\r")
            door.read_until(b"long.txt      : ")
            door.send(b"T")                   # the member's CRC test
            door.read_until(b"long.txt      : ")
            door.send(b"E")                   # into EXTRACT.ZIP
            door.read_until(b"long.txt      : ")
            door.send(b"N")
            door.read_until(b"short.txt     : ")
            door.send(b"E")
            door.read_until(b"short.txt     : ")
            door.send(b"S")
            door.read_until(MENU_END)
            door.send(b"T")                   # the whole archive's test, paged
            door.read_until(MORE)
            door.send(b"C")
            door.read_until(b"Press [Enter] to continue: ")
            door.send(b"\r")
            door.read_until(MENU_END)
            door.send(b"N")                   # a pattern over the areas
            door.read_until(b"to view: ")
            door.send(b"FILE.*\r")
            door.read_until(b"<Y/n>? ")
            door.send(b"Y")                   # view the first found
            door.read_until(b"occurrence of FILE.* <Y/n>? ")
            door.send(b"N")
            door.read_until(MENU_END)
            door.send(b"Q")
            door.read_until(b"Press [Enter]")
            door.send(b"\r")
            door.read_until(Board.SIGN_OFF)
            self.assertEqual(door.wait(), 0)
            with zipfile.ZipFile(board.path("EXTRACT", "EXTRACT.ZIP")) as z:
                self.assertEqual(sorted(z.namelist()), ["long.txt", "short.txt"])
        console.close()

        report_path = os.path.join(reports, str(door.process.pid))
        self.assertTrue(os.path.exists(report_path), "the door never looked for a caller's key")
        with open(report_path) as f:
            report = f.read()
        for name in os.listdir(reports):
            os.remove(os.path.join(reports, name))
        os.rmdir(reports)
        self.assertTrue(report.startswith("counting\n"))
        allocations = report.count("allocation ")
        self.assertEqual(allocations, 0, "heap allocations after start-up:\n" + report[:200000])

    def test_downloads(self):
        """A member and EXTRACT.ZIP sent by ZMODEM, received by rz."""
        import test_send
        reports = tempfile.mkdtemp(prefix="brovale-heap-")
        into = tempfile.mkdtemp(prefix="brovale-heap-rz-")
        with Board() as board:
            board.add_file("FILES1", "DEMO.ZIP", archive([("a.txt", "a\r\n" * 5000)]))
            door = board.start(env={"LD_PRELOAD": COUNTER, "ALLOC_COUNTER_DIR": reports, "BROVALE_SEND": "zmodem"})
            door.read_until(b"to view: ")
            door.send(b"DEMO\r")
            door.read_until(MENU_END)
            door.send(b"P")
            door.read_until(b"for all: ")
            door.send(b"\r")
            door.read_until(b"a.txt         : ")
            door.send(b"D")                   # the member alone
            door.read_until(test_send.CANCEL_HINT)
            self.assertEqual(test_send.Terminal(door, "zmodem", into).finish(), 0)
            door.read_until(b"a.txt         : ")
            door.send(b"E")
            door.read_until(b"a.txt         : ")
            door.send(b"S")
            door.read_until(MENU_END)
            door.send(b"Q")
            door.read_until(b"<Y/n>? ")
            door.send(b"Y")                   # EXTRACT.ZIP at the end of the call
            door.read_until(test_send.CANCEL_HINT)
            self.assertEqual(test_send.Terminal(door, "zmodem", into).finish(), 0)
            door.read_until(Board.SIGN_OFF)
            self.assertEqual(door.wait(), 0)
            self.assertEqual(sorted(os.listdir(into)), ["EXTRACT.ZIP", "a.txt"])
        for name in os.listdir(into):
            os.remove(os.path.join(into, name))
        os.rmdir(into)
        with open(os.path.join(reports, str(door.process.pid))) as f:
            report = f.read()
        for name in os.listdir(reports):
            os.remove(os.path.join(reports, name))
        os.rmdir(reports)
        self.assertTrue(report.startswith("counting\n"))
        self.assertEqual(report.count("allocation "), 0, "heap allocations after start-up:\n" + report[:200000])


if __name__ == "__main__":
    unittest.main()
