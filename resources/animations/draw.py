#!/usr/bin/env python3
"""Draws the simple face's three animations as animated GIFs with ImageMagick's `convert`:
BEGIMG (waiting for the UPS), OKIMG (normal work), AVRIMG (an alarm). Each has eight frames of
150 ms: the mains as a wave (flat unless the UPS works normally) and the UPS, a box along whose
row of lights one bright light runs.

usage: resources/animations/draw.py      (writes begimg.gif, okimg.gif, avrimg.gif beside it)
"""
import math
import os
import subprocess
import tempfile

WIDTH, HEIGHT, FRAMES = 729, 390, 8
LOOKS = {  # top and bottom of the background, the light
    "begimg": ((40, 44, 52), (12, 14, 18), (150, 160, 175), False),
    "okimg": ((24, 70, 40), (8, 24, 14), (90, 230, 120), True),
    "avrimg": ((110, 28, 20), (30, 8, 6), (255, 120, 60), False),
}


def rgb(color, factor=1.0):
    return "rgb(%d,%d,%d)" % tuple(int(c * factor) for c in color)


def frame(path, look, index):
    top, bottom, light, powered = look
    left, width = WIDTH * 0.14, WIDTH * 0.29
    middle, swing = HEIGHT * 0.5, HEIGHT * 0.15
    points = []
    for x in range(101):
        s = math.sin((x / 100 + index / FRAMES) * 4 * math.pi) if powered else 0
        points.append("%.1f,%.1f" % (left + width * x / 100, middle - s * swing))
    bx, by, bw, bh = WIDTH * 0.58, HEIGHT * 0.3, WIDTH * 0.28, HEIGHT * 0.4
    step = bw / (FRAMES + 1)
    lights = []
    for k in range(FRAMES):
        cx, cy = bx + step * (k + 1), by + bh * 0.8
        color = rgb(light) if k == index else rgb(light, 1 / 3)
        lights += ["-fill", color, "-draw", "circle %.1f,%.1f %.1f,%.1f" % (cx, cy, cx + 5, cy)]
    subprocess.run(
        ["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "gradient:%s-%s" % (rgb(top), rgb(bottom)),
         "-fill", "none", "-stroke", rgb(light), "-strokewidth", "3",
         "-draw", " ".join("line %s %s" % pair for pair in zip(points, points[1:])),
         "-strokewidth", "2", "-fill", rgb(bottom),
         "-draw", "roundrectangle %.1f,%.1f %.1f,%.1f 12,12" % (bx, by, bx + bw, by + bh),
         "-stroke", "none", *lights,
         "-fill", rgb(light), "-font", "DejaVu-Sans-Bold", "-pointsize", "32",
         "-gravity", "NorthWest", "-annotate", "+%d+%d" % (bx + bw / 2 - 34, by + bh * 0.25),
         "UPS", path],
        check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        for name, look in LOOKS.items():
            frames = []
            for index in range(FRAMES):
                frames.append(os.path.join(work, "%s-%d.png" % (name, index)))
                frame(frames[-1], look, index)
            subprocess.run(["convert", "-delay", "15", "-loop", "0", *frames,
                            "-layers", "Optimize", os.path.join(here, name + ".gif")], check=True)


if __name__ == "__main__":
    main()
