#!/usr/bin/env python3
"""Recomputes the known answers of random_test.cpp from the published
recurrence of the combined generator (L'Ecuyer and Cote 1991), independently
of the C++ code: the first numbers after seeding with a pair and with the
phrase "0" (FNV-1a 64 reduced into both seed ranges)."""
M1, M2, A1, A2 = 2147483563, 2147483399, 40014, 40692


def fnv(text):
    h = 14695981039346656037
    for b in text.encode():
        h = ((h ^ b) * 1099511628211) % 2**64
    return 1 + h % (M1 - 1), 1 + h % (M2 - 1)


def numbers(s1, s2, n):
    out = []
    for _ in range(n):
        s1, s2 = A1 * s1 % M1, A2 * s2 % M2
        z = s1 - s2
        if z < 1:
            z += M1 - 1
        out.append(z * 4.656613057e-10)
    return out


print("pair 12345 67890:", ["%.17g" % v for v in numbers(12345, 67890, 3)])
s = fnv("0")
print("phrase \"0\" seeds:", s, ["%.17g" % v for v in numbers(*s, 3)])
