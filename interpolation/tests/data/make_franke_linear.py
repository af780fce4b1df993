# Writes franke_linear.txt: 200 random samples of Franke's function and the
# values of scipy.interpolate.griddata(method='linear') on a 31 x 31 grid
# over [-0.05, 1.05]^2 (nan outside the hull). Run once with Debian's
# python3-scipy: /usr/bin/python3 make_franke_linear.py
import numpy as np
from scipy.interpolate import griddata

def franke(x, y):
    return (0.75 * np.exp(-((9 * x - 2) ** 2 + (9 * y - 2) ** 2) / 4)
            + 0.75 * np.exp(-(9 * x + 1) ** 2 / 49 - (9 * y + 1) / 10)
            + 0.5 * np.exp(-((9 * x - 7) ** 2 + (9 * y - 3) ** 2) / 4)
            - 0.2 * np.exp(-(9 * x - 4) ** 2 - (9 * y - 7) ** 2))

rng = np.random.default_rng(20261214)
n = 200
x = rng.random(n)
y = rng.random(n)
z = franke(x, y)
g = np.linspace(-0.05, 1.05, 31)
gx, gy = np.meshgrid(g, g, indexing='ij')
v = griddata(np.c_[x, y], z, (gx, gy), method='linear')
with open('franke_linear.txt', 'w') as f:
    f.write('# points: n, then x y z; grid: m, then x y value (nan outside the hull)\n')
    f.write('%d\n' % n)
    for a, b, c in zip(x, y, z):
        f.write('%.17g %.17g %.17g\n' % (a, b, c))
    f.write('%d\n' % gx.size)
    for a, b, c in zip(gx.ravel(), gy.ravel(), v.ravel()):
        f.write('%.17g %.17g %.17g\n' % (a, b, c))
