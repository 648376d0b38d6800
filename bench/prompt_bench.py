#!/usr/bin/env python3
"""How soon a prompt's answer arrives: at the main menu the caller presses N
and waits for the zipfile prompt, types a name and Enter and waits for the
listing and the menu, again and again; each time from the key sent to the
answer's last byte received. A telnet TCP line against a socket pair, calls
run side by side in turn. With BROVALE_BASELINE_BUILD naming the build
directory of another version of the door, its telnet call is measured too.

    prompt_bench [ROUNDS]      (default 40 prompts of each kind a call; the medians are compared)
"""

import io
import os
import sys
import time
import zipfile

from door_bench import MENU_END, Board, Call, header, median

VIEW = b"to view: "


def answers(call, rounds):
    """The latencies of the zipfile prompt (after N) and of the listing and menu (after a name)."""
    prompt, listing = [], []
    for _ in range(rounds):
        started = time.perf_counter()
        call.send(b"N")
        call.until(VIEW)
        prompt.append(time.perf_counter() - started)
        started = time.perf_counter()
        call.send(b"MENU\r")
        call.until(MENU_END)
        listing.append(time.perf_counter() - started)
    return prompt, listing


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    baseline_dir = os.environ.get("BROVALE_BASELINE_BUILD")
    header("A prompt's answer, key to last byte")
    with Board() as board:
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            for n in range(10):
                z.writestr("member%02d.txt" % n, b"line\r\n" * n)
        board.add_file("FILES1", "MENU.ZIP", out.getvalue())
        kinds = [("socket pair", "socket", None), ("telnet TCP", "telnet", None)]
        if baseline_dir:
            kinds.append(("telnet TCP, %s" % baseline_dir, "telnet", os.path.join(baseline_dir, "brovale")))
        calls = []
        for _, line, binary in kinds:
            call = Call(board, line=line, binary=binary)
            call.until(VIEW)
            call.send(b"MENU\r")
            call.until(MENU_END)
            calls.append(call)
        results = [([], []) for _ in kinds]
        for _ in range(5):  # in turn, so that the machine's drift falls on every line alike
            for call, (prompt, listing) in zip(calls, results):
                p, l = answers(call, rounds // 5 or 1)
                prompt += p
                listing += l
        for call in calls:
            call.send(b"Q")
            call.until(Board.SIGN_OFF)
            call.finish()
        base_prompt, base_listing = median(results[0][0]), median(results[0][1])
        print("  medians of %d answers each       zipfile prompt        listing and menu" % len(results[0][0]))
        for (what, _, _), (prompt, listing) in zip(kinds, results):
            print("  %-30s %7.2f ms (%+6.2f)    %7.2f ms (%+6.2f)" %
                  (what, 1000 * median(prompt), 1000 * (median(prompt) - base_prompt),
                   1000 * median(listing), 1000 * (median(listing) - base_listing)))
        print("  (in brackets: against the socket pair; aim for telnet TCP: within 2 ms)")


if __name__ == "__main__":
    main()
