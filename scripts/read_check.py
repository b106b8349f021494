#!/usr/bin/env python3
"""Asks a running program for 16 bytes at 0x600000 (0x61 over TCP) and checks
the answer: status 0, then the fixed bytes 06 03 09 09 08 08 the address
starts with.

read_check.py PORT SECONDS: connects to 127.0.0.1:PORT until it is taken or
SECONDS have passed, sends the request and waits for the answer within what
is left. Exit 0 when the answer came and is right, 1 otherwise."""
import socket
import sys
import time

START, END, ESC_A6, ESC_5B = 0xA5, 0x5A, 0xA6, 0x5B
FIXED = bytes([0x06, 0x03, 0x09, 0x09, 0x08, 0x08])


def check_byte(data):
    x = 0
    for b in data:
        x ^= b
    return x


def escape(plain):
    out = bytearray([START])
    for b in plain + bytes([check_byte(plain)]):
        out += {START: b"\xa6\x02", ESC_A6: b"\xa6\x01", END: b"\x5b\x02", ESC_5B: b"\x5b\x01"}.get(b, bytes([b]))
    out.append(END)
    return bytes(out)


def first_frame(got):
    """Where the first whole frame of `got` lies (a start byte begins it
    anew), as (start, end), or None."""
    start = got.find(START)
    end = got.find(END, start + 1) if start >= 0 else -1
    return (got.rfind(START, 0, end), end) if end >= 0 else None


def unescape(wire):
    """The bytes of the first frame of `wire` between its start and end byte,
    check byte removed; None when the check byte is wrong."""
    start, end = first_frame(wire)
    out, escaped = bytearray(), None
    for b in wire[start + 1:end]:
        if b in (ESC_A6, ESC_5B):
            escaped = b
            continue
        if escaped is not None and b in (1, 2):
            b = {(ESC_A6, 1): ESC_A6, (ESC_A6, 2): START, (ESC_5B, 1): ESC_5B, (ESC_5B, 2): END}[(escaped, b)]
        escaped = None
        out.append(b)
    if not out or check_byte(out[:-1]) != out[-1]:
        return None
    return bytes(out[:-1])


def request():
    # Destination 0xF100, source 0xF010, five routing bytes, the command, then
    # the address, the length and two spare bytes.
    header = bytes([0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x61])
    return header + (0x600000).to_bytes(4, "little") + (16).to_bytes(2, "little") + bytes(2)


def connect(port, deadline):
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.2)


def main():
    port, seconds = int(sys.argv[1]), float(sys.argv[2])
    deadline = time.monotonic() + seconds
    try:
        conn = connect(port, deadline)
    except OSError as e:
        print(f"read_check: nothing took a connection on port {port} within {seconds:g} s ({e})")
        return 1
    with conn:
        conn.sendall(escape(request()))
        got = b""
        while not first_frame(got):
            left = deadline - time.monotonic()
            if left <= 0:
                print(f"read_check: no whole answer within {seconds:g} s; got {got.hex(' ')}")
                return 1
            conn.settimeout(left)
            try:
                piece = conn.recv(4096)
            except socket.timeout:
                continue
            if not piece:
                print(f"read_check: the program closed the connection; got {got.hex(' ')}")
                return 1
            got += piece
    reply = unescape(got)
    answer = reply[10:] if reply else None
    print(f"read_check: answer {answer.hex(' ') if answer is not None else 'with a wrong check byte'}")
    return 0 if answer and len(answer) == 17 and answer[0] == 0 and answer[1:7] == FIXED else 1


if __name__ == "__main__":
    sys.exit(main())
