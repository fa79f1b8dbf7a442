"""The scene-sync server stand-in's process form, as the handshake's tests will drive it: its
command-line script, control lines, records and the port lock."""
import http.client
import os
import struct
import subprocess
import sys
import time

from sync_standin import FIXED_PORT, SyncStandin, fixed_port_standin, port_lock, port_lock_path


def post(port, target, body):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", target, body=body, headers={"Content-Type": "application/octet-stream"})
    response = conn.getresponse()
    answer = response.status, response.read()
    conn.close()
    return answer


def header(session, message):
    return struct.pack("<iiiQ", 126, session, message, 99)


def texts_of(answer):
    """The text list of a response message body."""
    version, = struct.unpack_from("<i", answer)
    count, = struct.unpack_from("<I", answer, 20)
    at, texts = 24, []
    for _ in range(count):
        n, = struct.unpack_from("<I", answer, at)
        texts.append(answer[at + 4:at + 4 + n].decode())
        at += 4 + n + (-n % 4)
    return version, texts


def test_script_records_and_control_lines():
    with SyncStandin("--query", "WAIT,,NOT_OPEN", "--fault", "fence:status:500@2",
                     "--session-header", "42") as standin:
        conn = http.client.HTTPConnection("127.0.0.1", standin.port, timeout=10)
        conn.request("GET", "/protocol_version")
        response = conn.getresponse()
        assert (response.status, response.read()) == (200, b"126")
        assert response.getheader("server_session_id") == "42"
        conn.close()

        tool, path = "Tool", "/scene/ü.zelk"
        fence = header(7, 0) + struct.pack("<i", 1)
        for text in (tool, path):
            raw = text.encode()
            fence += struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)
        fence += b"\x01\0\0\0"
        assert post(standin.port, "fence", fence)[0] == 200
        assert post(standin.port, "fence", fence)[0] == 500  # the second fence only
        answers = [texts_of(post(standin.port, "query", header(7, 3 + i) + struct.pack("<i", 6))[1])
                   for i in range(4)]
        assert answers == [(126, ["WAIT"]), (126, []), (126, ["NOT_OPEN"]), (126, ["NOT_OPEN"])]

        standin.control("response-version 125")
        assert texts_of(post(standin.port, "query", header(7, 9))[1])[0] == 125

        records = standin.wait_requests(8)
        assert [r["target"] for r in records] == ["/protocol_version", "fence", "fence", "query",
                                                  "query", "query", "query", "query"]
        assert records[1]["fence"] == {"type": 1, "dccToolName": tool, "scenePath": path,
                                       "flag": 1}
        assert records[1]["message"]["sessionId"] == 7
        assert bytes.fromhex(records[1]["body"]) == fence
        assert records[2]["fault"] == "status"
        assert records[3]["queryType"] == 6
        assert records[3]["receivedNs"] <= records[4]["receivedNs"] <= time.monotonic_ns()


def test_records_file_and_port_lock(tmp_path):
    records = tmp_path / "records.jsonl"
    # A fixed port, as 12121 is for the handshake; above the ephemeral range so that no
    # outgoing connection of another test holds it.
    port = 61000 + os.getpid() % 4000
    with port_lock(port):
        # Another process waits for the lock until this one lets go.
        waiter = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys; fd = os.open(sys.argv[1], os.O_RDWR);"
             "fcntl.flock(fd, fcntl.LOCK_EX); print('locked', flush=True)", port_lock_path(port)],
            stdout=subprocess.PIPE, text=True)
        with SyncStandin("--records", str(records), port=port) as standin:
            assert standin.port == port
            assert post(port, "delete", header(1, 1) + b"\0" * 12)[0] == 200
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not records.exists():
                time.sleep(0.01)
            time.sleep(0.05)
        assert waiter.poll() is None
    assert waiter.communicate(timeout=10)[0] == "locked\n"
    lines = records.read_text().splitlines()
    assert len(lines) == 1 and lines[0].startswith("request {")
    # The port changes from run to run and nothing else takes its lock: its file goes too.
    os.unlink(port_lock_path(port))


def test_fixed_port():
    with fixed_port_standin("--query", "OK") as standin:
        assert standin.port == FIXED_PORT
        assert post(FIXED_PORT, "fence", header(1, 0))[0] == 200
        assert standin.wait_requests(1)[0]["target"] == "fence"
