"""Start-up faults, the ends of a call, and the line, against the real door."""

import os
import random
import time
import unittest

from harness import Board, binary

PROMPT = b"Enter the name of a Zipfile to view: "
IAC, WILL, DO, SB, SE = 255, 251, 253, 250, 240


class SetUpFaults(unittest.TestCase):
    """Faults of the sysop's set-up: a local message, nothing to the caller, exit 0."""

    def run_fault(self, board, message, env=None):
        door = board.start(env=env)
        self.assertEqual(door.expect_end(), 0)
        self.assertEqual(door.received, b"")
        self.assertIn(message, door.local())
        self.assertNotIn("Brovale 2.5", door.local())

    def test_faults(self):
        cases = [
            ("no BROVALE.CFG", lambda b: b.remove("NODE/BROVALE.CFG"), "Could not find BROVALE.CFG"),
            ("a line without a word", lambda b: b.write("NODE/BROVALE.CFG", "A\r\nB\r\nC\r\n\r\n"),
             "Incorrect format in BROVALE.CFG"),
            ("no work directory", lambda b: os.rmdir(b.work), "C:\\WORK\\ is not a directory"),
            ("no FLSEARCH.CTL", lambda b: b.remove("BBS/FLSEARCH.CTL"),
             "FLSEARCH.CTL was not found in the BBS directory!"),
        ]
        for what, spoil, message in cases:
            with self.subTest(what), Board() as board:
                spoil(board)
                self.run_fault(board, "Aborting - " + message)

    def test_sizes_in_kilobytes_only(self):
        for name, value in (("BROVALE_WORK_RESERVE", "64M"), ("BROVALE_WORK_RESERVE", "5%"),
                            ("BROVALE_READ_LIMIT", "-1"), ("BROVALE_READ_LIMIT", "1 000")):
            with self.subTest(name + "=" + value), Board() as board:
                self.run_fault(board, "Aborting - %s is not a number of kilobytes" % name, env={name: value})

    def test_lone_line_feeds_are_line_ends(self):
        with Board() as board:
            board.write_config(end="\n")
            board.write_dropfile(end="\n")
            board.write_areas([("C:\\FILES1", 10)], end="\n")
            door = board.start()
            door.expect(b"\f")
            door.read_until(PROMPT)


class EarlyEnds(unittest.TestCase):
    def test_missing_drop_file(self):
        with Board() as board:
            board.remove("BBS/DORINFO1.DEF")
            door = board.start()
            self.assertEqual(door.expect_end(), 0)
            self.assertEqual(door.received, b"")
            self.assertIn("Aborting - Could not find DORINFO1.DEF", door.local())
            self.assertNotIn("Brovale 2.5", door.local())

    def test_unusable_line(self):
        # where the line is; the shell redirection the door starts with, FILE
        # standing for a regular file, which reaches no caller and into
        # which nothing may be written.
        cases = [
            ("fd:57", None),
            ("/nonexistent/ttyS9", None),
            ("fd:7", "7<>FILE"),
            ("fd:7", "7<>/dev/null"),
            ("stdio", "<>FILE >&0"),
            ("stdio", "</dev/null >/dev/null"),
        ]
        for where, redirection in cases:
            with self.subTest(where=where, redirection=redirection), Board() as board:
                command = None
                if redirection:
                    path = board.write("FILE", b"")
                    command = ["/bin/sh", "-c", 'exec "$0" ' + redirection.replace("FILE", '"$1"'), binary(), path]
                door = board.start(env={"BROVALE_LINE": where}, command=command)
                self.assertEqual(door.expect_end(), 0)
                self.assertEqual(door.received, b"")
                self.assertIn("Aborting - Fossil Driver not detected", door.local())
                if redirection:
                    self.assertEqual(os.path.getsize(path), 0)

    def test_no_time_left_ends_at_the_first_output(self):
        for minutes in (0, -5):
            with self.subTest(minutes=minutes), Board() as board:
                board.write_dropfile(minutes=minutes)
                door = board.start()
                door.expect(b"\f\r\n\r\nTime limit exceeded!\r\n\r\n" + Board.SIGN_OFF)
                self.assertEqual(door.expect_end(), 0)


class Calls(unittest.TestCase):
    def test_empty_first_answer_ends_normally(self):
        with Board() as board:
            door = board.start()
            door.expect(b"\f")
            door.read_until(PROMPT)
            door.send(b"\r")
            door.expect(b"\r\n\r\n" + Board.SIGN_OFF)
            self.assertEqual(door.expect_end(), 0)

    def test_hang_up_during_a_prompt(self):
        for line in ("socket", "pty"):
            with self.subTest(line), Board() as board:
                door = board.start(line=line)
                door.expect(b"\f")
                door.read_until(PROMPT)
                started = time.monotonic()
                door.hang_up()
                self.assertEqual(door.wait(timeout=3), 0)
                self.assertLess(time.monotonic() - started, 1.0)
                self.assertIn("No carrier!", door.local())

    def test_hang_up_before_the_line_opens(self):
        # A caller gone before the door looks at its line has lost the
        # carrier: the line is still the caller's, not a set-up fault.
        for line in ("socket", "pty"):
            with self.subTest(line), Board() as board:
                door = board.start(line=line, command=["/bin/sh", "-c", 'sleep 0.3; exec "$0"', binary()])
                door.hang_up()
                self.assertEqual(door.wait(timeout=3), 0)
                self.assertIn("No carrier!", door.local())
                self.assertNotIn("Fossil Driver not detected", door.local())

    def test_sigterm_is_a_lost_carrier(self):
        with Board() as board:
            door = board.start()
            door.read_until(PROMPT)
            door.process.terminate()
            self.assertEqual(door.wait(timeout=3), 0)
            self.assertIn("No carrier!", door.local())

    def test_sigterm_in_a_local_call_ends_it_normally(self):
        # No carrier to lose in a local call: the host taking the node down is
        # a break request, and the exit handler still signs off.
        with Board() as board:
            board.write_dropfile(port="COM0", baud="0")
            door = board.start(env={"BROVALE_CONSOLE": "auto"})
            time.sleep(0.5)
            door.process.terminate()
            self.assertEqual(door.wait(timeout=3), 0)
            self.assertIn("Brovale 2.5", door.local())

    def test_telnet_client_bytes_never_reach_the_prompt(self):
        # Telnet asked for on a socket pair, and found by itself on a TCP connection.
        for line, telnet in (("socket", "on"), ("tcp", None)):
            with self.subTest(line), Board() as board:
                door = board.start(line=line, telnet=telnet)
                door.expect(b"\f")
                door.read_until(PROMPT)
                # What a client sends on connecting: options, a terminal type, a window size.
                door.send(bytes([IAC, WILL, 24, IAC, DO, 1, IAC, WILL, 31, IAC, SB, 24, 0]) + b"xterm" +
                          bytes([IAC, SE, IAC, SB, 31, 0, 80, 0, 24, IAC, SE]))
                door.send(b"\r\0")
                door.expect(b"\r\n\r\n" + Board.SIGN_OFF)
                self.assertEqual(door.expect_end(), 0)

    def test_any_bytes_from_the_caller(self):
        # Whatever the caller sends, the door keeps to its own paths and ends with code 0.
        rng = random.Random(1954)
        for line in ("socket", "pty"):
            with self.subTest(line), Board() as board:
                door = board.start(line=line)
                door.read_until(PROMPT)
                for _ in range(20):
                    door.send(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))))
                    door.read_quiet(quiet=0.05, timeout=0.5)
                door.hang_up()
                self.assertEqual(door.wait(timeout=5), 0)

    def test_idle_caller_costs_no_processor_time(self):
        with Board() as board:
            door = board.start()
            door.read_until(PROMPT)
            usage0 = _cpu_seconds(door.process.pid)
            time.sleep(1.0)
            usage1 = _cpu_seconds(door.process.pid)
            self.assertLess(usage1 - usage0, 0.2)
            door.hang_up()
            door.wait()


def _cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


if __name__ == "__main__":
    unittest.main()
