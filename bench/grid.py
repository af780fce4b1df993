# The scipy peers of bench/grid.sh on the same kind of data: random points
# of Franke's function, timed the same way (set-up and gridding together).
import sys
import time

import numpy as np
from scipy.interpolate import griddata, RBFInterpolator
from scipy.spatial import Delaunay


def franke(x, y):
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-(9 * x + 1) ** 2 / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-(9 * x - 4) ** 2 - (9 * y - 7) ** 2))


def sample(n):
    rng = np.random.default_rng(12345)
    x, y = rng.random(n), rng.random(n)
    return np.c_[x, y], franke(x, y)


def nodes(m):
    g = np.linspace(0, 1, m)
    gx, gy = np.meshgrid(g, g, indexing='ij')
    return gx, gy


def report(name, t, gx, gy, v):
    inner = (gx >= 0.05) & (gx <= 0.95) & (gy >= 0.05) & (gy <= 0.95)
    err = np.nanmax(np.abs(v[inner] - franke(gx[inner], gy[inner])))
    print('%-34s %9.3f s  max error %.2e' % (name, t, err), flush=True)


quick = len(sys.argv) > 1 and sys.argv[1] == '--quick'
big = 100000 if quick else 1000000

p, z = sample(big)
t0 = time.perf_counter()
Delaunay(p)
print('%-34s %9.3f s' % ('scipy Delaunay (Qhull) %s' % ('1e5' if quick else '1e6'),
                         time.perf_counter() - t0), flush=True)

for n in ([100000] if quick else [100000, 1000000]):
    p, z = sample(n)
    gx, gy = nodes(500)
    t0 = time.perf_counter()
    v = griddata(p, z, (gx, gy), method='linear')
    report('scipy griddata linear %.0e -> 500x500' % n, time.perf_counter() - t0, gx, gy, v)

p, z = sample(20000)
gx, gy = nodes(100)
t0 = time.perf_counter()
v = griddata(p, z, (gx, gy), method='cubic')
report('scipy griddata cubic 2e4 -> 100x100', time.perf_counter() - t0, gx, gy, v)

for n in ([10000, 100000] if quick else [10000, 100000, 1000000]):
    p, z = sample(n)
    t0 = time.perf_counter()
    rbf = RBFInterpolator(p, z, kernel='thin_plate_spline', neighbors=30)
    v = rbf(np.c_[gx.ravel(), gy.ravel()]).reshape(gx.shape)
    report('scipy RBF thin-plate (30 nb) %.0e' % n, time.perf_counter() - t0, gx, gy, v)
