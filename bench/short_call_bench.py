#!/usr/bin/env python3
"""A whole short call on a socket line: the zipfile listed, a 4 KB member
read (C at its More prompt), quit. Its processor time (the door's and the archiver's it ran) against
`unzip -l` and `unzip -p` of the same archive, the same work done by Info-ZIP,
run in turn with the calls. With BROVALE_BASELINE_BUILD naming the build
directory of another version of the door, that door's call is measured in
turn too and compared.

    short_call_bench [RUNS]      (default 9; the medians are compared)
"""

import os
import sys

from door_bench import MENU_END, MORE, Board, Call, harness, header, median, need, peer

MEMBER = b"".join(b"%03d A short text member, read by the caller to its end.\r\n" % n for n in range(80))[:4096]


def make_archive(path):
    with open(path, "wb") as f:
        f.write(harness.text_archive([("small.txt", MEMBER)]))


def short_call(board, binary=None):
    call = Call(board, binary=binary)
    call.until(b"to view: ")
    call.send(b"SHORT\r")
    call.until(MENU_END)
    call.send(b"P")
    call.until(b"for all: ")
    call.send(b"\r")
    call.until(b"small.txt     : ")
    call.send(b"R")
    call.until(MORE)
    call.send(b"C")
    call.until(b"Press [Enter] to continue: ")
    call.send(b"\r")
    call.until(b"small.txt     : ")
    call.send(b"S")
    call.until(MENU_END)
    call.send(b"Q")
    call.until(Board.SIGN_OFF)
    return call.finish()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    need("unzip")
    baseline_dir = os.environ.get("BROVALE_BASELINE_BUILD")
    baseline = os.path.join(baseline_dir, "brovale") if baseline_dir else None
    header("A short call: list, read a %d-byte member, quit" % len(MEMBER))
    with Board() as board:
        path = board.path("FILES1", "SHORT.ZIP")
        make_archive(path)
        doors, olds, peers = [], [], []
        for _ in range(runs):
            doors.append(short_call(board))
            if baseline:
                olds.append(short_call(board, baseline))
            listing = peer(["unzip", "-l", path])
            reading = peer(["unzip", "-p", path, "small.txt"])
            peers.append((listing.cpu + reading.cpu, listing.elapsed + reading.elapsed))
        door_cpu = median(u.cpu for u in doors)
        unzip_cpu = median(c for c, _ in peers)
        print("  medians of %d runs                  cpu (user+sys)" % runs)
        print("  brovale (whole call, its archiver)  %8.1f ms   (aim: at most 8 ms)" % (1000 * door_cpu))
        print("  unzip -l and unzip -p               %8.1f ms" % (1000 * unzip_cpu))
        print("  ratio brovale/unzip                 %8.2f" % (door_cpu / unzip_cpu if unzip_cpu else float("nan")))
        if baseline:
            old_cpu = median(u.cpu for u in olds)
            print("  brovale of %s  %8.1f ms; ratio this/that %.2f" % (baseline_dir, 1000 * old_cpu,
                                                                    door_cpu / old_cpu if old_cpu else float("nan")))


if __name__ == "__main__":
    main()
