"""The scene-sync server stand-in process as Python tests drive it.

The plug-in holds the interpreter lock while it talks to the scene-sync server, so the server
runs as a process of its own (zelk_sync_standin_server, see tests/fixtures/README.md). It prints
one JSON record per request; this wrapper collects them on a thread and sends control lines.

The handshake always talks to port 12121, which parallel test runs on this machine share: a
test that uses that port, with a stand-in on it or expecting nobody there, holds port_lock for
the whole time.
"""
import contextlib
import fcntl
import json
import os
import queue
import subprocess
import threading

SERVER = os.environ.get("ZELK_SYNC_STANDIN_SERVER", "")
FIXED_PORT = 12121


def port_lock_path(port):
    """The lock file the C++ tests' PortLock takes for the same port."""
    return "/tmp/zelk-port-%d.lock" % port


@contextlib.contextmanager
def port_lock(port=FIXED_PORT):
    """Holds the machine-wide lock of `port` (blocks until free)."""
    fd = os.open(port_lock_path(port), os.O_RDWR | os.O_CREAT, 0o666)
    try:
        with contextlib.suppress(OSError):
            os.fchmod(fd, 0o666)
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)  # drops the lock


class SyncStandin:
    """A running stand-in; `requests` are its records so far, in arrival order.

    `args` are its command-line options, e.g. "--query", "WAIT,WAIT,NOT_OPEN",
    "--fault", "fence:status:500", "--session-header", "none".
    """

    def __init__(self, *args, port=0):
        self.proc = subprocess.Popen([SERVER, "--port", str(port), *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8")
        first = self.proc.stdout.readline().split()
        assert first[:1] == ["port"], "the stand-in did not start: %r" % first
        self.port = int(first[1])
        self.requests = []
        self._arrived = threading.Condition()
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "request":
                with self._arrived:
                    self.requests.append(json.loads(rest))
                    self._arrived.notify_all()
            else:
                self._answers.put(kind)

    def control(self, line):
        """Sends one control line ("query OK", "fault query:silent", "clear-faults", ...)."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        assert self._answers.get(timeout=10) == "ok", line

    def wait_requests(self, count, timeout=10.0):
        """Every record so far once there are at least `count`, or after the time-out."""
        with self._arrived:
            self._arrived.wait_for(lambda: len(self.requests) >= count, timeout)
            return list(self.requests)

    def close(self):
        if self.proc.poll() is None:
            with contextlib.suppress(OSError):
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stdin.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
