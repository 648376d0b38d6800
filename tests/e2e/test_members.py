"""Member actions end to end: the Process menu, reading a member, EXTRACT.ZIP
and the CRC tests, against the real door and the real archivers
(build/brovale-unzip and build/brovale-zip).

Each dialogue runs in a board of harness.py, as a remote call with graphics
off, with the file area FILES1 given on the command line. Graphics off means
no colour strings, so what the caller receives is plain text and is compared
byte for byte, with two exceptions: the minutes in the main menu prompt (they
follow the clock) and the contents listing shown when a zipfile is chosen,
which is only read through (deflated sizes depend on the zlib that made them;
test_zipfiles.py checks listings). The whole-archive report must be, line for
line, what brovale-unzip prints when run on the same zipfile.
"""

import bz2
import io
import os
import re
import struct
import subprocess
import sys
import time
import unittest
import warnings
import zipfile

sys.dont_write_bytecode = True  # run as a script from CTest: no __pycache__ in the source tree

from harness import Board, binary  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_IN = os.path.join(HERE, "exit_with.sh")

PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b"<Q>uit: "
MENU = re.compile(rb"\[6[01] min\] <V>iew, <P>rocess, <T>est, <N>ew, <H>elp, <Q>uit: ")
MORE = b"More <Y/n/c>? "
NEXT_OCCURRENCE = b"<Y/n>? "
PRESS_ENTER = b"Press [Enter] to continue: "
HEADER = (b"  Length    Date        Name       <R>ead, <E>xtract, <T>est, <N>ext, <S>top\r\n"
          b" -------  --------  ------------  -------------------------------------------\r\n")
PATTERN_PROMPT = b"\r\nSpecify a filename or press [Enter] for all: "
KEY_OVER_COLON = b"\b\b  "  # the member's ": " blanked out once a key is taken
STOP = KEY_OVER_COLON + b"Stop\r\n\r\n"
EXTRACTING = b"\r\n[ Extracting ] " + b"\b \b" * 15
TESTING = b"\r\n[ Testing ] " + b"\b \b" * 12
ADDING = b"[ Adding ] " + b"\b \b" * 11
DOWNLOAD_NOTICE = (b"\r\nEXTRACT.ZIP will be re-built next time an extraction is\r\n"
                   b"made. So, download it before extracting any more files.\r\n\r\n")
OVER_LIMIT = (b"\r\nSorry, EXTRACT.ZIP is above the 100K limit.\r\n"
              b"\r\nYou now have three choices:\r\n"
              b"\r\n<R>eturn to the previous menu\r\n"
              b"<D>elete EXTRACT.ZIP and start a new one\r\n"
              b"<Q>uit and go download EXTRACT.ZIP\r\n"
              b"\r\nCommand: ")


def erase(n):
    return b"\b \b" * n


def start_time(pid):
    """The process's start time in clock ticks since boot, as its /proc stat holds it."""
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[19])


def call_files(work):
    """What lies in the call's own directory, the one thing in the work directory."""
    [call_dir] = os.listdir(work)
    assert call_dir.startswith(".brovale-call-"), call_dir
    return sorted(os.listdir(os.path.join(work, call_dir)))


def lines(texts):
    return b"".join(t.encode("latin-1") + b"\r\n" for t in texts)


def member_line(name, size):
    """A member's line of the Process menu (every archive here is dated 01-01-25)."""
    return b"%8d  01-01-25  %-14s: " % (size, name.rsplit("/", 1)[-1].encode("latin-1")[:14])


def archive(members, text_flag=True, method=zipfile.ZIP_DEFLATED):
    """A zipfile of (name, data) pairs, each member dated 01-01-25 12:00."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 12, 0, 0))
            info.compress_type = method
            info.internal_attr = 1 if text_flag else 0
            z.writestr(info, data)
    return out.getvalue()


def configure(board, unzip=None, zip_=None, work="C:\\WORK", limit_k=500):
    board.write_config([
        "C:\\BBS\\DORINFO1.DEF",
        "Test Board",
        zip_ or binary("brovale-zip"),
        unzip or binary("brovale-unzip"),
        work,
        "C:\\EXTRACT",
        str(limit_k),
    ])


def report(path):
    """The lines brovale-unzip prints when it tests the whole zipfile."""
    run = subprocess.run([binary("brovale-unzip"), "-t", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=False)
    return run.stdout.decode("latin-1").splitlines()


class Dialogue(unittest.TestCase):
    """A board whose work directory must be empty again after each dialogue."""

    work = "WORK"

    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)

    def tearDown(self):
        # Whatever happened in the dialogue, nothing is left in the work directory.
        self.assertEqual(os.listdir(self.board.path(self.work)), [])

    def call(self, env=None):
        door = self.board.start(args=["C:\\FILES1"], env=env)
        door.expect(b"\f")
        door.read_until(PROMPT)
        return door

    def menu(self, door):
        self.assertRegex(door.read_until(MENU_END), MENU)

    def open_zip(self, door, name):
        """Answers the zipfile prompt and waits for the main menu after the listing."""
        door.send(name + "\r")
        door.expect(name.upper() + "\r\n")
        while True:
            got = door.read_until_any([MENU_END, MORE, NEXT_OCCURRENCE])
            if got.endswith(MENU_END):
                self.assertRegex(got.rsplit(b"\r\n", 1)[-1], MENU)
                return
            door.send("C" if got.endswith(MORE) else "N")

    def new_zip(self, door, name):
        door.send("N")
        door.expect(b"N\r\n\r\n" + PROMPT)
        self.open_zip(door, name)

    def process(self, door, pattern, first):
        """P with the pattern typed (or Enter); ends at the first member's line."""
        door.send("P")
        door.expect(b"P\r\n" + PATTERN_PROMPT)
        door.send(pattern + "\r")
        door.expect(pattern.upper().encode("latin-1") + b"\r\n\r\n" + HEADER + first)

    def stop(self, door):
        door.send("S")
        door.expect(STOP)
        self.menu(door)

    def quit(self, door):
        door.send("Q")
        door.expect(b"Q\r\n\r\n" + Board.SIGN_OFF)
        self.assertEqual(door.expect_end(), 0)

    def quit_with_notice(self, door, key=b"Q"):
        door.send(key)
        door.expect(key + b"\r\n" + DOWNLOAD_NOTICE + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + Board.SIGN_OFF)
        self.assertEqual(door.expect_end(), 0)


class MemberDialogues(Dialogue):
    def test_read_over_several_pages(self):
        text = "".join(f"line {n}\r\n" for n in range(1, 61))
        self.board.add_file("FILES1", "TEXT.ZIP", archive([("docs/long.txt", text)]))
        line = member_line("docs/long.txt", len(text))
        door = self.call()
        self.open_zip(door, "TEXT")
        self.process(door, "", line)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying docs/long.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n" +
                    lines(f"line {n}" for n in range(1, 24)) + MORE)
        door.send("Y")
        door.expect(erase(14) + lines(f"line {n}" for n in range(24, 47)) + MORE)
        door.send("\r")
        door.expect(erase(14) + lines(f"line {n}" for n in range(47, 61)) + b"\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)  # the same member is offered again
        self.stop(door)
        self.quit(door)

    def test_question_without_text_flag_and_stop_during_read(self):
        text = "".join(f"row {n}\r\n" for n in range(1, 200))
        self.board.add_file("FILES1", "PLAIN.ZIP", archive([("plain.txt", text)], text_flag=False))
        line = member_line("plain.txt", len(text))
        question = b"\r\nplain.txt is probably not a text file. Read it anyway <y/N>? "
        door = self.call()
        self.open_zip(door, "PLAIN")
        self.process(door, "", line)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + question)
        door.send("\r")
        door.expect(b"N\r\n\r\n" + HEADER + line)
        door.send("r")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + question)
        door.send("y")
        door.expect(b"Y\r\n" + EXTRACTING +
                    b"Displaying plain.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n" +
                    lines(f"row {n}" for n in range(1, 24)) + MORE)
        door.send("S")
        door.expect(erase(14) + b"\r\n" + HEADER + line)  # no Press [Enter] after a stop
        self.assertEqual(os.listdir(self.board.work), [])
        self.stop(door)
        self.quit(door)

    def test_hang_up_during_a_read_leaves_the_work_directory_empty(self):
        text = "".join(f"row {n}\r\n" for n in range(1, 200))
        self.board.add_file("FILES1", "PLAIN.ZIP", archive([("plain.txt", text)]))
        door = self.call()
        self.open_zip(door, "PLAIN")
        self.process(door, "", member_line("plain.txt", len(text)))
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying plain.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n" +
                    lines(f"row {n}" for n in range(1, 24)) + MORE)
        self.assertEqual(call_files(self.board.work), ["plain.txt"])
        door.hang_up()
        self.assertEqual(door.wait(), 0)

    def test_a_killed_doors_member_goes_with_the_next_call(self):
        text = "".join(f"row {n}\r\n" for n in range(1, 200))
        self.board.add_file("FILES1", "PLAIN.ZIP", archive([("plain.txt", text)]))
        # Not the door's: a file, a directory, and the directory of a call that still runs.
        self.board.write("WORK/KEEP.TXT", b"sysop's")
        os.mkdir(self.board.path("WORK", "KEEP"))
        running = ".brovale-call-%d-%d" % (os.getpid(), start_time(os.getpid()))
        os.mkdir(self.board.path("WORK", running))
        self.board.write("WORK/" + running + "/busy.txt", b"in use")
        door = self.call()
        self.open_zip(door, "PLAIN")
        self.process(door, "", member_line("plain.txt", len(text)))
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying plain.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n" +
                    lines(f"row {n}" for n in range(1, 24)) + MORE)
        killed = ".brovale-call-%d-%d" % (door.process.pid, start_time(door.process.pid))
        door.process.kill()
        door.process.wait()
        door.hang_up()
        self.assertEqual(os.listdir(self.board.path("WORK", killed)), ["plain.txt"])
        # The next call on the node removes what the killed one left, and nothing else.
        door = self.call()
        self.open_zip(door, "PLAIN")
        self.quit(door)
        self.assertEqual(sorted(os.listdir(self.board.work)), sorted([running, "KEEP", "KEEP.TXT"]))
        self.board.remove("WORK/" + running + "/busy.txt")
        os.rmdir(self.board.path("WORK", running))
        os.rmdir(self.board.path("WORK", "KEEP"))
        self.board.remove("WORK/KEEP.TXT")

    def test_dash_member_beside_its_lookalike(self):
        self.board.add_file("FILES1", "DASH.ZIP", archive([("XREADME.TXT", "x\r\n"), ("-README.TXT", "dash\r\n")]))
        line = member_line("-README.TXT", 6)
        door = self.call()
        self.open_zip(door, "DASH")
        self.process(door, "-README.TXT", line)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying -README.TXT:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n" +
                    b"dash\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)
        self.stop(door)
        self.quit(door)

    def test_member_tests(self):
        body = "beta\r\n" * 20
        good = archive([("a.txt", body)])
        # BAD.ZIP: a stored member with one data byte changed, so its CRC no longer
        # matches. DAMAGED.ZIP: the member's local header is gone.
        bad = bytearray(archive([("a.txt", body)], method=zipfile.ZIP_STORED))
        bad[bad.index(b"beta")] ^= 1
        damaged = bytearray(archive([("a.txt", body)], method=zipfile.ZIP_STORED))
        damaged[0:4] = b"XXXX"
        for name, data in (("GOOD.ZIP", good), ("BAD.ZIP", bad), ("DAMAGED.ZIP", damaged)):
            self.board.add_file("FILES1", name, bytes(data))
        verdicts = [("GOOD", b"a.txt passed the CRC test.\r\n\r\n"),
                    ("BAD", b"a.txt failed the CRC test!\r\n\r\n"),
                    ("DAMAGED", b"Aborting Request - There is an error in DAMAGED.ZIP\r\n\r\n")]
        line = member_line("a.txt", len(body))
        door = self.call()
        for i, (name, verdict) in enumerate(verdicts):
            if i == 0:
                self.open_zip(door, name)
            else:
                self.new_zip(door, name)
            self.process(door, "", line)
            door.send("T")
            door.expect(KEY_OVER_COLON + b"Test\r\n" + TESTING + verdict + HEADER + line)
            self.stop(door)
        self.quit(door)

    def test_whole_archive_report_page_by_page(self):
        self.board.add_file("FILES1", "MANY.ZIP", archive([(f"f{n:02}.txt", f"{n}\r\n") for n in range(60)]))
        log = report(self.board.path("FILES1", "MANY.ZIP"))
        self.assertGreater(len(log), 46)
        door = self.call()
        self.open_zip(door, "MANY")
        door.send("T")
        door.expect(b"T\r\n" + TESTING + b"Results from Pkunzip:\r\n" + lines(log[:23]) + MORE)
        door.send("Y")
        door.expect(erase(14) + lines(log[23:46]) + MORE)
        door.send("S")
        door.expect(erase(14) + b"\r\n")  # no Press [Enter] after a stop
        self.menu(door)
        self.quit(door)

    def test_unzip_missing(self):
        configure(self.board, unzip=self.board.path("nothing"))
        self.board.add_file("FILES1", "A.ZIP", archive([("a.txt", "a\r\n")]))
        line = member_line("a.txt", 3)
        door = self.call()
        self.open_zip(door, "A")
        self.process(door, "", line)
        door.send("T")
        door.expect(KEY_OVER_COLON + b"Test\r\n" + TESTING +
                    b"Aborting Request - Could not execute Pkunzip\r\n\r\n" + HEADER + line)
        self.stop(door)
        self.quit(door)


class ExtractDialogues(Dialogue):
    ONE = member_line("docs/one.txt", 7)
    TWO = member_line("two.txt", 8)
    THREE = member_line("three.txt", 7)

    def setUp(self):
        super().setUp()
        configure(self.board, limit_k=100)
        self.board.add_file("FILES1", "ONE.ZIP", archive([("docs/one.txt", "first\r\n")]))
        self.board.add_file("FILES1", "TWO.ZIP", archive([("two.txt", "second\r\n"), ("three.txt", "third\r\n")]))
        self.extract_zip = self.board.path("EXTRACT", "EXTRACT.ZIP")

    def extract(self, door, line, name):
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + EXTRACTING + ADDING +
                    name + b" has been placed in EXTRACT.ZIP\r\n\r\n" + HEADER + line)

    def test_two_members_from_two_zipfiles_and_the_download_notice(self):
        with open(self.extract_zip, "wb") as f:
            f.write(b"x" * 500000)  # left from an earlier call: replaced without the menu
        door = self.call()
        self.open_zip(door, "ONE")
        self.process(door, "", self.ONE)
        self.extract(door, self.ONE, b"docs/one.txt")
        self.stop(door)
        self.new_zip(door, "TWO")
        self.process(door, "two.txt", self.TWO)
        self.extract(door, self.TWO, b"two.txt")
        self.stop(door)
        self.quit_with_notice(door)
        with zipfile.ZipFile(self.extract_zip) as z:
            self.assertEqual(sorted(z.namelist()), ["one.txt", "two.txt"])
            self.assertEqual(z.read("one.txt"), b"first\r\n")
            self.assertEqual(z.read("two.txt"), b"second\r\n")

    def over_limit(self, door, size):
        """Extracts one member, then makes EXTRACT.ZIP size bytes and extracts again."""
        self.open_zip(door, "TWO")
        self.process(door, "", self.TWO)
        self.extract(door, self.TWO, b"two.txt")
        with open(self.extract_zip, "r+b") as f:
            f.truncate(size)
        door.send("N")
        door.expect(KEY_OVER_COLON + b"Next\r\n" + self.THREE)

    def test_at_the_limit_another_member_is_accepted(self):
        door = self.call()
        self.over_limit(door, 102400)
        self.extract(door, self.THREE, b"three.txt")
        self.stop(door)
        self.quit_with_notice(door)

    def test_over_the_limit_return_delete_quit(self):
        door = self.call()
        self.over_limit(door, 102401)
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + OVER_LIMIT)
        door.send("R")
        door.expect(b"R\r\n\r\n" + HEADER + self.THREE)  # nothing placed
        self.assertEqual(os.path.getsize(self.extract_zip), 102401)
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + OVER_LIMIT)
        door.send("D")
        door.expect(b"D\r\n" + EXTRACTING + ADDING +
                    b"three.txt has been placed in EXTRACT.ZIP\r\n\r\n" + HEADER + self.THREE)
        with zipfile.ZipFile(self.extract_zip) as z:
            self.assertEqual(z.namelist(), ["three.txt"])
        with open(self.extract_zip, "r+b") as f:
            f.truncate(102401)
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + OVER_LIMIT)
        self.quit_with_notice(door)


class FailureRows(Dialogue):
    """Each exit-code row of both archivers, driven by a stand-in."""

    UNZIP = [(1, "Probably an error in A.ZIP"), (3, "There is an error in A.ZIP"), (8, "Pkunzip needs more memory"),
             (9, "Pkunzip was unsuccessful"), (50, "Not enough disk space"), (51, "Pkunzip was unsuccessful")]
    ZIP = [(11, "Pkzip needs more memory"), (12, "Pkzip was unsuccessful"), (14, "Not enough disk space")]
    LINE = member_line("a.txt", 3)

    def setUp(self):
        super().setUp()
        self.board.add_file("FILES1", "A.ZIP", archive([("a.txt", "a\r\n")]))

    def test_unzip_rows(self):
        configure(self.board, unzip=STAND_IN)
        for code, text in self.UNZIP:
            with self.subTest(code=code):
                door = self.call(env={"STANDIN_EXIT": str(code)})
                self.open_zip(door, "A")
                self.process(door, "", self.LINE)
                door.send("R")
                door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                            f"Aborting Request - {text}\r\n\r\n".encode() + HEADER + self.LINE)
                self.stop(door)
                self.quit(door)

    def test_zip_rows(self):
        configure(self.board, zip_=STAND_IN)
        for code, text in self.ZIP:
            with self.subTest(code=code):
                door = self.call(env={"STANDIN_EXIT": str(code)})
                self.open_zip(door, "A")
                self.process(door, "", self.LINE)
                door.send("E")
                door.expect(KEY_OVER_COLON + b"Extract\r\n" + EXTRACTING + ADDING +
                            f"Aborting Request - {text}\r\n\r\n".encode() + HEADER + self.LINE)
                self.assertEqual(os.listdir(self.board.work), [])
                self.stop(door)
                self.quit(door)  # nothing was placed: no download notice


def bzip2_bomb(blocks):
    """A bzip2 stream of blocks blocks of 40,000,000 zero bytes each: one block
    compressed once and repeated bit for bit (blocks need not end on a byte),
    with the stream's combined CRC worked out from the block's."""
    block_bytes = 40_000_000
    one = bz2.compress(bytes(block_bytes), 9)
    bits = "".join(format(b, "08b") for b in one)
    end_magic = format(0x177245385090, "048b")
    end = bits.index(end_magic, 32)
    block = bits[32:end]                      # after "BZh9": magic, CRC, data
    block_crc = int(block[48:80], 2)
    combined = 0
    for _ in range(blocks):
        combined = (((combined << 1) | (combined >> 31)) & 0xFFFFFFFF) ^ block_crc
    stream = bits[:32] + block * blocks + end_magic + format(combined, "032b")
    stream += "0" * (-len(stream) % 8)
    return int(stream, 2).to_bytes(len(stream) // 8, "big"), blocks * block_bytes


def raw_zip(name, method, data, size, crc=0):
    """A one-member zipfile around data already compressed by method."""
    n = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 46, 0, method, 0x6000, 0x5A21, crc, len(data), size,
                        len(n), 0) + n
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 46, 46, 0, method, 0x6000, 0x5A21, crc,
                          len(data), size, len(n), 0, 0, 0, 1, 0, 0) + n
    offset = len(local) + len(data)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), offset, 0)
    return local + data + central + end


class HostileArchives(Dialogue):
    """Archives an uploader made to harm the board or the next caller."""

    def read_first(self, door, line, shown):
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING + shown)

    def test_case_variants_one_read_one_extract_nothing_left(self):
        # On this host the three are three files; the archiver is asked for one.
        self.board.add_file("FILES1", "CASES.ZIP", archive([("README.TXT", "upper\r\n"), ("readme.txt", "lower\r\n"),
                                                           ("ReadMe.Txt", "mixed\r\n")]))
        line = member_line("README.TXT", 7)
        door = self.call()
        self.open_zip(door, "CASES")
        self.process(door, "", line)
        self.read_first(door, line, b"Displaying README.TXT:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                                    b"upper\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)
        self.assertEqual(os.listdir(self.board.work), [])
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + EXTRACTING + ADDING +
                    b"README.TXT has been placed in EXTRACT.ZIP\r\n\r\n" + HEADER + line)
        self.stop(door)
        self.quit_with_notice(door)
        with zipfile.ZipFile(self.board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            self.assertEqual(z.namelist(), ["README.TXT"])
            self.assertEqual(z.read("README.TXT"), b"upper\r\n")

    def test_the_entry_chosen_is_the_one_acted_on(self):
        # Two members of one name, and a 300-byte name whose first 255 bytes
        # are a third member's whole name: each action reaches the entry the
        # caller chose, and the name the door cannot hold whole is refused.
        long_name = "d" * 250 + "/a.txt"
        members = [("README.TXT", "first\r\n"), ("README.TXT", "second!\r\n"),
                   (long_name[:255], "short\r\n"), (long_name + "x" * 44, "long\r\n")]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # zipfile warns of the duplicate name
            data = archive(members)
        self.board.add_file("FILES1", "TWICE.ZIP", data)
        first, second = member_line("README.TXT", 7), member_line("README.TXT", 9)
        cut = member_line(long_name[:255], 7)
        door = self.call()
        self.open_zip(door, "TWICE")
        self.process(door, "", first)
        self.read_first(door, first, b"Displaying README.TXT:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                                     b"first\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + first)
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + EXTRACTING + ADDING +
                    b"README.TXT has been placed in EXTRACT.ZIP\r\n\r\n" + HEADER + first)
        door.send("N")
        door.expect(KEY_OVER_COLON + b"Next\r\n" + second)
        door.send("T")
        door.expect(KEY_OVER_COLON + b"Test\r\n" + TESTING + b"README.TXT passed the CRC test.\r\n\r\n" +
                    HEADER + second)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying README.TXT:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\nsecond!\r\n\r\n" +
                    PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + second)
        door.send("N")
        door.expect(KEY_OVER_COLON + b"Next\r\n" + cut)
        door.send("R")
        # Every text is cut at 255 characters, the lines that name the member too.
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING + (b"Displaying " + long_name[:255].encode())[:255] +
                    b"\r\n\r\nPress S to Stop, P to Pause.\r\n\r\nshort\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + cut)
        door.send("N")
        door.expect(KEY_OVER_COLON + b"Next\r\n" + (long_name[:255] + " is not a valid filename!").encode()[:255] +
                    b"\r\n")
        door.read_until(MENU_END)
        self.quit_with_notice(door)
        with zipfile.ZipFile(self.board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            self.assertEqual([(i.filename, z.read(i)) for i in z.infolist()], [("README.TXT", b"first\r\n")])

    def test_dash_member_beside_a_dot_member(self):
        # "?" would bring "." along, which no file system holds; brovale-unzip
        # is asked for the entry by its place, so "-" alone is read.
        self.board.add_file("FILES1", "DOT.ZIP", archive([("-", "dash\r\n"), (".", "dot\r\n")]))
        line = member_line("-", 6)
        door = self.call()
        self.open_zip(door, "DOT")
        self.process(door, "-", line)
        self.read_first(door, line, b"Displaying -:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                                    b"dash\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)
        self.stop(door)
        self.quit(door)

    def test_long_work_path_is_read(self):
        name = "a-member-name-of-fifty-six-characters-as-archives-do.txt"
        self.assertEqual(len(name), 56)
        self.assertGreater(len(self.board.path(self.work, name)), 80)
        self.board.add_file("FILES1", "LONG.ZIP", archive([(name, "long enough\r\n")]))
        line = member_line(name, 13)
        door = self.call()
        self.open_zip(door, "LONG")
        self.process(door, "", line)
        self.read_first(door, line, b"Displaying " + name.encode() + b":\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                                    b"long enough\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)
        self.stop(door)
        self.quit(door)

    def test_two_end_records_read_what_is_listed(self):
        # The earlier end record's comment reaches exactly to the end of the
        # file; the last one's, which the listing takes, runs past it.
        zip_ = archive([("file", "ABCD"), ("FILE", "X")], method=zipfile.ZIP_STORED)
        directory = len(zip_) - 22 - 2 * 50
        def end_record(offset, comment_length):
            return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 50, offset, comment_length)
        crafted = (zip_[:directory] + zip_[directory:directory + 50] + end_record(directory, 50 + 22) +
                   zip_[directory + 50:directory + 100] + end_record(directory + 72, 100))
        self.board.add_file("FILES1", "TWO.ZIP", crafted)
        line = member_line("FILE", 1)
        door = self.call()
        self.open_zip(door, "TWO")
        self.process(door, "", line)
        self.read_first(door, line, b"Displaying FILE:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\n"
                                    b"X\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + line)
        self.stop(door)
        self.quit(door)

    def test_hang_up_while_a_bomb_is_tested(self):
        """A 2 KB upload that expands to 2 GB, under T: the caller hangs up and
        the door and its archiver are gone within 2 seconds."""
        data, size = bzip2_bomb(50)
        self.assertLess(len(data), 4000)
        self.board.add_file("FILES1", "BOMB.ZIP", raw_zip("zeros.bin", 12, data, size))
        line = b"20000000  01-01-25  zeros.bin     : "  # 2,000,000,000 cut to its first 8 digits
        for what in ("member", "whole archive"):
            with self.subTest(what):
                door = self.call()
                self.open_zip(door, "BOMB")
                if what == "member":
                    self.process(door, "", line)
                    door.send("T")
                    door.expect(KEY_OVER_COLON + b"Test\r\n\r\n[ Testing ] ")
                else:
                    door.send("T")
                    door.expect(b"T\r\n\r\n[ Testing ] ")
                children = []
                for _ in range(100):
                    with open("/proc/%d/task/%d/children" % (door.process.pid, door.process.pid)) as f:
                        children = [int(c) for c in f.read().split()]
                    if children:
                        break
                    time.sleep(0.01)
                self.assertTrue(children, "no archiver was started")
                time.sleep(0.5)  # decoding
                start = time.monotonic()
                door.hang_up()
                self.assertEqual(door.wait(2.0), 0)
                for pid in children:
                    while os.path.exists("/proc/%d" % pid) and time.monotonic() - start < 2.0:
                        time.sleep(0.01)
                    self.assertFalse(os.path.exists("/proc/%d" % pid), "the archiver outlived the call")
                self.assertLess(time.monotonic() - start, 2.0)
                self.assertIn("No carrier!", door.local())
                self.assertEqual(os.listdir(self.board.work), [])


class HostileNames(Dialogue):
    # Two levels down, so that "../../x" from the work directory is still inside the board.
    work = os.path.join("NODE", "WORK")

    def test_metacharacters_in_zipfile_names_run_nothing(self):
        board = self.board
        os.makedirs(board.path(self.work))
        configure(board, work="C:\\NODE\\WORK")
        name = "A$(TOUCH${IFS}X)`TOUCH${IFS}Y`&Z.ZIP"  # no ";" or ">": the search passes over names the prompt refuses
        board.add_file("FILES1", name, archive([("a.txt", "a\r\n"), ("../../x", "e\r\n")]))
        log = report(board.path("FILES1", name))
        a, x = member_line("a.txt", 3), member_line("../../x", 3)
        dirs = [board.root, board.path("FILES1"), board.node, board.path(self.work)]
        door = self.call()
        before = {d: sorted(os.listdir(d)) for d in dirs}
        self.open_zip(door, "A$(T*")
        self.process(door, "", a)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying a.txt:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\na\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + a)
        door.send("T")
        door.expect(KEY_OVER_COLON + b"Test\r\n" + TESTING + b"a.txt passed the CRC test.\r\n\r\n" + HEADER + a)
        door.send("N")
        door.expect(KEY_OVER_COLON + b"Next\r\n" + x)
        door.send("R")
        door.expect(KEY_OVER_COLON + b"Read\r\n" + EXTRACTING +
                    b"Displaying ../../x:\r\n\r\nPress S to Stop, P to Pause.\r\n\r\ne\r\n\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27) + HEADER + x)
        door.send("E")
        door.expect(KEY_OVER_COLON + b"Extract\r\n" + EXTRACTING + ADDING +
                    b"../../x has been placed in EXTRACT.ZIP\r\n\r\n" + HEADER + x)
        self.stop(door)
        door.send("T")
        door.expect(b"T\r\n" + TESTING + b"Results from Pkunzip:\r\n" + lines(log) + b"\r\n" + PRESS_ENTER)
        door.send("\r")
        door.expect(erase(27))
        self.menu(door)
        self.quit_with_notice(door)
        after = {d: sorted(os.listdir(d)) for d in dirs}
        self.assertEqual(before, after)
        with zipfile.ZipFile(board.path("EXTRACT", "EXTRACT.ZIP")) as z:
            self.assertEqual(z.namelist(), ["x"])


if __name__ == "__main__":
    unittest.main()
