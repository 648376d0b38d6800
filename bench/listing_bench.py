#!/usr/bin/env python3
"""The listing of a 20,000-member archive: a call on a socket line with a
sysop console attached (answering C at the first More prompt, then Q) against
`unzip -l` of the same archive into a pipe, and the door's peak resident size
during the call beside unzip's.

    listing_bench [RUNS]      (default 5; the medians are compared)
"""

import io
import os
import sys
import zipfile

from door_bench import MENU_END, MORE, Board, Call, DrainedConsole, header, median, need, peak_rss_kib, peer

MEMBERS = 20000


def make_archive(path):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(MEMBERS):
            info = zipfile.ZipInfo("dir%02d/member%05d.txt" % (i % 37, i), date_time=(2024, 3, 4, 5, 6, 8))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, b"member %d\r\n" % i * (1 + i % 7))
    with open(path, "wb") as f:
        f.write(out.getvalue())


def door_listing(board):
    console = DrainedConsole()
    try:
        call = Call(board, console)
        call.until(b"to view: ")
        call.send(b"BIG\r")
        call.until(MORE)
        call.send(b"C")
        call.until(MENU_END)
        peak = peak_rss_kib(call.pid)
        call.send(b"Q")
        call.until(Board.SIGN_OFF)
        usage = call.finish()
        return usage, peak, call.received, console.drawn
    finally:
        console.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    need("unzip")
    header("Listing a %d-member archive" % MEMBERS)
    with Board() as board:
        path = board.path("FILES1", "BIG.ZIP")
        make_archive(path)
        doors, peers = [], []
        for _ in range(runs):
            doors.append(door_listing(board))
            peers.append(peer(["unzip", "-l", path]))
        door_cpu = median(u.cpu for u, _, _, _ in doors)
        door_wall = median(u.elapsed for u, _, _, _ in doors)
        door_peak = max(p for _, p, _, _ in doors)
        unzip_cpu = median(u.cpu for u in peers)
        unzip_wall = median(u.elapsed for u in peers)
        unzip_peak = max(u.max_rss_kib for u in peers)
        _, _, sent, drawn = doors[-1]
        print("  archive %.1f MB; the caller received %d bytes, the sysop's terminal %d" %
              (os.path.getsize(path) / 1e6, sent, drawn))
        print("  medians of %d runs        cpu (user+sys)   elapsed" % runs)
        print("  brovale (whole call)     %8.3f s     %8.3f s" % (door_cpu, door_wall))
        print("  unzip -l                 %8.3f s     %8.3f s" % (unzip_cpu, unzip_wall))
        print("  ratio brovale/unzip      %8.2f        %8.2f     (aim: at most 1)" %
              (door_cpu / unzip_cpu, door_wall / unzip_wall))
        print("  peak resident size: brovale %d KiB (VmHWM at the menu after the listing), unzip -l %d KiB (ru_maxrss)"
              % (door_peak, unzip_peak))


if __name__ == "__main__":
    main()
