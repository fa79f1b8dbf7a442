"""Random call sequences over every function of zelkplugin, for one seed.

    /usr/bin/python3 random_calls.py SEED CALLS

Each call picks a function and arguments for its signature (read from the docstring pybind11
writes): mostly plausible values drawn from small pools, so that names collide, nodes are
duplicated and deleted and sessions die, and now and then implausible ones (wrong types, values
out of range, texts XML cannot hold, lone surrogates, arrays of the wrong dtype or shape, one
argument too few or too many). A call may raise only TypeError, ValueError or IndexError; any
other exception ends the run with exit status 3. The caller gives the process a private HOME,
XDG folders, block-name prefix and working folder, so nothing outside them is touched and no
renderer is found. Each call is written, before it is made, to the file named by
ZELK_RANDOM_LOG.
"""
import os
import random
import sys

import numpy as np

import zelkplugin as z
from sync_standin import port_lock

ALLOWED = (TypeError, ValueError, IndexError)
NAMES = ["Cube_2", "Cube@2", "_g_m_zelk", "@g@m@zelk", "", "a/b", "a@b", "Mat", "No Material", "T",
         "Fov", "Texture", "wood\x01", "\ud800", "x\x00y", "\u00e9\u4e2d\U0001F600", "\udfff\ud800"]
FILES = ["out.zelkmesh", "out.zip", "sub/none/x.zelkmesh", ".", "", "out.xml", "\ud800.bin", "dir"]
PATH_PARAMETERS = {"fileName", "targetFile", "extFile", "filePath", "folder", "path"}
ODD = [None, b"bytes", 1j, "text", [], [[1.0]], object(), float("nan"), 2 ** 64, -1, True]


def split_parameters(text):
    """'a: T1, b: List[T2]' -> [('a', 'T1'), ('b', 'List[T2]')]."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        depth += c == "["
        depth -= c == "]"
        if c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return [tuple(p.split(": ", 1)) for p in parts]


def functions():
    table = {}
    for name in sorted(dir(z)):
        f = getattr(z, name)
        if type(f).__name__ != "builtin_function_or_method":
            continue
        first = f.__doc__.split("\n")[0]
        table[name] = split_parameters(first[first.index("(") + 1:first.rindex(") ->")])
    return table


class Caller:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.live, self.dead = [], [z.ZelkSession()]

    def chance(self, p):
        return self.rng.random() < p

    def count(self):
        return self.rng.choice([0, 1, 1, 2, 3, 3, 6, 9])

    def floats(self, n):
        return [self.rng.choice([0.0, 1.0, -2.5, 0.25, 1e-3, 7.0]) for _ in range(n)]

    def array(self, dtype, size, high):
        kind = self.rng.random()
        if kind < 0.75:
            values = [self.rng.randint(-1 if self.chance(0.1) else 0, max(high, 0)) for _ in range(size)]
            return np.array(values, dtype)
        odd = [np.zeros((2, 3), dtype), np.array(3, dtype), np.array([2 ** 40] * size, np.int64),
               np.array([0.5] * size), np.array(["0"] * size), np.zeros(size, np.complex64),
               np.full(size, 1e39), [0] * size, np.arange(size * 2, dtype=dtype)[::2]]
        return self.rng.choice(odd)

    def value(self, name, kind):
        if self.chance(0.05):
            return self.rng.choice(ODD)
        if kind == "zelkplugin.ZelkSession":
            pool = self.live if self.live and self.chance(0.9) else self.dead
            return self.rng.choice(pool)
        if kind == "str":
            if name in PATH_PARAMETERS:
                return self.rng.choice(FILES)
            return self.rng.choice(NAMES)
        if name == "triangleCount" and self.chance(0.99):
            # A huge hint only reserves room, but that is slow under the address sanitizer.
            return self.rng.choice([0, 1, 3, 100])
        if kind == "int":
            return self.rng.choice([0, 1, 2, 3, 3, 6, 9, -1, 2 ** 31 - 1, 2 ** 32 - 1])
        if kind == "float":
            return self.rng.choice([0.0, 1.0, -1.5, 1e-3, 45.0, float("inf"), float("nan")])
        if kind == "bool":
            return self.chance(0.5)
        if kind.startswith("List[float["):
            n = int(kind[len("List[float["):-2])
            return self.floats(n if self.chance(0.95) else n - 1)
        if kind == "List[float]":
            return self.floats(self.count() * 3) if self.chance(0.9) else self.array(np.float64, 9, 3)
        if kind == "List[int]":
            return [self.rng.randint(-1, 8) for _ in range(self.count())]
        if kind == "List[str]":
            return [self.rng.choice(NAMES) for _ in range(self.rng.randint(0, 3))]
        if kind == "numpy.ndarray[numpy.int32]":
            return self.array(np.int32, self.count(), 8)
        if kind == "numpy.ndarray[numpy.float32]":
            return self.array(np.float32, self.count() * 3, 3)
        if kind == "zelkplugin.ZelkAnimProperty":
            return z.ZelkAnimProperty(self.rng.random())
        if kind == "List[zelkplugin.ZelkAnimProperty]":
            return [z.ZelkAnimProperty(1.0)] * self.rng.randint(0, 3)
        if kind.startswith("zelkplugin."):
            members = list(getattr(z, kind[len("zelkplugin."):]).__members__.values())
            return self.rng.choice(members)
        return self.rng.choice(ODD)

    def call(self, name, parameters):
        args = [self.value(n, kind) for n, kind in parameters]
        if self.chance(0.02):
            args = args[:-1] if args and self.chance(0.5) else args + [0]
        if name == "ZelkInitKorvoClient":
            # In KORVO mode it talks to the fixed scene-sync port, which the handshake's tests
            # (other runs on this machine included) hold for their stand-ins.
            with port_lock():
                result = z.ZelkInitKorvoClient(*args)
        else:
            result = getattr(z, name)(*args)
        if name == "CreateSession":
            self.live.append(result)
            if len(self.live) > 3:
                z.DestroySession(self.live.pop(0))
        elif name == "DestroySession" and args and any(args[0] is s for s in self.live):
            self.live = [s for s in self.live if s is not args[0]]
            self.dead.append(args[0])


def main():
    seed, calls = int(sys.argv[1]), int(sys.argv[2])
    table = functions()
    names = sorted(table)
    caller = Caller(seed)
    caller.live.append(z.CreateSession())
    log = open(os.environ.get("ZELK_RANDOM_LOG", os.devnull), "w", errors="backslashreplace")
    for i in range(calls):
        name = caller.rng.choice(names)
        log.write(f"seed {seed} call {i}: {name}\n")
        log.flush()
        try:
            caller.call(name, table[name])
        except ALLOWED:
            pass
        except BaseException as error:  # noqa: B902 - any other type fails the run
            print(f"seed {seed} call {i}: {name} raised {type(error).__name__}: {error}")
            sys.exit(3)
    for session in caller.live:
        z.DestroySession(session)
    print(f"seed {seed}: {calls} calls over {len(names)} functions")


if __name__ == "__main__":
    main()
