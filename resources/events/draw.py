#!/usr/bin/env python3
"""Draws the events list's 16 icons (16 x 16 pixels) with ImageMagick's `convert`, one per
combination of enabled channels: icon N shows the channels of the bits of N. Each channel has a
quarter of the icon: e-mail (bit 0) an envelope at the top left, the instant message (bit 1) a
speech bubble at the top right, the terminal message (bit 2) a sending mast at the bottom left,
running a program (bit 3) a console at the bottom right. A channel that is off is a grey dot.

usage: resources/events/draw.py      (writes maskimg00.png .. maskimg15.png beside it)
"""
import os
import subprocess

OFF = ["-fill", "rgb(190,190,190)", "-stroke", "none", "-draw", "rectangle 3,3 4,4"]

# Each glyph is drawn in an 8 x 8 cell whose top left corner is 0,0.
GLYPHS = [
    # e-mail: a white envelope with a blue edge and flap
    ["-fill", "white", "-stroke", "rgb(30,80,200)", "-draw", "rectangle 0,1 7,6",
     "-fill", "none", "-draw", "line 0,1 3,4", "-draw", "line 4,4 7,1"],
    # instant message: a green speech bubble with a tail
    ["-fill", "rgb(40,170,60)", "-stroke", "rgb(20,110,35)", "-draw", "rectangle 0,0 7,5",
     "-draw", "line 1,6 2,6", "-draw", "point 1,7",
     "-stroke", "white", "-draw", "line 2,2 5,2", "-draw", "line 2,3 4,3"],
    # terminal message: an orange mast sending waves
    ["-fill", "none", "-stroke", "rgb(230,120,20)", "-draw", "line 3,3 3,7",
     "-draw", "line 4,3 4,7", "-draw", "line 1,1 1,4", "-draw", "line 6,1 6,4",
     "-draw", "point 0,2", "-draw", "point 7,2"],
    # running a program: a dark console with a green prompt
    ["-fill", "rgb(50,50,60)", "-stroke", "rgb(20,20,25)", "-draw", "rectangle 0,0 7,7",
     "-stroke", "rgb(90,230,110)", "-draw", "line 2,2 3,3", "-draw", "line 3,3 2,4",
     "-draw", "line 4,5 5,5"],
]
CELLS = [(0, 0), (8, 0), (0, 8), (8, 8)]


def icon(path, mask):
    args = ["convert", "-size", "16x16", "xc:none", "+antialias", "-strokewidth", "1"]
    for bit, (x, y) in enumerate(CELLS):
        glyph = GLYPHS[bit] if mask & (1 << bit) else OFF
        args += shifted(glyph, x, y)
    subprocess.run(args + ["PNG32:" + path], check=True)


def shifted(glyph, x, y):
    """The glyph's drawing primitives moved to its cell."""
    out = []
    for arg in glyph:
        if arg.split(" ")[0] in ("rectangle", "line", "point"):
            words = arg.split(" ")
            points = []
            for pair in words[1:]:
                px, py = (int(v) for v in pair.split(","))
                points.append("%d,%d" % (px + x, py + y))
            arg = " ".join([words[0]] + points)
        out.append(arg)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for mask in range(16):
        icon(os.path.join(here, "maskimg%02d.png" % mask), mask)


if __name__ == "__main__":
    main()
