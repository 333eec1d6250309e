#!/usr/bin/python3
"""Keeps a few thousand loopback TCP connections opening and closing, as other programs on a
busy machine do: the client side closes first, so every connection leaves a socket in TIME_WAIT
on an ephemeral port, where a server that binds a port picked earlier may fail.

Usage: loopback-churn.py [CONNECTIONS]   (default 3000; runs until killed)
"""
import socket
import sys
import time


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4096)
    port = listener.getsockname()[1]
    print("churning %d connections through port %d" % (count, port), flush=True)
    clients, accepted = [], []
    while True:
        while len(clients) < count:
            client = socket.socket()
            client.connect(("127.0.0.1", port))
            clients.append(client)
            accepted.append(listener.accept()[0])
        half = count // 2
        for client in clients[:half]:
            client.close()
        for peer in accepted[:half]:
            peer.close()
        del clients[:half], accepted[:half]
        time.sleep(0.05)


if __name__ == "__main__":
    main()
