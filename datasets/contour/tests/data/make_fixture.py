# Makes the contourpy reference of the tracer test (run once with Debian's
# python3-contourpy; the outputs are kept beside this script).
import numpy as np
import contourpy

rng = np.random.default_rng(26)
nx, ny = 40, 30
x = np.linspace(-2.0, 3.0, nx)
y = np.linspace(1.0, 4.0, ny)
X, Y = np.meshgrid(x, y)
Z = np.zeros_like(X)
for _ in range(6):
    cx, cy = rng.uniform(-2, 3), rng.uniform(1, 4)
    s, a = rng.uniform(0.4, 1.2), rng.uniform(-1, 1)
    Z += a * np.exp(-((X - cx) ** 2 + (Y - cy) ** 2) / (2 * s * s))
Z += 0.05 * rng.standard_normal(Z.shape)
levels = np.linspace(Z.min(), Z.max(), 7)[1:-1]

with open("random_grid.txt", "w") as f:
    f.write("0 " + " ".join(repr(float(v)) for v in x) + "\n")
    for j in range(ny):
        f.write(repr(float(y[j])) + " " + " ".join(repr(float(v)) for v in Z[j]) + "\n")

gen = contourpy.contour_generator(x, y, Z, name="serial", line_type="Separate")
with open("random_lines.txt", "w") as f:
    for L in levels:
        for line in gen.lines(L):
            f.write("level %r\n" % float(L))
            for p in line:
                f.write("%r %r\n" % (float(p[0]), float(p[1])))
