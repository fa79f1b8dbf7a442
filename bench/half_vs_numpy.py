#!/usr/bin/python3
"""Half-precision conversion kernels against numpy's float16 astype, on the same sizes.

Runs the conversion benchmark binary for the kernel figures (GB/s of source plus destination
bytes), measures numpy in this process, and prints the ratios.

    /usr/bin/python3 bench/half_vs_numpy.py [path/to/bench_conversions]

With ZELK_BENCH_SMOKE=1 (as the test command runs it) the binary takes small sizes and numpy
one round: the run only shows that the script still works.
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BINARY = os.path.join(ROOT, "build", "bench", "conversions", "bench_conversions")
SMOKE = os.environ.get("ZELK_BENCH_SMOKE", "0") not in ("", "0")


def kernel_figures(binary):
    """{(name, n): GB/s} for the half kernels and their scalar loops."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "half.json")
        subprocess.run([binary, "--benchmark_filter=^(floatToHalf|halfToFloat)(Scalar)?/",
                        "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            runs = json.load(f)["benchmarks"]
    figures = {}
    for run in runs:
        name, n = run["name"].split("/")[:2]
        figures[(name, int(n))] = run["bytes_per_second"] / 1e9
    return figures


def numpy_gbps(n, to_half):
    """GB/s of numpy's astype on n values, source plus destination bytes, best of five."""
    x = np.random.default_rng(7).uniform(-1.2, 1.2, n).astype(np.float32)
    src, dtype = (x, np.float16) if to_half else (x.astype(np.float16), np.float32)
    number = 1 if SMOKE else max(1, 4_000_000 // n)
    repeat = 1 if SMOKE else 5
    best = min(timeit.repeat(lambda: src.astype(dtype), number=number, repeat=repeat)) / number
    return n * 6 / best / 1e9


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_BINARY
    figures = kernel_figures(binary)
    sizes = sorted({n for (_, n) in figures})
    print(f"{'conversion':<12} {'elements':>10} {'kernel GB/s':>12} {'numpy GB/s':>11} "
          f"{'vs numpy':>9} {'scalar GB/s':>12} {'vs scalar':>10}")
    for name, to_half in (("floatToHalf", True), ("halfToFloat", False)):
        for n in sizes:
            kernel = figures.get((name, n))
            scalar = figures.get((name + "Scalar", n))
            if kernel is None:
                continue
            peer = numpy_gbps(n, to_half)
            print(f"{name:<12} {n:>10} {kernel:>12.2f} {peer:>11.2f} {kernel / peer:>8.1f}x "
                  f"{scalar or 0:>12.2f} {kernel / scalar if scalar else 0:>9.1f}x")


if __name__ == "__main__":
    main()
