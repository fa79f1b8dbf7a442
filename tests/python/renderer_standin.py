"""The renderer stand-in process as Python tests drive it.

The plug-in holds the interpreter lock while it talks to the renderer, so the renderer runs as
a process of its own (zelk_renderer_standin_server). It prints one JSON record per command it
receives; this wrapper collects them on a thread and sends control lines on request.
"""
import os
import struct

from standin_process import StandinProcess

SERVER = os.environ.get("ZELK_STANDIN_SERVER", "")


def i32(value):
    return struct.pack("<i", value)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def text(value):
    """A wire string: int32 count of UTF-16 units, then the units."""
    units = value.encode("utf-16-le")
    return i32(len(units) // 2) + units


def units_text(value):
    """A text the stand-in printed as UTF-16 units (a field or a bare unit list) as str."""
    units = value["units"] if isinstance(value, dict) else value
    return struct.pack("<%dH" % len(units), *units).decode("utf-16-le")


def record_text(record, index):
    """Field `index` of a record as str (the record holds texts as UTF-16 unit arrays)."""
    if index >= len(record["values"]):
        return None  # the command ended before this field
    return units_text(record["values"][index])


class RendererStandin(StandinProcess):
    """A running stand-in: its "record" and "transfer" lines are collected as they come, and
    control lines are answered with "ok"."""

    def __init__(self, prefix, *args):
        super().__init__([SERVER, "--prefix", prefix, *args], ("record", "transfer"))
        self._records = self._lines["record"]

    def count(self):
        with self._arrived:
            return len(self._records)

    def wait_records(self, count, timeout=10.0):
        """Every record so far once there are at least `count`; fewer after the time-out."""
        return self.wait_until(lambda records: len(records) >= count, timeout)

    def wait_until(self, done, timeout=10.0):
        """Every record so far once done(records) holds, or after the time-out."""
        return self._wait_lines("record", done, timeout)

    def wait_for(self, kind, count, timeout=20.0):
        """The first `count` lines of `kind` ("record", "transfer"); fails after the time-out."""
        found = self._wait_lines(kind, lambda lines: len(lines) >= count, timeout)[:count]
        assert len(found) == count, f"{len(found)} of {count} {kind} lines arrived"
        return found


MARKER = "@marker@"
_shared = None


def shared_standin():
    """One stand-in per test process, under the process's block-name prefix.

    One process for all tests keeps the renderer's port stable: once the plug-in knows a port
    it re-reads the port block only when a connect fails, so a new stand-in per test would
    first cost a command sent to the previous one's closed port.
    """
    global _shared
    if _shared is None or _shared.proc.poll() is not None:
        _shared = RendererStandin(os.environ["ZELK_IPC_PREFIX"])
        import atexit
        atexit.register(_shared.close)
    return _shared


class Link:
    """A live session and the stand-in, with the records each step sends."""

    RESET = ["status 4", "cancel 0", "answer 0", "model-type 0", "metadata", "fault none"]

    def __init__(self, z, standin, session):
        self.z = z
        self.standin = standin
        self.session = session

    @staticmethod
    def _marker_at(records, start):
        for i in range(start, len(records)):
            if records[i]["code"] == 6 and record_text(records[i], 0) == MARKER:
                return i
        return None

    def _send_marker(self, start, timeout):
        self.z.SendLightsDataXml(self.session, MARKER, "")
        records = self.standin.wait_until(lambda r: self._marker_at(r, start) is not None, timeout)
        return records, self._marker_at(records, start)

    def reset(self):
        for line in self.RESET:
            self.standin.control(line)
        # The first command after another renderer only teaches the plug-in the new port; the
        # second one arrives.
        start = self.standin.count()
        if self._send_marker(start, 2.0)[1] is None:
            assert self._send_marker(start, 10.0)[1] is not None, "the stand-in receives nothing"

    def sent(self, action, restore=()):
        """The records `action` sends, in order: everything before a marker command sent
        after it (and after the control lines `restore`, which let the marker through).
        The action's result is kept in `result`."""
        start = self.standin.count()
        self.result = action()
        for line in restore:
            self.standin.control(line)
        records, end = self._send_marker(start, 10.0)
        assert end is not None, "the marker command did not arrive: %r" % records[start:]
        return records[start:end]
