#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Connections a client holds cannot stop the service: 200 slow clients (one byte every 2 s) and
100 event streams held open while a receipt prints on another connection, every GET /registers
answered meanwhile; the limits per client address and in all answered 503 at once; a request head
that never ends cut at its deadline; a synchronous request and event streams whose clients left
freed without waiting for their task; after it all the service's threads and descriptors back to
their idle count. The clients come from several loopback addresses (all of 127/8 is this host)."""
import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway, receipt, until  # noqa: E402

SLOW = 200
STREAMS = 100


def connect(port, source):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(30)
    s.connect(("127.0.0.1", port))
    return s


def head(port):
    return f"GET /registers HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Padding: {'x' * 200}\r\n\r\n".encode()


def read_head(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def counts(gw):
    return len(os.listdir(f"/proc/{gw.proc.pid}/task")), len(os.listdir(f"/proc/{gw.proc.pid}/fd"))


class SlowClients:
    """Connections that send a request's head one byte every 2 s; one the service closes (its
    deadline) is opened again, so `n` stay open."""

    def __init__(self, port, n, sources):
        self.port, self.stop, self.reopened = port, threading.Event(), 0
        self.sockets = [[connect(port, sources[i % len(sources)]), 0, sources[i % len(sources)]] for i in range(n)]
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        data = head(self.port)
        while not self.stop.wait(2):
            for entry in self.sockets:
                s, sent, source = entry
                try:
                    s.send(data[sent % len(data):sent % len(data) + 1])
                    entry[1] += 1
                except OSError:
                    s.close()
                    entry[:] = [connect(self.port, source), 0, source]
                    self.reopened += 1

    def close(self):
        self.stop.set()
        self.thread.join()
        for s, _, _ in self.sockets:
            s.close()


class Connections(unittest.TestCase):
    def test_slow_clients_and_streams_do_not_hold_up_a_receipt(self):
        gw = Gateway(["--emulator", "2"])
        try:
            def timed_receipt(marker):
                started = time.monotonic()
                code, _, r = gw.post("emu1", "receipt", receipt(marker))
                self.assertEqual(code, 200, r)
                return time.monotonic() - started

            timed_receipt("РАЗОГРЕВ")
            unloaded = min(timed_receipt(f"БЕЗ-НАГРУЗКИ-{i}") for i in range(3))
            time.sleep(1)
            idle = counts(gw)

            # Tasks that stay unfinished: a check waiting for the operator on emu2, displays behind it.
            code, _, waiting = gw.post("emu2", "receipt", receipt("ЖДЁТ", confirm=True), query="?async=1")
            self.assertEqual(code, 202, waiting)
            tasks = [waiting["taskId"]]
            for i in range(9):
                code, _, t = gw.post("emu2", "display", {"text": f"{i}"}, query="?async=1")
                self.assertEqual(code, 202, t)
                tasks.append(t["taskId"])
            streams = []
            for i in range(STREAMS):
                s = connect(gw.port, f"127.0.0.{20 + i % 5}")
                s.sendall(f"GET /tasks/{tasks[i % len(tasks)]}/events HTTP/1.1\r\nHost: 127.0.0.1:{gw.port}\r\n\r\n"
                          .encode())
                streams.append(s)
            for s in streams:
                self.assertTrue(read_head(s).startswith(b"HTTP/1.1 200"), "each stream served")
            # 16 streams may follow one task: the first task has 10 of the 100.
            extra = []
            for i in range(7):
                s = connect(gw.port, "127.0.0.30")
                s.sendall(f"GET /tasks/{tasks[0]}/events HTTP/1.1\r\nHost: 127.0.0.1:{gw.port}\r\n\r\n".encode())
                answer = read_head(s)
                extra.append(s)
                with self.subTest(stream=11 + i):
                    self.assertTrue(answer.startswith(b"HTTP/1.1 503" if i == 6 else b"HTTP/1.1 200"), answer)
            for s in extra:
                s.close()
            slow = SlowClients(gw.port, SLOW, [f"127.0.0.{2 + i}" for i in range(10)])

            # Meanwhile: GET /registers all along, a receipt on its own connection.
            latencies, stop = [], threading.Event()

            def poll():
                while not stop.is_set():
                    started = time.monotonic()
                    code, _, _ = gw.request("GET", "/registers", timeout=30)
                    latencies.append((time.monotonic() - started, code))
                    time.sleep(0.05)

            poller = threading.Thread(target=poll)
            poller.start()
            try:
                time.sleep(3)
                loaded = [timed_receipt(f"ПОД-НАГРУЗКОЙ-{i}") for i in range(3)]
                time.sleep(1)
            finally:
                stop.set()
                poller.join()
            self.assertEqual(len(os.listdir(f"/proc/{gw.proc.pid}/task")) >= SLOW + STREAMS, True,
                             "the slow clients and the streams were open")
            # Hang guards, not timings: the figures are the benchmark's.
            self.assertEqual({code for _, code in latencies}, {200})
            self.assertLess(max(t for t, _ in latencies), 1.0, "every GET /registers within 1 s")
            self.assertLess(max(loaded), 2 * unloaded, (loaded, unloaded))

            # The clients go: the streams end as soon as their sockets close (their tasks are still
            # unfinished, so no event and no keep-alive would have told the service), the slow
            # connections likewise.
            slow.close()
            for s in streams:
                s.close()
            until("threads and descriptors back to idle", lambda: counts(gw) == idle, limit=10)
            self.assertEqual(gw.request("GET", "/tasks/" + waiting["taskId"])[2]["status"], "running")
            self.assertEqual(gw.request("DELETE", "/tasks/" + waiting["taskId"])[0], 200)
        finally:
            gw.close()

    def test_limits_deadline_and_a_client_that_left(self):
        gw = Gateway(["--emulator", "1", "--max-connections", "8", "--max-client-connections", "4"])
        try:
            time.sleep(1)
            idle = counts(gw)
            held = [connect(gw.port, "127.0.0.2") for _ in range(4)]
            for s in held:  # each admitted: a request on it is answered
                s.sendall(head(gw.port))
                self.assertTrue(read_head(s).startswith(b"HTTP/1.1 200"))
            for what, source in [("past the limit of one address", "127.0.0.2"), ("past the total", "127.0.0.7")]:
                if source == "127.0.0.7":
                    held += [connect(gw.port, f"127.0.0.{3 + i}") for i in range(4)]
                    time.sleep(0.5)
                with self.subTest(what):
                    s = connect(gw.port, source)
                    # Answered without a request: the service does not wait for one.
                    answer = read_head(s) + s.recv(4096)
                    s.close()
                    self.assertTrue(answer.startswith(b"HTTP/1.1 503"), answer)
                    self.assertIn(b"too-many-connections", answer)
                    self.assertIn(b"Retry-After: 1", answer)
            for s in held:
                s.close()
            until("the connections to be freed", lambda: counts(gw) == idle, limit=30)
            self.assertEqual(gw.request("GET", "/registers")[0], 200, "served again")

            # A head sent a byte every 0.5 s would take over a minute: the service closes it first.
            s = connect(gw.port, "127.0.0.2")
            data, closed = head(gw.port), False
            for i in range(len(data) - 1):
                try:
                    s.send(data[i:i + 1])
                    time.sleep(0.5)
                except OSError:
                    closed = True
                    break
                s.setblocking(False)
                try:
                    if s.recv(4096) == b"":
                        closed = True
                        break
                except BlockingIOError:
                    pass
                finally:
                    s.setblocking(True)
            s.close()
            self.assertTrue(closed, "the head's deadline")

            # A synchronous request whose client leaves: its thread is freed while the job goes on.
            s = connect(gw.port, "127.0.0.2")
            body = ('{"items": [{"name": "Товар", "price": 1}], "confirm": true, "header": "УШЁЛ"}').encode()
            s.sendall(f"POST /registers/emu1/receipt HTTP/1.1\r\nHost: 127.0.0.1:{gw.port}\r\n"
                      f"Content-Type: application/json\r\nIdempotency-Key: left-1\r\nContent-Length: {len(body)}\r\n\r\n"
                      .encode() + body)
            until("the job to wait for the operator", lambda: any(
                t["status"] == "running" for t in gw.request("GET", "/tasks")[2]))
            s.close()
            until("the request's thread freed", lambda: counts(gw) == idle, limit=10)
            task = gw.request("GET", "/tasks")[2][0]
            self.assertEqual(task["status"], "running", "the job goes on")
            gw.request("DELETE", "/tasks/" + task["taskId"])
        finally:
            gw.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
