"""Test support: session recordings written as the recorder lays them out, with
frame payloads encoded in the protocol-buffer wire format from the schema in
src/protocol (the messages the simulator pushes), so that reading them goes
through the library's real decoding.

Kept apart from vv7.session_file on purpose: the reader is checked against a
writer of its own."""

import struct
import zlib

MAGIC = b"VV7REC\x00\x01"
SENT, RECEIVED, NOTE = 0, 1, 2
FRAME, DROPPED, TEXT = 0, 1, 2
EVENT, JOINT_STATUS, JOINT_ANGLES, END_SPEED, PROGRESS = 2, 3, 7, 11, 133


def header(version=1):
    return MAGIC + struct.pack("<II", version, 0)


def record(time_us, direction, kind, code, data=b""):
    body = struct.pack("<QBBI", time_us, direction, kind, code & 0xFFFFFFFF) + data
    return struct.pack("<I", len(body) + 4) + body + struct.pack("<I", zlib.crc32(body))


# ---- Protocol-buffer wire format (proto2: repeated scalars unpacked) -------------------

def _varint(value):
    value &= (1 << 64) - 1  # negative int32 values take ten bytes
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _key(number, wire_type):
    return _varint(number << 3 | wire_type)


def int_field(number, value):
    return _key(number, 0) + _varint(value)


def double_field(number, value):
    return _key(number, 1) + struct.pack("<d", value)


def float_field(number, value):
    return _key(number, 5) + struct.pack("<f", value)


def bytes_field(number, value):
    value = value.encode() if isinstance(value, str) else value
    return _key(number, 2) + _varint(len(value)) + value


def common_response(code=0, text=""):
    """RobotCommonResponse / ProtoRobotCommonResponse: errorCode = 1, errorMsg = 2."""
    return int_field(1, code) + bytes_field(2, text)


def event_payload(event_type, event_code, text):
    """ProtoCommunicationRobotEvent."""
    return int_field(1, event_type) + int_field(2, event_code) + bytes_field(3, text)


def joint_angles_payload(joints):
    """ProtoJointAngleResponse: jointAngle (six doubles) and a status."""
    angles = b"".join(double_field(number, value) for number, value in enumerate(joints, 1))
    return bytes_field(1, angles) + bytes_field(2, common_response())


def joint_status_payload(joints, currents=(100, 101, 102, 103, 104, 105), temperature=35.0):
    """ProtoRobotAllJointStatusResponse, each ProtoJointStatus as the simulator fills it."""
    out = int_field(1, 6)
    for index, (position, current) in enumerate(zip(joints, currents)):
        joint = (int_field(1, current) + int_field(2, 0) + float_field(3, position)
                 + float_field(4, 48.0 + 0.5 * index) + float_field(5, temperature + index) + int_field(6, current)
                 + float_field(7, 0.0) + float_field(8, position) + int_field(9, 0))
        out += bytes_field(2, joint)
    return out + bytes_field(3, common_response())


def general_payload(value, kind=1):
    """ProtoCommunicationGeneralData with one property1 value (end speed in mm/s, progress)."""
    return int_field(1, value) + int_field(4, kind)


def write(path, records):
    """A file of a header and `records` (encoded records, or raw bytes to append)."""
    with open(path, "wb") as out:
        out.write(header())
        for item in records:
            out.write(item)
