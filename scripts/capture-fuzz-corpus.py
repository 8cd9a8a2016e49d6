#!/usr/bin/python3
"""Captures the seed corpus of the fuzz targets from simulator traffic.

    /usr/bin/python3 scripts/capture-fuzz-corpus.py build/sim/robot-sim fuzz/corpus

Starts the simulator, logs in, sends every query without a payload, switches
the pushes on and has the simulator send events. What comes back is kept as
written by the controller (FrameReceiverFuzzer: whole byte streams) and frame
by frame (ResponseDecoderFuzzer: one payload per file, duplicates dropped).
A few hand-made streams add junk, split markers and bad length fields.
"""
import hashlib
import os
import socket
import struct
import subprocess
import sys
import time

SOF = b"\xee\xcc\xff\xff"
END = b"\xff\xff\xff\xff"


def frame(code, payload=b""):
    return SOF + struct.pack("<ii", len(payload) + 12, code) + payload + b"\0\0\0\0" + END


def login_payload(user, password):
    def field(number, text):
        data = text.encode()
        return bytes([number << 3 | 2, len(data)]) + data
    return field(1, user) + field(2, password)


def read_for(sock, seconds):
    sock.settimeout(0.05)
    out = b""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        out += chunk
    return out


def split_frames(stream):
    at = 0
    while True:
        at = stream.find(SOF, at)
        if at < 0 or at + 12 > len(stream):
            return
        length, code = struct.unpack_from("<ii", stream, at + 4)
        if length < 12 or at + 8 + length > len(stream):
            return
        yield code, stream[at + 12:at + 8 + length - 8]
        at += 8 + length


def save(directory, data):
    os.makedirs(directory, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    sim_program, corpus = sys.argv[1], sys.argv[2]
    sim = subprocess.Popen([sim_program, "--port", "0", "--control-port", "0", "--push-rate", "50"],
                           stdout=subprocess.PIPE, text=True)
    try:
        port = int(sim.stdout.readline().split(":")[1])
        control_port = int(sim.stdout.readline().split(":")[1])
        client = socket.create_connection(("127.0.0.1", port))
        control = socket.create_connection(("127.0.0.1", control_port))
        streams = []
        client.sendall(frame(0, login_payload("fuzz", "seed")))
        streams.append(read_for(client, 0.3))
        # Queries that take no payload, and the push switches.
        for code in list(range(3, 16)) + [26, 28, 30, 32, 34, 35, 36, 37, 38] + list(range(41, 50)) + \
                [52, 56, 57, 58, 61, 63, 79, 81, 83, 84, 87, 104, 113, 114, 115, 117, 119, 121, 124, 125, 128,
                 136]:
            client.sendall(frame(code))
            streams.append(read_for(client, 0.05))
        for code in (4, 8, 12):
            client.sendall(frame(code))
        streams.append(read_for(client, 0.5))
        for line in ("event 22 0 arrived", "event 1001 3 collision", "event 20 2 startup",
                     "event 27 0 Server disconnected."):
            control.sendall((line + "\n").encode())
            control.recv(256)
        streams.append(read_for(client, 0.3))
        client.close()
        control.close()
    finally:
        sim.terminate()
        sim.wait()

    receiver_dir = os.path.join(corpus, "FrameReceiverFuzzer")
    decoder_dir = os.path.join(corpus, "ResponseDecoderFuzzer")
    for stream in streams:
        if stream:
            save(receiver_dir, stream[:8192])
            for _, payload in split_frames(stream):
                save(decoder_dir, payload)
    reply = streams[0][:64] if streams[0] else frame(115)
    for crafted in (b"\x01\x02\x03" + frame(115), SOF[:3] + frame(2, b""), frame(7)[:10],
                    SOF + struct.pack("<i", 0), SOF + struct.pack("<i", -5), SOF + struct.pack("<i", 5) + b"abcde",
                    SOF + struct.pack("<i", 4194305), b"\xee" * 40 + reply):
        save(receiver_dir, crafted)


if __name__ == "__main__":
    main()
