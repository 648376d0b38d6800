#!/usr/bin/env python3
"""Reading a 10 MB text member to the end: a call (answering C at the first
More prompt) on a socket pair, a pty and a telnet TCP connection, against
`unzip -p` of the same member into a pipe, run in turn with the calls. The
door's time includes the archiver it runs to unpack the member.

    reading_bench [RUNS] [LINE...]   (default 5 runs on every line; the medians are compared)
"""

import os
import pty
import subprocess
import sys
import time
import tty

from door_bench import LINES, MENU_END, MORE, Board, Call, Usage, harness, header, median, need, peer

SIZE = 10 * 1000 * 1000


# One line of the text, "%07d" its number.
ASCII_LINE = b"%07d The quick brown fox jumps over the lazy dog, and the door pages it.\r\n"


def make_archive(path, line=ASCII_LINE):
    """TEXT.ZIP at path: big.txt, SIZE bytes of the line repeated and numbered."""
    with open(path, "wb") as f:
        f.write(harness.text_archive([("big.txt", harness.numbered_text(line, SIZE))]))


def door_reading(board, line):
    call = Call(board, line=line)
    call.until(b"to view: ")
    call.send(b"TEXT\r")
    call.until(MENU_END)
    call.send(b"P")
    call.until(b"for all: ")
    call.send(b"\r")
    call.until(b"big.txt       : ")
    call.send(b"R")
    call.until(MORE)
    call.send(b"C")
    call.until(b"Press [Enter] to continue: ")
    call.send(b"\r")
    call.until(b"big.txt       : ")
    call.send(b"S")
    call.until(MENU_END)
    call.send(b"Q")
    call.until(Board.SIGN_OFF)
    return call.finish(), call.received


def cat_onto_pty(path):
    """`cat` of the text onto a pty that is read to the end: what the pty alone
    costs its writer for these bytes, whoever writes them."""
    master, slave = pty.openpty()
    tty.setraw(master)
    started = time.monotonic()
    process = subprocess.Popen(["cat", path], stdout=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    while True:
        try:
            if not os.read(master, 1 << 20):
                break
        except OSError:  # the far end has gone
            break
    _, _, rusage = os.wait4(process.pid, 0)
    os.close(master)
    return Usage(time.monotonic() - started, rusage)


AIMS = {"socket": "at most 1", "pty": "at most 1", "telnet": "at most 1"}


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    lines = sys.argv[2:] or list(LINES)
    need("unzip")
    header("Reading a %d-byte text member" % SIZE)
    with Board() as board:
        path = board.path("FILES1", "TEXT.ZIP")
        make_archive(path)
        text = board.path("big.txt")
        with open(text, "wb") as f:
            subprocess.run(["unzip", "-p", path, "big.txt"], stdout=f, check=True)
        doors, peers, cats = {line: [] for line in lines}, [], []
        for _ in range(runs):
            for line in lines:
                doors[line].append(door_reading(board, line))
                peers.append(peer(["unzip", "-p", path, "big.txt"]))
            if "pty" in lines:
                cats.append(cat_onto_pty(text))
        unzip_cpu = median(u.cpu for u in peers)
        unzip_wall = median(u.elapsed for u in peers)
        print("  medians of %d runs        cpu (user+sys)   elapsed    ratio to unzip -p: cpu  elapsed" % runs)
        print("  unzip -p                 %8.3f s     %8.3f s" % (unzip_cpu, unzip_wall))
        for line in lines:
            cpu = median(u.cpu for u, _ in doors[line])
            wall = median(u.elapsed for u, _ in doors[line])
            print("  brovale, %-14s  %8.3f s     %8.3f s          %6.2f   %6.2f   (aim: %s)" %
                  (line, cpu, wall, cpu / unzip_cpu, wall / unzip_wall, AIMS[line]))
        print("  the caller received %d bytes on the %s line" % (doors[lines[-1]][-1][1], lines[-1]))
        if "pty" in lines:
            cat_cpu = median(u.cpu for u in cats)
            print("  cat of the text onto a pty %6.3f s                            %6.2f            (the pty's own cost)" %
                  (cat_cpu, cat_cpu / unzip_cpu))
            print("  (a call on a pty ends with half a second for the pty's far end to take the last output)")


if __name__ == "__main__":
    main()
