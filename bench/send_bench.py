#!/usr/bin/env python3
"""Sending a 50 MB member by ZMODEM from inside the door (BROVALE_SEND), on a
socket pair and on a telnet TCP connection, against lrzsz's sz run straight
on the same kind of line, each received by rz, run in turn. On the socket
pair rz reads the line itself; on TCP it sits behind the tests' caller
terminal in both runs, which decodes telnet for the door's. The door's time
runs from the line before the send to rz's end (what the relay costs over sz
alone); its processor time is the door process's own during that span (sz's
is not in it).

    send_bench [RUNS]   (default 3 runs of each; the medians are compared)
"""

import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

from door_bench import MENU_END, Board, cpu_seconds, header, median, need

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from test_send import CANCEL_HINT, Terminal  # noqa: E402

SIZE = 50 * 1000 * 1000


def make_archive(path):
    data = random.Random(50).randbytes(SIZE)
    with zipfile.ZipFile(path, "w") as z:
        info = zipfile.ZipInfo("big.bin", date_time=(2025, 1, 1, 12, 0, 0))
        info.compress_type = zipfile.ZIP_STORED
        z.writestr(info, data)


def door_send(board, line, into):
    """Seconds from the line before the send to rz's end, and the door's processor seconds in them."""
    door = board.start(args=["C:\\FILES1"], line=line, env={"BROVALE_SEND": "zmodem"})
    door.read_until(b"to view: ")
    door.send(b"BIG\r")
    door.read_until(MENU_END)
    door.send(b"P")
    door.read_until(b"for all: ")
    door.send(b"\r")
    door.read_until(b": ")
    door.send(b"D")
    door.read_until(CANCEL_HINT, timeout=30)
    started, cpu = time.monotonic(), cpu_seconds(door.process.pid)
    if line == "tcp":
        code = Terminal(door, "zmodem", into, telnet=True).finish(timeout=120)
    else:
        code = subprocess.run(["rz", "-q", "-y"], stdin=door.fd, stdout=door.fd, stderr=subprocess.DEVNULL,
                              cwd=into, timeout=120).returncode
    if code != 0:
        raise RuntimeError("rz failed")
    elapsed, cpu = time.monotonic() - started, cpu_seconds(door.process.pid) - cpu
    door.read_until(b": ", timeout=30)
    door.send(b"S")
    door.read_until(MENU_END)
    door.send(b"Q")
    door.read_until(Board.SIGN_OFF)
    door.wait()
    if os.path.getsize(os.path.join(into, "big.bin")) != SIZE:
        raise RuntimeError("the file arrived short")
    os.remove(os.path.join(into, "big.bin"))
    return elapsed, cpu


class LineEnd:
    """The caller's end of a line, as the caller's terminal uses a door's."""

    def __init__(self, sock):
        self.fd, self.buffer = sock.fileno(), b""
        self.sock = sock

    def send(self, data):
        self.sock.sendall(data)


def sz_alone(path, line, into):
    """Seconds for sz on one end of the line and rz on the other."""
    if line == "socket":
        ours, theirs = socket.socketpair()
    else:
        with socket.create_server(("127.0.0.1", 0)) as listener:
            ours = socket.create_connection(listener.getsockname())
            theirs, _ = listener.accept()
    started = time.monotonic()
    sender = subprocess.Popen(["sz", "-q", path], stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
    theirs.close()
    if line == "tcp":
        code = Terminal(LineEnd(ours), "zmodem", into).finish(timeout=120)
    else:
        code = subprocess.run(["rz", "-q", "-y"], stdin=ours, stdout=ours, stderr=subprocess.DEVNULL,
                              cwd=into, timeout=120).returncode
    ours.close()
    if code != 0 or sender.wait() != 0:
        raise RuntimeError("sz or rz failed")
    elapsed = time.monotonic() - started
    os.remove(os.path.join(into, os.path.basename(path)))
    return elapsed


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for program in ("sz", "rz"):
        need(program)
    header("A 50 MB ZMODEM send: the door's relay against sz alone on the same line")
    into = tempfile.mkdtemp(prefix="brovale-send-bench-")
    try:
        with Board() as board:
            archive = board.path("FILES1", "BIG.ZIP")
            make_archive(archive)
            with zipfile.ZipFile(archive) as z:
                z.extract("big.bin", into)
            plain = os.path.join(into, "big.bin")
            peer_file = os.path.join(board.root, "big.bin")
            shutil.move(plain, peer_file)
            for line, name in (("socket", "socket pair"), ("tcp", "telnet TCP")):
                door_times, door_cpu, peer_times = [], [], []
                for _ in range(runs):
                    elapsed, cpu = door_send(board, line, into)
                    door_times.append(elapsed)
                    door_cpu.append(cpu)
                    peer_times.append(sz_alone(peer_file, line, into))
                d, p, c = median(door_times), median(peer_times), median(door_cpu)
                print("%-12s door %.3f s, sz alone %.3f s: %.2fx the time of sz alone; "
                      "the door's processor %.3f s (%.0f%% of the send)" % (name, d, p, d / p, c, 100 * c / d))
    finally:
        shutil.rmtree(into, ignore_errors=True)


if __name__ == "__main__":
    main()
