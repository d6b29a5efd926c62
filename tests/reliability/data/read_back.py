"""Plays what the desk painted to a pseudo-terminal through pyte, an independent terminal
emulator, and compares each painted screen with the glyphs expected there.

    read_back.py DIR   DIR holds paint-N.bin (the bytes) and expect-N.txt (25 rows, UTF-8)

Prints one line per difference and the title if any sequence set it; exits 1 on either."""
import pathlib
import sys

import pyte

folder = pathlib.Path(sys.argv[1])
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
wrong = 0
n = 0
while (folder / f"paint-{n}.bin").exists():
    stream.feed((folder / f"paint-{n}.bin").read_bytes())
    expected = (folder / f"expect-{n}.txt").read_text(encoding="utf-8").split("\n")[:25]
    for row, (got, want) in enumerate(zip(screen.display, expected)):
        if got != want:
            wrong += 1
            print(f"screen {n} row {row}: {got!r} instead of {want!r}")
    n += 1
if screen.title or screen.icon_name:
    wrong += 1
    print(f"the window title was set: {screen.title!r} {screen.icon_name!r}")
print(f"screens {n}")
sys.exit(1 if wrong else 0)
