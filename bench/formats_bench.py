#!/usr/bin/env python3
"""Archives of other formats (BROVALE_FORMATS=all) against 7-Zip, one thread each:

- the door's listing of a 20,000-member archive of each format (a call on a
  socket line with a sysop console, C at the first More prompt, then Q)
  against `7zz l` of the same archive into a pipe, with the door's peak
  resident size during the call;
- `brovale-unzip -t` of a 100 MB archive of each format against `7zz t -mmt1`.

RAR is left out: no free program writes RAR archives of that size (Debian's
7zz reads none either).

    formats_bench [RUNS]      (default 3; the medians are compared)
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile

from door_bench import MENU_END, MORE, Board, Call, DrainedConsole, header, median, need, peak_rss_kib, peer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from lha import lzh_archive  # noqa: E402

MEMBERS = 20000
BIG = 100 * 1000 * 1000
BUILD = os.environ.get("BROVALE_BUILD_DIR", os.path.join(HERE, "..", "build"))


def make_tree(directory, count, size_of):
    names = []
    for i in range(count):
        name = "d%02d/m%05d.txt" % (i % 37, i)
        os.makedirs(os.path.join(directory, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(directory, name), "wb") as f:
            f.write(size_of(i))
        names.append(name)
    return names


def make_archives(scratch, names, tree, kind):
    """One archive a format of the files names under tree: {label: path}."""
    made = {}
    listfile = os.path.join(scratch, "names-" + kind)
    with open(listfile, "w") as f:
        f.write("\n".join(names) + "\n")
    run = lambda argv: subprocess.run(argv, cwd=tree, check=True, stdout=subprocess.DEVNULL)
    made["7z"] = os.path.join(scratch, kind + ".7z")
    run(["7zz", "a", "-mx1", "-mmt1", made["7z"], "@" + listfile])
    made["cab"] = os.path.join(scratch, kind + ".cab")
    run(["gcab", "-c", "-z", made["cab"]] + names)
    made["tar"] = os.path.join(scratch, kind + ".tar")
    run(["tar", "cf", made["tar"], "-T", listfile])
    made["lzh"] = os.path.join(scratch, kind + ".lzh")
    members = []
    for name in names:
        with open(os.path.join(tree, name), "rb") as f:
            members.append((name, f.read()))
    with open(made["lzh"], "wb") as f:
        f.write(lzh_archive(members))
    return made


def door_listing(board, typed):
    console = DrainedConsole()
    try:
        call = Call(board, console)
        call.until(b"to view: ")
        call.send(typed + b"\r")
        call.until(MORE)
        call.send(b"C")
        call.until(MENU_END)
        peak = peak_rss_kib(call.pid)
        call.send(b"Q")
        call.until(Board.SIGN_OFF)
        return call.finish(), peak
    finally:
        console.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for program in ("7zz", "gcab", "tar"):
        need(program)
    os.environ["BROVALE_FORMATS"] = "all"
    scratch = tempfile.mkdtemp(prefix="brovale-formats-bench-")
    try:
        header("Listing a %d-member archive of each format" % MEMBERS)
        tree = os.path.join(scratch, "small")
        names = make_tree(tree, MEMBERS, lambda i: b"member %d\r\n" % i * (1 + i % 7))
        small = make_archives(scratch, names, tree, "small")
        print("  medians of %d runs          door cpu   7zz l cpu   ratio   door elapsed  7zz l elapsed  ratio   door peak RSS"
              % runs)
        with Board() as board:
            for label, path in small.items():
                shutil.copy(path, board.path("FILES1", "BIG." + label.upper()))
                doors = [door_listing(board, b"BIG." + label.upper().encode()) for _ in range(runs)]
                peers = [peer(["7zz", "l", "-mmt1", path]) for _ in range(runs)]
                dc, dw = median(u.cpu for u, _ in doors), median(u.elapsed for u, _ in doors)
                pc, pw = median(u.cpu for u in peers), median(u.elapsed for u in peers)
                print("  %-5s %7.1f MB        %8.3f s  %8.3f s  %6.2f   %9.3f s   %9.3f s  %6.2f   %7d KiB"
                      % (label, os.path.getsize(path) / 1e6, dc, pc, dc / pc, dw, pw, dw / pw,
                         max(p for _, p in doors)))
        print("  (aim: at most 1 against 7zz l)")

        header("brovale-unzip -t of a %d MB archive of each format" % (BIG // 1000000))
        tree = os.path.join(scratch, "big")
        count = 100
        # Base64 of random bytes: compressible to about three quarters, as mixed files are.
        names = make_tree(tree, count, lambda i: base64.b64encode(os.urandom(BIG // count * 3 // 4)))
        big = make_archives(scratch, names, tree, "big")
        unzip = os.path.join(BUILD, "brovale-unzip")
        print("  medians of %d runs          brovale-unzip -t   7zz t -mmt1   ratio (cpu)   ratio (elapsed)" % runs)
        for label, path in big.items():
            ours = [peer([unzip, "-t", path]) for _ in range(runs)]
            theirs = [peer(["7zz", "t", "-mmt1", path]) for _ in range(runs)]
            oc, ow = median(u.cpu for u in ours), median(u.elapsed for u in ours)
            tc, tw = median(u.cpu for u in theirs), median(u.elapsed for u in theirs)
            print("  %-5s %7.1f MB        %8.3f s       %8.3f s    %6.2f        %6.2f"
                  % (label, os.path.getsize(path) / 1e6, oc, tc, oc / tc, ow / tw))
        print("  (aim: at most 1.2 against 7zz t -mmt1)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
