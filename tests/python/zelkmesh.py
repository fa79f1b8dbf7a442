"""A small reader of .zelkmesh scene files, for checking what the module writes.

Layout (little-endian): int32 header; string info JSON; int32 M and M material records
(name, xml); int32 I and I instance records (mesh name, material name, 16 float32);
int32 N and N mesh records (name; float arrays positions, normals, uvs; int32 byte count and
the extra bytes; int32 index count and the int32 indices). A string is an int32 count of
UTF-16 units and the units; a float array an int32 count and the float32 values.
"""
import json
import struct
from dataclasses import dataclass, field

import numpy as np


@dataclass
class Instance:
    mesh: str
    material: str
    transform: tuple
    # The transform's bytes as stored: unpacking a float32 into a Python float quiets a
    # signalling NaN.
    transform_bytes: bytes = field(default=b"", repr=False, compare=False)


@dataclass
class Mesh:
    name: str
    positions: np.ndarray
    normals: np.ndarray
    uvs: np.ndarray
    extra: bytes
    indices: np.ndarray


@dataclass
class Scene:
    header: int
    info: dict
    info_text: str
    materials: dict = field(default_factory=dict)  # name -> xml, in file order
    instances: list = field(default_factory=list)
    meshes: dict = field(default_factory=dict)     # name -> Mesh, in file order
    size: int = 0


class _Cursor:
    def __init__(self, data):
        self.data = memoryview(data)
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError(f"scene file ends early: need {n} bytes at {self.pos}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def string(self):
        return bytes(self.take(2 * self.int32())).decode("utf-16-le", errors="surrogatepass")

    def array(self, dtype):
        count = self.int32()
        return np.frombuffer(self.take(count * np.dtype(dtype).itemsize), dtype=dtype).copy()


def parse(data):
    """The scene in `data` (bytes); raises ValueError when the bytes do not hold exactly one."""
    cur = _Cursor(data)
    header = cur.int32()
    info_text = cur.string()
    scene = Scene(header=header, info=json.loads(info_text), info_text=info_text, size=len(data))
    for _ in range(cur.int32()):
        name = cur.string()
        scene.materials[name] = cur.string()
    for _ in range(cur.int32()):
        mesh, material = cur.string(), cur.string()
        transform = bytes(cur.take(64))
        scene.instances.append(Instance(mesh, material, struct.unpack("<16f", transform), transform))
    for _ in range(cur.int32()):
        name = cur.string()
        positions, normals, uvs = (cur.array("<f4") for _ in range(3))
        extra = bytes(cur.take(cur.int32()))
        scene.meshes[name] = Mesh(name, positions, normals, uvs, extra, cur.array("<i4"))
    if cur.pos != len(data):
        raise ValueError(f"{len(data) - cur.pos} bytes after the scene")
    return scene


def read(path):
    with open(path, "rb") as f:
        return parse(f.read())
