#!/usr/bin/python3
"""Many connections to the server from many loopback addresses (at most 32
from each, the server's limit per address), for the server's benchmark.

  slow_clients.py hold PORT COUNT SECONDS
      COUNT connections that each send part of a request and then a byte
      every 2 s; one the server closes (at its deadline) is opened again.
      Prints "open COUNT" once all are open, then holds them SECONDS.
  slow_clients.py cycle PORT COUNT ROUNDS
      ROUNDS times: COUNT connections opened at once, one GET /api/health
      on each, every reply read, all closed.
"""
import resource
import selectors
import socket
import sys
import time

PER_ADDRESS = 32
PARTIAL = b'GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: '
HEALTH = b'GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'


def source(i):
    return '127.0.0.%d' % (2 + i // PER_ADDRESS)


def connect(port, i):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source(i), 0))
    s.connect(('127.0.0.1', port))
    return s


def send(s, data):
    try:
        s.sendall(data)
        return True
    except OSError:
        return False


def hold(port, count, seconds):
    conns = [connect(port, i) for i in range(count)]
    for s in conns:
        send(s, PARTIAL)
    print('open %d' % count, flush=True)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i, s in enumerate(conns):
            if not send(s, b'a'):
                s.close()
                conns[i] = connect(port, i)
                send(conns[i], PARTIAL)
        time.sleep(2)
    for s in conns:
        s.close()


def cycle(port, count, rounds):
    for _ in range(rounds):
        conns = [connect(port, i) for i in range(count)]
        for s in conns:
            s.sendall(HEALTH)
        selector = selectors.DefaultSelector()
        for s in conns:
            selector.register(s, selectors.EVENT_READ)
        pending = len(conns)
        while pending:
            ready = selector.select(30)
            if not ready:
                sys.exit('no reply within 30 s')
            for key, _ in ready:
                if not key.fileobj.recv(65536):
                    selector.unregister(key.fileobj)
                    pending -= 1
        selector.close()
        for s in conns:
            s.close()


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, 4096), hard), hard))
    mode, port, count, amount = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    {'hold': hold, 'cycle': cycle}[mode](port, count, amount)


if __name__ == '__main__':
    main()
