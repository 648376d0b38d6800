"""Downloads from inside the door (BROVALE_SEND), received as callers receive
them: lrzsz's rz, rb or rx on the caller's end of the line, behind a small
terminal that passes bytes between the line and the receiver (and on a
telnet line does the client's side of telnet: IAC doubling, the binary-mode
answers). The received file is compared byte for byte; the dialogue around
the transfer is compared as text (graphics off).
"""

import os
import random
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
import io

sys.dont_write_bytecode = True  # run as a script from CTest: no __pycache__ in the source tree

from harness import Board, FAST_CLOCK, binary  # noqa: E402

PROMPT = b"Enter the name of a Zipfile to view: "
MENU_END = b"<Q>uit: "
MENU_WITH_DOWNLOAD = re.compile(rb"\[\d+ min\] <V>iew, <P>rocess, <T>est, <D>ownload, <N>ew, <H>elp, <Q>uit: $")
MENU_WITHOUT = re.compile(rb"\[\d+ min\] <V>iew, <P>rocess, <T>est, <N>ew, <H>elp, <Q>uit: $")
HEADER = (b"  Length    Date        Name  <R>ead <E>xtract <T>est <D>ownload <N>ext <S>top\r\n"
          b" -------  --------  ------------  -------------------------------------------\r\n")
CANCEL_HINT = b". Ctrl-X 5 times cancels.\r\n"
# The 2 s a cancel, a hang-up or the end of the time may take to be over (the
# sanitizer build is given longer, as for the other hang-up tests).
END_WITHIN = float(os.environ.get("BROVALE_E2E_END_WITHIN", "1")) + 1
RECEIVERS = {"zmodem": ["rz", "-q", "-y"], "ymodem": ["rb", "-q", "-y"], "xmodem": ["rx", "-q"]}

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
# IAC IAC, IAC WILL/WONT/DO/DONT option, a subnegotiation, a two-byte command.
TELNET_COMMAND = re.compile(rb"\xff(?:\xff|[\xfb-\xfe].|\xfa.*?\xff\xf0|[\x00-\xf9])", re.S)


def stored_zip(members):
    """A zipfile of (name, data) pairs, stored, each dated 01-01-25 12:00."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data)
    return out.getvalue()


def every_byte(size):
    """size bytes holding every value, CAN, XON, XOFF and IAC in runs among them."""
    block = bytes(range(256)) + b"\x18" * 6 + b"\xff\xff\xff" + b"\x11\x13\r\0\r\n"
    return (block * (size // len(block) + 1))[:size]


def senders_of(root):
    """Pids of the lrzsz senders still running on a file under root."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) in (b"sz", b"sb", b"sx") and any(root.encode() in a for a in argv):
            found.append(int(pid))
    return found


class Terminal:
    """The caller's terminal program: passes bytes between the door's line
    (door.fd) and a receiver on a socket pair until the receiver ends, then
    gives back what arrived after it to the door's buffer. midway (a byte
    count) makes the terminal act there: "cancel" (five CAN bytes, and the
    receiver is left), "hangup" (the line is closed) or "slow" (from there on
    the line takes 200,000 bytes a second at most)."""

    def __init__(self, door, protocol, into, name=None, telnet=False, midway=None, action=None):
        self.door, self.telnet, self.midway, self.action = door, telnet, midway, action
        self.from_door = 0
        self.seen = bytearray()  # the last bytes from the line
        self.done = False
        ours, theirs = socket.socketpair()
        argv = RECEIVERS[protocol] + ([name] if protocol == "xmodem" else [])
        self.receiver = subprocess.Popen(argv, stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL, cwd=into)
        theirs.close()
        self.ours = ours
        self.telnet_held = b""  # the start of a telnet command split between reads
        self.leftover = b""
        pending, door.buffer = door.buffer, b""
        self.thread = threading.Thread(target=self._pump, args=(pending,), daemon=True)
        self.thread.start()

    def _from_line(self, data):
        """The line's bytes as the receiver gets them: telnet decoded, commands answered."""
        if not self.telnet:
            return data
        data = self.telnet_held + data
        if data.count(b"\xff") == 2 * data.count(b"\xff\xff"):
            # Every run of FFh is even: doubled data bytes only, no command.
            self.telnet_held = b""
            return data.replace(b"\xff\xff", b"\xff")
        # An incomplete command at the end waits for the next piece (the door
        # sends no subnegotiations).
        run = len(data) - len(data.rstrip(b"\xff"))
        hold = 1 if run % 2 else 0
        if not hold and len(data) >= 2 and WILL <= data[-1] <= DONT:
            before = data[:-1]
            if (len(before) - len(before.rstrip(b"\xff"))) % 2:
                hold = 2
        self.telnet_held = data[len(data) - hold:] if hold else b""
        return TELNET_COMMAND.sub(self._command, data[:len(data) - hold])

    def _command(self, match):
        command = match.group(0)
        if command == b"\xff\xff":
            return b"\xff"
        verb = command[1]
        if WILL <= verb <= DONT:
            # Agree to binary both ways, refuse anything else; acknowledge a switch-off.
            option = command[2]
            answer = {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}[verb]
            if option != 0 and verb in (WILL, DO):
                answer = DONT if verb == WILL else WONT
            self.door.send(bytes([IAC, answer, option]))
        return b""

    def _to_line(self, data):
        return data.replace(b"\xff", b"\xff\xff") if self.telnet else data

    def _pump(self, pending):
        fd = self.door.fd
        if pending:
            self.ours.sendall(self._from_line(pending))
        receiver_open = True
        while receiver_open:
            slow = self.action == "slow" and self.from_door >= self.midway
            if slow:
                time.sleep(0.02)
            ready, _, _ = select.select([fd, self.ours], [], [], 0.2)
            if fd in ready:
                try:
                    data = os.read(fd, 4096 if slow else 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                self.from_door += len(data)
                self.seen += data
                del self.seen[:-4096]
                if self.receiver.poll() is not None:
                    self.leftover += data
                    break
                try:
                    self.ours.sendall(self._from_line(data))
                except OSError:
                    self.leftover += data
                    break
            if self.ours in ready:
                data = self.ours.recv(65536)
                if not data:
                    receiver_open = False
                else:
                    self.door.send(self._to_line(data))
            if self.midway is not None and self.from_door >= self.midway and self.action in ("cancel", "hangup"):
                if self.action == "cancel":
                    self.door.send(b"\x18" * 5)
                    self.receiver.kill()
                else:
                    self.door.hang_up()
                    self.receiver.kill()
                break
        if self.action == "slow":
            self.receiver.kill()
        self.done = True

    def finish(self, timeout=60):
        """Waits for the receiver; the line's later bytes go back to the door."""
        self.thread.join(timeout)
        try:
            code = self.receiver.wait(timeout)
        finally:
            self.ours.close()
        self.door.buffer = self.leftover + self.door.buffer
        return code


class Downloads(unittest.TestCase):
    def setUp(self):
        self.board = Board()
        self.addCleanup(self.board.cleanup)
        self.into = tempfile.mkdtemp(prefix="brovale-rz-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.into]))

    def call(self, protocol="zmodem", line="socket", env=None, **start):
        environment = {"BROVALE_SEND": protocol}
        environment.update(env or {})
        door = self.board.start(args=["C:\\FILES1"], line=line, env=environment, **start)
        door.read_until(PROMPT)
        return door

    def open_zip(self, door, name):
        door.send(name + "\r")
        return door.read_until(MENU_END)

    def work_files(self):
        found = []
        for top, _, files in os.walk(self.board.path("WORK")):
            found += [os.path.join(top, f) for f in files]
        return found

    def receive(self, door, protocol, name, telnet=False):
        """The before-line, the transfer into self.into, the after-line."""
        before = door.read_until(CANCEL_HINT)
        terminal = Terminal(door, protocol, self.into, name=name, telnet=telnet)
        self.assertEqual(terminal.finish(), 0)
        after = door.read_until(b" has been sent.\r\n", timeout=30)
        with open(os.path.join(self.into, name), "rb") as f:
            return before, f.read(), after

    def extract(self, door, member_count=1):
        """Process, all members, E on the first member_count, then S."""
        door.send("P")
        door.read_until(b"for all: ")
        door.send("\r")
        for _ in range(member_count):
            door.read_until(b": ")
            door.send("E")
            door.read_until(b"has been placed in EXTRACT.ZIP\r\n")
        door.read_until(b": ")
        door.send("S")
        door.read_until(MENU_END)

    def test_extract_zip_from_the_main_menu_and_the_end_of_the_call(self):
        data = every_byte(1 << 20)
        self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("all.bin", data), ("one.txt", b"x")]))
        door = self.call()
        menu = self.open_zip(door, "DATA")
        self.assertRegex(menu.rsplit(b"\r\n", 1)[-1], MENU_WITH_DOWNLOAD)
        # Nothing collected yet: one line says so.
        door.send("D")
        self.assertEqual(door.read_until(MENU_END)[:60],
                         b"D\r\nSorry, there is nothing in EXTRACT.ZIP to download yet.\r\n")
        self.extract(door, 2)
        door.send("D")
        before, got, after = self.receive(door, "zmodem", "EXTRACT.ZIP")
        with open(self.board.path("EXTRACT", "EXTRACT.ZIP"), "rb") as f:
            built = f.read()
        self.assertEqual(got, built)
        self.assertEqual(before, b"D\r\nZmodem: EXTRACT.ZIP, %d bytes, telnet: no real speed. Ctrl-X 5 times cancels.\r\n"
                         % len(built))
        self.assertTrue(after.endswith(b"EXTRACT.ZIP has been sent.\r\n"), after)
        self.assertRegex(door.read_until(MENU_END), rb"^\r\n" + MENU_WITH_DOWNLOAD.pattern)
        # The help screen names it too.
        door.send("H")
        self.assertIn(b"<D>ownload ... Download EXTRACT.ZIP to your computer now\r\n", door.read_until(MENU_END))
        # Quitting asks before the sign-off; N signs off at once.
        door.send("Q")
        door.read_until(b"made. So, download it before extracting any more files.\r\n\r\n")
        door.expect(b"Download EXTRACT.ZIP now <Y/n>? ")
        door.send("n")
        door.expect(b"N\r\n" + self.board.SIGN_OFF)
        self.assertEqual(door.wait(), 0)
        self.assertEqual(self.work_files(), [])

    def test_the_over_limit_menu_sends_extract_zip_and_comes_back(self):
        self.board.write_config(["C:\\BBS\\DORINFO1.DEF", "Test Board", binary("brovale-zip"),
                                 binary("brovale-unzip"), "C:\\WORK", "C:\\EXTRACT", "0"])
        self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("a.txt", b"a" * 5000), ("b.txt", b"b" * 5000)]))
        door = self.call()
        self.open_zip(door, "DATA")
        door.send("P")
        door.read_until(b"for all: ")
        door.send("\r")
        door.read_until(b": ")
        door.send("E")
        door.read_until(b"a.txt has been placed in EXTRACT.ZIP\r\n")
        door.read_until(b": ")
        door.send("N")
        door.read_until(b": ")
        door.send("E")
        choices = (b"\r\nSorry, EXTRACT.ZIP is above the 0K limit.\r\n"
                   b"\r\nYou now have four choices:\r\n"
                   b"\r\n<R>eturn to the previous menu\r\n"
                   b"<S>end EXTRACT.ZIP to you now\r\n"
                   b"<D>elete EXTRACT.ZIP and start a new one\r\n"
                   b"<Q>uit and go download EXTRACT.ZIP\r\n"
                   b"\r\nCommand: ")
        self.assertTrue(door.read_until(b"Command: ").endswith(choices))
        with open(self.board.path("EXTRACT", "EXTRACT.ZIP"), "rb") as f:
            first = f.read()
        door.send("s")
        before, got, _ = self.receive(door, "zmodem", "EXTRACT.ZIP")
        self.assertEqual(got, first)
        self.assertTrue(before.startswith(b"S\r\nZmodem: EXTRACT.ZIP, %d bytes" % len(first)), before)
        # The choices again: D deletes it and b.txt starts a new one.
        door.read_until(b"Command: ")
        door.send("D")
        door.read_until(b"b.txt has been placed in EXTRACT.ZIP\r\n")
        door.read_until(b": ")
        door.send("S")
        door.read_until(MENU_END)
        self.assertEqual(self.work_files(), [])

    def test_a_member_alone_by_each_protocol_on_a_pty(self):
        data = every_byte(1 << 20)
        for protocol in ("zmodem", "ymodem", "xmodem"):
            with self.subTest(protocol=protocol):
                self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("docs/all.bin", data)]))
                door = self.call(protocol, line="pty")
                self.open_zip(door, "DATA")
                door.send("P")
                door.read_until(b"for all: ")
                door.send("\r")
                self.assertIn(HEADER, door.read_until(b": "))
                door.send("d")
                before, got, after = self.receive(door, protocol, "all.bin")
                if protocol == "xmodem":  # no file size: the last block is padded with Ctrl-Z
                    self.assertEqual(got.rstrip(b"\x1a"), data.rstrip(b"\x1a"))
                    self.assertLess(len(got) - len(data), 1024)
                else:
                    self.assertEqual(got, data)
                name = {"zmodem": b"Zmodem", "ymodem": b"Ymodem", "xmodem": b"Xmodem-1K"}[protocol]
                self.assertIn(b"Download\r\n", before)
                self.assertTrue(before.endswith(name + b": all.bin, 1048576 bytes, telnet: no real speed"
                                                + CANCEL_HINT), before)
                # The same member is offered again, and its file is gone from the work directory.
                self.assertIn(HEADER, door.read_until(b": "))
                self.assertEqual(self.work_files(), [])
                door.send("S")
                door.read_until(MENU_END)
                door.send("Q")
                door.read_until(self.board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)
                os.remove(os.path.join(self.into, "all.bin"))

    def test_every_byte_value_over_telnet_and_on_a_utf8_line(self):
        data = every_byte(1 << 20)
        for line, charset, size in (("tcp", None, 0), ("tcp", None, 1), ("tcp", None, len(data)),
                                    ("socket", "utf8", len(data))):
            with self.subTest(line=line, charset=charset, size=size):
                self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("all.bin", data[:size])]))
                door = self.call(line=line, env={"BROVALE_CHARSET": charset} if charset else None)
                self.open_zip(door, "DATA")
                door.send("P")
                door.read_until(b"for all: ")
                door.send("\r")
                door.read_until(b": ")
                door.send("D")
                _, got, _ = self.receive(door, "zmodem", "all.bin", telnet=line == "tcp")
                self.assertEqual(got, data[:size])
                door.read_until(b": ")
                door.send("S")
                door.read_until(MENU_END)
                door.send("Q")
                door.read_until(self.board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)
                os.remove(os.path.join(self.into, "all.bin"))

    def test_fifty_megabytes(self):
        data = random.Random(26).randbytes(50 << 20)
        self.board.add_file("FILES1", "BIG.ZIP", stored_zip([("big.bin", data)]))
        door = self.call()
        self.open_zip(door, "BIG")
        door.send("P")
        door.read_until(b"for all: ")
        door.send("\r")
        door.read_until(b": ")
        door.send("D")
        _, got, _ = self.receive(door, "zmodem", "big.bin")
        self.assertTrue(got == data, "%d bytes received" % len(got))
        door.read_until(b": ")
        door.send("S")
        door.read_until(MENU_END)
        self.assertEqual(self.work_files(), [])

    def start_midway(self, action, line="socket", **start):
        """A member download that the caller's terminal interrupts after 300,000 bytes."""
        data = random.Random(1).randbytes(24 << 20)
        self.board.add_file("FILES1", "BIG.ZIP", stored_zip([("big.bin", data)]))
        door = self.call(line=line, **start)
        self.open_zip(door, "BIG")
        door.send("P")
        door.read_until(b"for all: ")
        door.send("\r")
        door.read_until(b": ")
        door.send("D")
        door.read_until(CANCEL_HINT)
        return door, Terminal(door, "zmodem", self.into, midway=300000, action=action)

    def test_five_cans_cancel_and_the_menu_comes_back(self):
        door, terminal = self.start_midway("cancel")
        terminal.finish()
        cancelled_at = time.monotonic()
        door.read_until(b"The download of big.bin was cancelled.\r\n", timeout=10)
        door.read_until(b": ")
        self.assertLess(time.monotonic() - cancelled_at, END_WITHIN)
        self.assertEqual(senders_of(self.board.root), [])
        self.assertEqual(self.work_files(), [])
        # The call goes on: the member's keys work as before.
        door.send("S")
        door.read_until(MENU_END)
        door.send("Q")
        door.read_until(self.board.SIGN_OFF)
        self.assertEqual(door.wait(), 0)

    def test_a_hang_up_or_the_time_running_out_midway_ends_the_call(self):
        door, terminal = self.start_midway("hangup")
        terminal.finish()
        self.assertEqual(door.wait(timeout=END_WITHIN), 0)
        self.assertEqual(senders_of(self.board.root), [])
        self.assertIn("No carrier!", door.local())
        self.assertEqual(self.work_files(), [])

        # A minute at twelve times the clock's speed, spent mostly in a
        # transfer on a slow line.
        self.board.write_dropfile(minutes=1)
        door, terminal = self.start_midway("slow", clock_speed=FAST_CLOCK)
        slowed = time.monotonic()
        terminal.finish()
        self.assertLess(time.monotonic() - slowed, 60 / FAST_CLOCK + END_WITHIN)
        self.assertIn(b"Time limit exceeded!\r\n", bytes(terminal.seen) + door.buffer)
        self.assertEqual(door.wait(), 0)
        self.assertEqual(senders_of(self.board.root), [])
        self.assertEqual(self.work_files(), [])

    def test_the_ways_boards_run_the_door_each_deliver_extract_zip(self):
        for line in ("forkpty", "inherited", "listen"):
            with self.subTest(line=line):
                self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("a.txt", b"hello\r\n" * 1000)]))
                start = {}
                if line == "inherited":
                    handle = self.board.inherited_line()
                    self.board.write("BBS/DOOR32.SYS", "2\r\n%d\r\n38400\r\nTest\r\n1\r\nJohn Caller\r\nJohn\r\n10\r\n60\r\n0\r\n1\r\n" % handle)
                    self.board.write_config(["C:\\BBS\\DOOR32.SYS", "Test Board", binary("brovale-zip"),
                                             binary("brovale-unzip"), "C:\\WORK", "C:\\EXTRACT", "500"])
                door = self.call(line=line, env={"BROVALE_LINE": None} if line == "inherited" else None)
                self.open_zip(door, "DATA")
                self.extract(door)
                door.send("Q")
                door.read_until(b"Download EXTRACT.ZIP now <Y/n>? ")
                door.send("\r")
                door.expect(b"Y\r\n")
                _, got, _ = self.receive(door, "zmodem", "EXTRACT.ZIP")
                with open(self.board.path("EXTRACT", "EXTRACT.ZIP"), "rb") as f:
                    self.assertEqual(got, f.read())
                door.read_until(self.board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)
                os.remove(os.path.join(self.into, "EXTRACT.ZIP"))
                self.board.write_config()

    def test_without_the_setting_nothing_changes(self):
        self.board.add_file("FILES1", "DATA.ZIP", stored_zip([("a.txt", b"hello")]))
        for setting in (None, "none"):
            with self.subTest(setting=setting):
                door = self.board.start(args=["C:\\FILES1"], env={"BROVALE_SEND": setting})
                door.read_until(PROMPT)
                menu = self.open_zip(door, "DATA")
                self.assertRegex(menu.rsplit(b"\r\n", 1)[-1], MENU_WITHOUT)
                door.send("D")  # not a key of the menu
                door.send("Q")
                door.expect(b"Q\r\n\r\n" + self.board.SIGN_OFF)
                self.assertEqual(door.wait(), 0)

    def test_a_bad_setting_is_a_fault_of_the_set_up(self):
        for setting, fault in (("kermit", b"Aborting - BROVALE_SEND must be zmodem, ymodem, xmodem or none"),
                               ("ymodem", b"Aborting - BROVALE_SEND needs lrzsz's sb, which is not installed")):
            with self.subTest(setting=setting):
                env = {"BROVALE_SEND": setting}
                if setting == "ymodem":
                    env["PATH"] = "/nonexistent"
                door = self.board.start(args=["C:\\FILES1"], env=env)
                self.assertEqual(door.expect_end(), 0)
                self.assertNotIn(b"Brovale 2.5", door.received)
                self.assertIn(fault.decode(), door.local())


if __name__ == "__main__":
    unittest.main()
