#!/usr/bin/env python3
"""Reading a 10 MB text member to the end with BROVALE_CHARSET=utf8 against
the same call with cp437 (every byte as it is), measured in the same run, for
three texts: plain ASCII; text in CP437 frames (three bytes in ten box lines,
as in a board's bulletins); and a CP437 drawing of box lines and shades with
little else (five bytes in six), where the line carries 2.7 times the bytes.

    charset_bench [RUNS]      (default 5; the medians are compared)
"""

import os
import sys

from door_bench import Board, header, median
from reading_bench import ASCII_LINE, SIZE, door_reading, make_archive

TEXTS = [
    ("ASCII text", ASCII_LINE),
    # A frame 76 wide around five lines; "%07d" is 4 of its line's bytes and 7 of the text's.
    ("CP437 frames", b"\xc9" + b"\xcd" * 76 + b"\xbb\r\n" +
     b"\xba" + b" %07d: the quick brown fox jumps over the lazy dog, and the door pages.".ljust(73) + b"\xba\r\n" +
     (b"\xba" + b" The quick brown fox jumps over the lazy dog, again and again.".ljust(76) + b"\xba\r\n") * 4 +
     b"\xc8" + b"\xcd" * 76 + b"\xbc\r\n"),
    ("CP437 drawing", b"%07d \xba" + bytes(range(0xB0, 0xE0)) + b"\xba \xc4\xcd\xc4\xcd\xb0\xb1\xb2\xdb \xba\r\n"),
]


def reading(board, charset):
    os.environ["BROVALE_CHARSET"] = charset
    return door_reading(board, "socket")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    header("Reading a %d-byte text member, utf8 against cp437" % SIZE)
    with Board() as board:
        path = board.path("FILES1", "TEXT.ZIP")
        print("  medians of %d runs      cpu (user+sys)   elapsed    received" % runs)
        for what, line in TEXTS:
            make_archive(path, line)
            calls = {"cp437": [], "utf8": []}
            for run in range(runs):
                # Each goes first every other run, so that neither gains from going second.
                for charset in (["cp437", "utf8"] if run % 2 == 0 else ["utf8", "cp437"]):
                    calls[charset].append(reading(board, charset))
            cpu = {c: median(u.cpu for u, _ in calls[c]) for c in calls}
            wall = {c: median(u.elapsed for u, _ in calls[c]) for c in calls}
            print("  %s" % what)
            for c in calls:
                print("    %-5s                %8.3f s     %8.3f s   %9d bytes" %
                      (c, cpu[c], wall[c], calls[c][-1][1]))
            print("    ratio utf8/cp437      %8.2f        %8.2f     (aim: at most 1.2)" %
                  (cpu["utf8"] / cpu["cp437"], wall["utf8"] / wall["cp437"]))
    os.environ.pop("BROVALE_CHARSET", None)


if __name__ == "__main__":
    main()
