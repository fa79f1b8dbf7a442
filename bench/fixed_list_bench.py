"""MaxAddTriangle per call for each form a host script passes its corners in, beside the same
call with plain Python lists: how much more a float64 array or a list of numpy scalars costs
than a list (the fixed-length float lists of every call that takes a transform or a triangle
are read the same way).

    /usr/bin/python3 bench/fixed_list_bench.py build/python_modules [calls]

Best of 3 runs of 20 000 calls per form, the forms taking turns in each run so that a busy
machine weighs on all alike. With ZELK_BENCH_SMOKE=1 (as the test command runs it) one run of
200 calls: the run only shows that the script still works.
"""
import os
import sys
import time

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else "build/python_modules")

import numpy as np  # noqa: E402
import zelkplugin as z  # noqa: E402

SMOKE = os.environ.get("ZELK_BENCH_SMOKE", "0") not in ("", "0")
CALLS = int(sys.argv[2]) if len(sys.argv) > 2 else 200 if SMOKE else 20_000
RUNS = 1 if SMOKE else 3
IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]

# One triangle's corners, normals and uvs as a host has them: float64 values from numpy.
_values = np.random.default_rng(3).standard_normal(24)
_as32 = _values.astype(np.float32)


def corners(make):
    """posData, normalData and uvData made by `make` from a float64 array of their values."""
    return make(_values[:9]), make(_values[9:18]), make(_values[18:])


FORMS = [
    ("list", corners(lambda a: a.tolist())),
    ("tuple", corners(lambda a: tuple(a.tolist()))),
    ("float32 array", corners(lambda a: a.astype(np.float32))),
    ("float64 array", corners(lambda a: a.copy())),
    ("list of float32 scalars", corners(lambda a: list(a.astype(np.float32)))),
    ("list of float64 scalars", corners(lambda a: list(a))),
]


def seconds_per_call(arguments):
    session = z.CreateSession()
    z.MaxBeginNode(session, "bench", IDENTITY, True)
    positions, normals, uvs = arguments
    add = z.MaxAddTriangle
    start = time.perf_counter()
    for _ in range(CALLS):
        add(session, "m", positions, normals, uvs)
    elapsed = time.perf_counter() - start
    z.MaxEndNode(session)
    z.DestroySession(session)
    return elapsed / CALLS


def main():
    best = {name: float("inf") for name, _ in FORMS}
    for _ in range(RUNS):
        for name, arguments in FORMS:
            best[name] = min(best[name], seconds_per_call(arguments))
    peer = best["list"]
    print(f"MaxAddTriangle, best of {RUNS} x {CALLS} calls; the peer is the same call with "
          f"plain lists")
    for name, _ in FORMS:
        print(f"{name:<24} {best[name] * 1e6:7.2f} us per call   ratio to lists {best[name] / peer:5.2f}")


if __name__ == "__main__":
    main()
