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
import os

from standin_process import StandinProcess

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


class SyncStandin(StandinProcess):
    """A running stand-in; `requests` are its records so far, in arrival order.

    `args` are its command-line options, e.g. "--query", "WAIT,WAIT,NOT_OPEN",
    "--fault", "fence:status:500", "--session-header", "none".
    """

    def __init__(self, *args, port=0):
        super().__init__([SERVER, "--port", str(port), *args], ("request",))
        self.requests = self._lines["request"]

    def wait_requests(self, count, timeout=10.0):
        """Every record so far once there are at least `count`, or after the time-out."""
        return self._wait_lines("request", lambda requests: len(requests) >= count, timeout)


@contextlib.contextmanager
def fixed_port_standin(*args):
    """A stand-in on port 12121 with the port's lock held for as long as it runs."""
    with port_lock(FIXED_PORT), SyncStandin(*args, port=FIXED_PORT) as standin:
        yield standin
