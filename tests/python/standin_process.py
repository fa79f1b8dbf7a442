"""A stand-in server run as a process of its own, as both stand-in wrappers drive it.

The process prints "port N" first, then one line per event: a kind word and a JSON document.
Lines of the kinds the wrapper collects are gathered on a thread as they come; any other
line answers a control line ("ok" or "error"). "quit" on standard input ends the process.
"""
import contextlib
import json
import queue
import subprocess
import threading


class StandinProcess:
    def __init__(self, command, kinds):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, encoding="utf-8")
        first = self.proc.stdout.readline().split()
        assert first[:1] == ["port"], "the stand-in did not start: %r" % first
        self.port = int(first[1])
        self._lines = {kind: [] for kind in kinds}
        self._arrived = threading.Condition()
        self._answers = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind in self._lines:
                with self._arrived:
                    self._lines[kind].append(json.loads(rest))
                    self._arrived.notify_all()
            else:
                self._answers.put(kind)

    def control(self, line):
        """Sends one control line and expects it to be taken."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        assert self._answers.get(timeout=10) == "ok", line

    def _wait_lines(self, kind, done, timeout):
        """Every line of `kind` so far once done(lines) holds, or after the time-out."""
        with self._arrived:
            self._arrived.wait_for(lambda: done(self._lines[kind]), timeout)
            return list(self._lines[kind])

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
