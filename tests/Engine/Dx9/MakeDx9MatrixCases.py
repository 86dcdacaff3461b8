#!/usr/bin/python3
# Writes Dx9MatrixCases.inc: products, transposes, inverses and oblique
# projections of row-vector 4 x 4 matrices, computed by numpy in double
# precision from float32 inputs. Run: python3 MakeDx9MatrixCases.py > Dx9MatrixCases.inc
import numpy as np

rng = np.random.RandomState(20261213)


def f32(m):
    return np.asarray(m, dtype=np.float32).astype(np.float64)


def literal(v):
    t = "%.9g" % v
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


def text(m):
    return "{" + ", ".join(literal(v) for v in np.asarray(m, dtype=np.float64).ravel()) + "}"


def look_at(eye, target, up):
    # Row vectors: p_view = p x V; the camera looks down +z.
    eye, target, up = (np.array(v, dtype=np.float64) for v in (eye, target, up))
    z = target - eye
    z /= np.linalg.norm(z)
    x = np.cross(up, z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    v = np.identity(4)
    v[0:3, 0] = x
    v[0:3, 1] = y
    v[0:3, 2] = z
    v[3, 0:3] = [-x.dot(eye), -y.dot(eye), -z.dot(eye)]
    return f32(v)


def perspective(fov, aspect, near, far):
    h = 1.0 / np.tan(fov / 2)
    p = np.zeros((4, 4))
    p[0, 0] = h / aspect
    p[1, 1] = h
    p[2, 2] = far / (far - near)
    p[2, 3] = 1.0
    p[3, 2] = -near * far / (far - near)
    return f32(p)


def inverse(m):
    # The rule of the device code: no inverse unless det > 1e-8.
    if np.linalg.det(m) <= 1e-8:
        return np.zeros((4, 4))
    return np.linalg.inv(m)


print("// Written by MakeDx9MatrixCases.py (numpy); do not edit.")
print("const struct { float a[16], b[16], product[16], transposeA[16]; } kProducts[] = {")
for _ in range(4):
    a = f32(rng.uniform(-4, 4, (4, 4)))
    b = f32(rng.uniform(-4, 4, (4, 4)))
    print("    {%s,\n     %s,\n     %s,\n     %s}," % (text(a), text(b), text(a @ b), text(a.T)))
print("};")

views = [
    look_at([1, 2, -10], [0, 0, 0], [0, 1, 0]),
    look_at([-5, 3, 4], [1, 1, 1], [0, 1, 0]),
]
projection = perspective(np.pi / 3, 4.0 / 3.0, 1.0, 100.0)
mirror = f32(np.diag([1.0, -1.0, 1.0, 1.0]))  # determinant -1
small = f32(np.diag([0.001, 0.001, 0.001, 0.001]))  # determinant 1e-12
print("const struct { float m[16], inverse[16]; } kInverses[] = {")
for m in [views[0] @ projection, views[1] @ projection, f32(rng.uniform(1, 2, (4, 4)) + 4 * np.identity(4)),
          mirror, small]:
    m = f32(m)
    print("    {%s,\n     %s}," % (text(m), text(inverse(m))))
print("};")

print("const struct { float view[16], projection[16], plane[4], oblique[16]; } kOblique[] = {")
for view, plane in [(views[0], [0, 1, 0, -0.5]), (views[1], [0.6, 0.8, 0, 1])]:
    plane = f32(plane)
    m = inverse(view @ projection).T
    c = plane @ m
    n = np.identity(4)
    n[:, 2] = c
    print("    {%s,\n     %s,\n     %s,\n     %s}," % (text(view), text(projection), text(plane), text(projection @ n)))
print("};")
