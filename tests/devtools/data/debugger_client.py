#!/usr/bin/env python3
"""A stand-in debugger for the link's tests: talks only to 127.0.0.1 at the port it is given.

Reads one command a line from standard input and prints one result line for each:
  connect           -> CONNECTED <greeting hex> | REFUSED | CLOSED
  login <hex>       -> LOGIN <reply hex> | CLOSED | NONE      (sends the bytes, reads 12)
  token <hex>       -> as login, with the login record made from the run's token (8 hex digits)
  command <n> [<hex>]
                    -> as request, with the request framed from command n and its data
  request <hex>     -> REPLY <hex> | CLOSED | NONE            (sends a packet, reads one framed reply)
  quiet <hex>       -> as request, for packets that get no reply (waits less)
  send <hex>        -> SENT
  closed            -> CLOSED | OPEN                          (waits for the runner to close)
  until <hex> <offset> <hex> ...
                    -> REPLY <hex> | NONE | CLOSED            (repeats the request every 50 ms, at
                                                               most 10 s, until the reply holds each
                                                               byte string at its offset)
  ping              -> PING <hex> | NONE                      (one datagram on the UDP port)
  wait              -> WAITED                                 (200 ms, so what was sent comes alone)
  close             -> BYE
Every wait is bounded and the whole run ends by itself after 30 seconds.

The framing, all words 32-bit little-endian (login_record, request_packet and read_reply below):
  on connecting the runner sends its greeting, "LUMENAR-NET-HELLO" and a zero byte (18 bytes);
  the login record is 0x4C4D4E31, 0x0B5E55ED, 16 and the token; the runner answers 0x52504C59,
  0x0A11600D, 12, or closes the connection on a wrong login;
  a request is 0xBE11C0DE, 44, its whole length in bytes (16 + the data), the command, the data;
  a reply is 0xBE11C0DE, its whole length in bytes, then (but for command 21's) the command it
  answers and the reply's data. Pause (3), continue (4), step mode (6), breakpoints (9) and restart
  (14) get no reply.
"""
import signal
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
WAIT = 2.0
QUIET = 0.6


def recv_exact(sock, n, first_wait):
    data = b""
    sock.settimeout(first_wait)
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except socket.timeout:
            return data, "timeout"
        except ConnectionError:
            return data, "closed"
        if not chunk:
            return data, "closed"
        data += chunk
        sock.settimeout(WAIT)
    return data, "ok"


def login_record(token):
    return struct.pack("<4I", 0x4C4D4E31, 0x0B5E55ED, 16, token)


def request_packet(command, data=b""):
    return struct.pack("<4I", 0xBE11C0DE, 44, 16 + len(data), command) + data


def read_reply(sock):
    head, state = recv_exact(sock, 8, WAIT)
    if state != "ok":
        return None, state
    length = struct.unpack("<I", head[4:8])[0]
    rest, state = recv_exact(sock, max(0, length - 8), WAIT)
    return (head + rest if state == "ok" else None), state


def holds(reply, pairs):
    for offset, want in pairs:
        if reply[offset:offset + len(want)] != want:
            return False
    return True


def main():
    signal.alarm(30)
    port = int(sys.argv[1])
    sock = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        op = words[0]
        if op == "connect":
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.settimeout(WAIT)
            try:
                sock.connect((HOST, port))
            except (ConnectionRefusedError, socket.timeout):
                print("REFUSED", flush=True)
                sock = None
                continue
            data, state = recv_exact(sock, 18, WAIT)
            print("CONNECTED " + data.hex() if state == "ok" else "CLOSED", flush=True)
        elif op in ("login", "token"):
            sock.sendall(bytes.fromhex(words[1]) if op == "login" else login_record(int(words[1], 16)))
            data, state = recv_exact(sock, 12, WAIT)
            print({"ok": "LOGIN " + data.hex(), "closed": "CLOSED", "timeout": "NONE"}[state], flush=True)
        elif op in ("request", "quiet", "command"):
            if op == "command":
                sock.sendall(request_packet(int(words[1]), bytes.fromhex(words[2]) if len(words) > 2 else b""))
            else:
                sock.sendall(bytes.fromhex(words[1]))
            head, state = recv_exact(sock, 8, WAIT if op == "request" else QUIET)
            if state != "ok":
                print("CLOSED" if state == "closed" else "NONE", flush=True)
                continue
            length = struct.unpack("<I", head[4:8])[0]
            rest, state = recv_exact(sock, max(0, length - 8), WAIT)
            print("REPLY " + (head + rest).hex() if state == "ok" else "CLOSED", flush=True)
        elif op == "until":
            packet = bytes.fromhex(words[1])
            pairs = [(int(words[i]), bytes.fromhex(words[i + 1])) for i in range(2, len(words) - 1, 2)]
            deadline = time.monotonic() + 10.0
            result = "NONE"
            while time.monotonic() < deadline:
                sock.sendall(packet)
                reply, state = read_reply(sock)
                if reply is None:
                    result = "CLOSED" if state == "closed" else "NONE"
                    break
                if holds(reply, pairs):
                    result = "REPLY " + reply.hex()
                    break
                time.sleep(0.05)
            print(result, flush=True)
        elif op == "send":
            sock.sendall(bytes.fromhex(words[1]))
            print("SENT", flush=True)
        elif op == "closed":
            _, state = recv_exact(sock, 1, WAIT)
            print("CLOSED" if state == "closed" else "OPEN", flush=True)
        elif op == "ping":
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            udp.bind((HOST, port))
            udp.settimeout(3.0)
            try:
                data, _ = udp.recvfrom(256)
                print("PING " + data.hex(), flush=True)
            except socket.timeout:
                print("NONE", flush=True)
            udp.close()
        elif op == "wait":
            time.sleep(0.2)
            print("WAITED", flush=True)
        elif op == "close":
            if sock is not None:
                sock.close()
                sock = None
            print("BYE", flush=True)
    if sock is not None:
        sock.close()


if __name__ == "__main__":
    main()
