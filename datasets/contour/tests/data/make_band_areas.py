# Makes the contourpy reference of the band-area test (run once with Debian's
# python3-contourpy; the output is kept beside this script): the area of each
# filled band of Franke's function plus a ripple on a 200 x 200 grid.
import numpy as np
import contourpy

n = 200
g = np.linspace(0.0, 1.0, n)
X, Y = np.meshgrid(g, g)
Z = (0.75 * np.exp(-((9 * X - 2) ** 2 + (9 * Y - 2) ** 2) / 4)
     + 0.75 * np.exp(-(9 * X + 1) ** 2 / 49 - (9 * Y + 1) / 10)
     + 0.5 * np.exp(-((9 * X - 7) ** 2 + (9 * Y - 3) ** 2) / 4)
     - 0.2 * np.exp(-(9 * X - 4) ** 2 - (9 * Y - 7) ** 2)
     + 0.05 * np.sin(40 * X) * np.cos(37 * Y))
levels = [1.2 * (k + 0.5) / 20 for k in range(20)]
bounds = [Z.min() - 1] + levels + [Z.max() + 1]
gen = contourpy.contour_generator(g, g, Z, name="serial", fill_type="OuterOffset")


def area(p):
    x, y = p[:, 0], p[:, 1]
    return 0.5 * np.sum(x * np.roll(y, -1) - np.roll(x, -1) * y)


with open("band_areas.txt", "w") as f:
    for lo, hi in zip(bounds[:-1], bounds[1:]):
        polys, offsets = gen.filled(lo, hi)
        a = 0.0
        for pts, off in zip(polys, offsets):
            for s, e in zip(off[:-1], off[1:]):
                a += area(pts[s:e])
        f.write("%r\n" % float(a))
