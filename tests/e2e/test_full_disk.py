"""A full disk under the work and extract directories, against the real door
and archivers.

The test mounts a tmpfs of 64 KiB and puts both directories on it. A member
larger than the free space cannot be read or extracted (the extracting
archiver ends with its disk-full code); a member that fits the work directory
but leaves no room for the archive that would take it fails in the adding
archiver. Each time the caller gets the "Not enough disk space" line and the
Process menu again, the work directory is left empty and EXTRACT.ZIP is as it
was before (absent, or the sound archive of earlier members). Machines that
refuse the mount (not root, or no mount rights in a container) skip the test.
"""

import os
import random
import subprocess
import unittest
import zipfile

from harness import Board, binary

SIZE = "64k"
VIEW = b"Enter the name of a Zipfile to view: "
MENU = b"<Q>uit: "
PATTERN = b"for all: "
ENTER = b"Press [Enter] to continue: "
HEADER = (b"  Length    Date        Name       <R>ead, <E>xtract, <T>est, <N>ext, <S>top\r\n"
          b" -------  --------  ------------  -------------------------------------------\r\n")
EXTRACTING = b"\r\n[ Extracting ] " + b"\b \b" * 15
ADDING = b"[ Adding ] " + b"\b \b" * 11
NO_SPACE = b"Aborting Request - Not enough disk space\r\n\r\n"


def prompt(name):
    return b"%-14s: " % name


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)
        self.tiny = self.board.path("TINY")
        os.mkdir(self.tiny)
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % SIZE, "tmpfs", self.tiny],
                               capture_output=True, text=True)
        if mount.returncode != 0:
            self.skipTest("this machine refuses to mount a %s tmpfs (%s); the full-disk cases need one"
                          % (SIZE, (mount.stderr or mount.stdout).strip() or "exit %d" % mount.returncode))
        self.addCleanup(self.unmount)
        # Cleanups run last first: the doors end before the unmount.
        self.addCleanup(lambda: [door.close() for door in self.board.doors])
        self.work = os.path.join(self.tiny, "WORK")
        self.extract = os.path.join(self.tiny, "EXTRACT")
        os.mkdir(self.work)
        os.mkdir(self.extract)
        self.board.write_config(["C:\\BBS\\DORINFO1.DEF", "Test Board", binary("brovale-zip"),
                                 binary("brovale-unzip"), "C:\\TINY\\WORK", "C:\\TINY\\EXTRACT", "500"])

    def unmount(self):
        if subprocess.run(["umount", self.tiny], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", self.tiny], capture_output=True)

    def write_zip(self):
        """DISK.ZIP: a small text, a text four times the free space (it packs small),
        and noise of a little over half the free space (it does not pack)."""
        st = os.statvfs(self.tiny)
        free = st.f_bavail * st.f_frsize
        self.small = b"a small text\r\n" * 10
        self.big = b"".join(b"line %06d of a big text\r\n" % n for n in range(4 * free // 26))
        self.noise = random.Random(64).randbytes(free * 11 // 20)
        with zipfile.ZipFile(self.board.path("FILES1", "DISK.ZIP"), "w") as z:
            for name, data, text in (("small.txt", self.small, 1), ("big.txt", self.big, 1),
                                     ("noise.bin", self.noise, 0)):
                info = zipfile.ZipInfo(name, date_time=(2024, 6, 7, 8, 9, 10))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.internal_attr = text
                z.writestr(info, data)
        self.sizes = {b"small.txt": len(self.small), b"big.txt": len(self.big), b"noise.bin": len(self.noise)}

    def extract_zip(self):
        """EXTRACT.ZIP's bytes, or None; nothing else may lie in the extract directory."""
        names = os.listdir(self.extract)
        self.assertEqual(set(names) - {"EXTRACT.ZIP"}, set())
        if not names:
            return None
        with open(os.path.join(self.extract, "EXTRACT.ZIP"), "rb") as f:
            return f.read()

    def member_line(self, member):
        return b"%8d  06-07-24  " % self.sizes[member] + prompt(member)

    def act(self, door, member, key, answer):
        """Sends key at member's prompt: the door gives answer, then the member's prompt again."""
        door.send(key)
        self.assertEqual(door.read_until(prompt(member), timeout=30), answer + HEADER + self.member_line(member))
        self.assertEqual(os.listdir(self.work), [])

    def test_read_and_extract_on_a_full_disk(self):
        self.write_zip()
        # No reserve: the archivers themselves meet the full disk.
        door = self.board.start(env={"BROVALE_WORK_RESERVE": "0"})
        door.read_until(VIEW)
        door.send(b"DISK\r")
        door.read_until(MENU)
        door.send(b"P")
        door.read_until(PATTERN)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))

        # The disk still takes what fits: a small member is read.
        door.send(b"R")
        self.assertEqual(door.read_until(ENTER), b"\b\b  Read\r\n" + EXTRACTING + b"Displaying small.txt:\r\n\r\n"
                         b"Press S to Stop, P to Pause.\r\n\r\n" + self.small + b"\r\n" + ENTER)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))
        self.assertEqual(os.listdir(self.work), [])
        door.send(b"N")
        door.read_until(prompt(b"big.txt"))

        # Too big for the work directory: the extracting archiver stops, in Read and in Extract.
        self.act(door, b"big.txt", b"R", b"\b\b  Read\r\n" + EXTRACTING + NO_SPACE)
        self.act(door, b"big.txt", b"E", b"\b\b  Extract\r\n" + EXTRACTING + NO_SPACE)
        self.assertIsNone(self.extract_zip())
        door.send(b"N")
        door.read_until(prompt(b"noise.bin"))

        # Extracted, but no room for the archive that takes it: the adding archiver stops.
        self.act(door, b"noise.bin", b"E", b"\b\b  Extract\r\n" + EXTRACTING + ADDING + NO_SPACE)
        self.assertIsNone(self.extract_zip())
        door.send(b"N")
        door.read_until(MENU)

        # Once EXTRACT.ZIP holds a member, the failures leave it as it was.
        door.send(b"P")
        door.read_until(PATTERN)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))
        self.act(door, b"small.txt", b"E", b"\b\b  Extract\r\n" + EXTRACTING + ADDING +
                 b"small.txt has been placed in EXTRACT.ZIP\r\n\r\n")
        before = self.extract_zip()
        door.send(b"N")
        door.read_until(prompt(b"big.txt"))
        self.act(door, b"big.txt", b"E", b"\b\b  Extract\r\n" + EXTRACTING + NO_SPACE)
        self.assertEqual(self.extract_zip(), before)
        door.send(b"N")
        door.read_until(prompt(b"noise.bin"))
        self.act(door, b"noise.bin", b"E", b"\b\b  Extract\r\n" + EXTRACTING + ADDING + NO_SPACE)
        self.assertEqual(self.extract_zip(), before)
        door.send(b"S")

        # The call goes on to its normal end.
        door.read_until(MENU)
        door.send(b"Q")
        door.read_until(ENTER)
        door.send(b"\r")
        door.read_until(Board.SIGN_OFF)
        self.assertEqual(door.expect_end(timeout=30), 0)
        self.assertEqual(os.listdir(self.work), [])
        with zipfile.ZipFile(os.path.join(self.extract, "EXTRACT.ZIP")) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), ["small.txt"])
            self.assertEqual(z.read("small.txt"), self.small)

    def test_the_reserve_keeps_the_disk_for_the_board(self):
        self.write_zip()
        # 32 KiB of the 64 must stay free: what would eat into them is refused
        # before any archiver runs.
        door = self.board.start(env={"BROVALE_WORK_RESERVE": "32"})
        door.read_until(VIEW)
        door.send(b"DISK\r")
        door.read_until(MENU)
        door.send(b"P")
        door.read_until(PATTERN)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))
        door.send(b"R")
        self.assertEqual(door.read_until(ENTER), b"\b\b  Read\r\n" + EXTRACTING + b"Displaying small.txt:\r\n\r\n"
                         b"Press S to Stop, P to Pause.\r\n\r\n" + self.small + b"\r\n" + ENTER)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))
        door.send(b"N")
        door.read_until(prompt(b"big.txt"))
        self.act(door, b"big.txt", b"R", b"\b\b  Read\r\n" + NO_SPACE)
        door.send(b"N")
        door.read_until(prompt(b"noise.bin"))
        # Half the free space fits the disk but not beside the reserve.
        self.act(door, b"noise.bin", b"E", b"\b\b  Extract\r\n" + NO_SPACE)
        self.assertIsNone(self.extract_zip())
        door.send(b"S")
        door.read_until(MENU)
        door.send(b"Q")
        door.read_until(Board.SIGN_OFF)
        self.assertEqual(door.expect_end(timeout=30), 0)

        # Unset, the reserve is 64 MiB at least: nothing is extracted onto a disk this small.
        door = self.board.start()
        door.read_until(VIEW)
        door.send(b"DISK\r")
        door.read_until(MENU)
        door.send(b"P")
        door.read_until(PATTERN)
        door.send(b"\r")
        door.read_until(prompt(b"small.txt"))
        self.act(door, b"small.txt", b"R", b"\b\b  Read\r\n" + NO_SPACE)
        door.send(b"S")
        door.read_until(MENU)
        door.send(b"Q")
        door.read_until(Board.SIGN_OFF)
        self.assertEqual(door.expect_end(timeout=30), 0)
        self.assertEqual(os.listdir(self.work), [])


if __name__ == "__main__":
    unittest.main()
