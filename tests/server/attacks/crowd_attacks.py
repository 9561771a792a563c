#!/usr/bin/env python3
"""Attacks of a crowd on the administrator, bounded in count and time, against
a server on loopback (run_attacks.sh starts one on a copy of the sample tree).
Prints one line of figures per attack. Test tooling: never part of the suite.

  crowd_attacks.py PORT PASSWORD slow-bodies [--tls] [--networks N]
  crowd_attacks.py PORT PASSWORD flood LOGFILE
  crowd_attacks.py PORT PASSWORD guess-name SECONDS NETWORKS
"""
import json
import random
import socket
import ssl
import sys
import threading
import time

HOST = "127.0.0.1"
SLOW_HEAD = (b"POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             b"Content-Length: 60000\r\n\r\n{")


def connect(port, source, tls, timeout=10):
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.settimeout(timeout)
    raw.bind((source, 0))
    raw.connect((HOST, port))
    if not tls:
        return raw
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context.wrap_socket(raw)


def read_reply(sock):
    """(status, headers text, body) of one reply, or None when it ends first."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        body += chunk
    return int(lines[0].split()[1]), head.decode("latin-1"), body[:length]


def request(port, source, tls, method, path, body=b"", cookie="", sock=None):
    """(status or an error word, headers, body); a fresh connection unless `sock`."""
    own = sock is None
    try:
        if own:
            sock = connect(port, source, tls)
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % (method, path)
        if body:
            head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
        if cookie:
            head += "Cookie: %s\r\n" % cookie
        sock.sendall(head.encode() + b"\r\n" + body)
        reply = read_reply(sock)
        return reply if reply else ("closed", "", b"")
    except ConnectionResetError:
        return ("reset", "", b"")
    except (socket.timeout, TimeoutError):
        return ("timeout", "", b"")
    except (OSError, ssl.SSLError) as error:
        return (type(error).__name__, "", b"")
    finally:
        if own and sock is not None:
            sock.close()


def login(port, source, tls, password, user="admin", sock=None):
    body = json.dumps({"user": user, "password": password}).encode()
    status, head, _ = request(port, source, tls, "POST", "/api/login", body, sock=sock)
    cookie = ""
    for line in head.split("\r\n"):
        if line.lower().startswith("set-cookie:"):
            cookie = line.split(":", 1)[1].strip().split(";")[0]
    return status, cookie


def slow_crowd(port, tls, sources, stop):
    """32 slow bodies from each source, each reopened when closed."""
    def one(source):
        while not stop.is_set():
            try:
                sock = connect(port, source, tls, timeout=5)
                sock.sendall(SLOW_HEAD)
                while not stop.is_set():
                    time.sleep(1)
                    sock.sendall(b"a")
            except (OSError, ssl.SSLError):
                time.sleep(0.05)
    threads = []
    for source in sources:
        for _ in range(32):
            thread = threading.Thread(target=one, args=(source,), daemon=True)
            thread.start()
            threads.append(thread)
    return threads


def slow_bodies(port, password, tls, networks):
    sources = ["127.0.%d.%d" % (n, 2 + a) for n in range(networks) for a in range(4)]
    status, cookie = login(port, "127.0.0.1", tls, password)
    assert status == 200, status
    kept = connect(port, "127.0.0.1", tls)
    # Its first request before the crowd comes: until then it is a silent
    # connection like the crowd's, and the oldest of the /24.
    request(port, "127.0.0.1", tls, "GET", "/api/session", cookie=cookie, sock=kept)
    stop = threading.Event()
    crowd = slow_crowd(port, tls, sources, stop)
    # The crowd fills its share and keeps reconnecting; the kept connection
    # is in use meanwhile (an idle one closes after 10 s in any case).
    for _ in range(5):
        request(port, "127.0.0.1", tls, "GET", "/api/session", cookie=cookie, sock=kept)
        time.sleep(3)
    fresh = {}
    kept_lost = 0
    rounds = 40
    for round_ in range(rounds):
        status, _ = login(port, "127.0.0.1", tls, password)
        fresh[status] = fresh.get(status, 0) + 1
        status = request(port, "127.0.0.1", tls, "GET", "/api/session", cookie=cookie, sock=kept)[0]
        if status != 200:
            kept_lost += 1
            try:
                kept.close()
                kept = connect(port, "127.0.0.1", tls)
            except (OSError, ssl.SSLError):
                pass
        time.sleep(0.5)
    stop.set()
    for thread in crowd:  # none left running while the interpreter ends
        thread.join(timeout=30)
    print("slow bodies, %s, %d addresses in %d /24s: new logins %s of %d; the kept connection "
          "lost %d of %d requests" % ("TLS" if tls else "HTTP", len(sources), networks,
                                      json.dumps(fresh), rounds, kept_lost, rounds))


def flood(port, password, logfile):
    """400 addresses log in with random names for 10 s; the admin logs in
    and calls in the middle. Lines the server wrote meanwhile."""
    with open(logfile, "rb") as log:
        before = log.read().count(b"\n")
    stop = threading.Event()
    sent = [0]

    def guesser(addresses):
        while not stop.is_set():
            for source in addresses:
                if stop.is_set():
                    break
                login(port, source, False, "guess", user="u%08x" % random.getrandbits(32))
                sent[0] += 1
    addresses = ["127.0.%d.%d" % (20 + i // 200, 2 + i % 200) for i in range(400)]
    threads = [threading.Thread(target=guesser, args=(addresses[i::100],), daemon=True)
               for i in range(100)]
    for thread in threads:
        thread.start()
    time.sleep(5)
    status, cookie = login(port, "127.0.0.1", False, password)
    time.sleep(5)
    stop.set()
    for thread in threads:
        thread.join()
    time.sleep(2)
    with open(logfile, "rb") as log:
        text = log.read()
    lines = text.count(b"\n") - before
    admin = text.count(b"login of admin from 127.0.0.1: accepted")
    print("log flood, 400 addresses for 10 s: %d logins sent, %d lines written (%d bytes); "
          "the admin's login %s and logged %d time(s)" % (sent[0], lines, len(text), status, admin))


def guess_name(port, password, seconds, networks):
    """8 guessers from `networks` /24s, a new address of them each time (so
    no address is locked out), guess admin's password without pause; once
    the name is spaced, the administrator logs in from 127.0.0.1 (where it
    logged in before) and from new addresses of another /24."""
    stop = threading.Event()

    def guesser(network):
        n = 0
        while not stop.is_set():
            login(port, "127.0.%d.%d" % (network, 2 + n % 250), False,
                  "guess%d" % random.getrandbits(32))
            n += 1
    threads = [threading.Thread(target=guesser, args=(40 + i % networks,), daemon=True)
               for i in range(8)]
    for thread in threads:
        thread.start()
    time.sleep(10)  # past 20 failures of the name: its checks are spaced
    known = {}
    stranger = {}
    deadline = time.time() + seconds
    n = 0
    while time.time() < deadline:
        status = login(port, "127.0.0.1", False, password)[0]
        known[status] = known.get(status, 0) + 1
        status = login(port, "127.0.%d.%d" % (60 + n // 200, 2 + n % 200), False, password)[0]
        stranger[status] = stranger.get(status, 0) + 1
        n += 1
        time.sleep(1)
    stop.set()
    print("guessed name for %d s by 8 guessers from %d /24(s): the admin from a known address "
          "%s, from new addresses %s" % (seconds, networks, json.dumps(known),
                                          json.dumps(stranger)))


def main():
    port, password, attack = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    if attack == "slow-bodies":
        networks = int(sys.argv[sys.argv.index("--networks") + 1]) if "--networks" in sys.argv else 1
        slow_bodies(port, password, "--tls" in sys.argv, networks)
    elif attack == "flood":
        flood(port, password, sys.argv[4])
    elif attack == "guess-name":
        guess_name(port, password, int(sys.argv[4]), int(sys.argv[5]))


if __name__ == "__main__":
    main()
