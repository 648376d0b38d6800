"""LHA archives for the tests, written here: Debian has no LHA writer but a
Java one. Level-0 headers with stored (-lh0-) members, as LHA 2 wrote them
for files it could not shrink; libarchive reads them as any LHA archive."""

import struct


def crc16(data):
    """CRC-16 as LHA stores it (polynomial A001h, reflected, start 0)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_stamp(date_time):
    year, month, day, hour, minute, second = date_time
    date = (year - 1980) << 9 | month << 5 | day
    time = hour << 11 | minute << 5 | second // 2
    return time | date << 16


def lzh_archive(members, date_time=(2024, 3, 4, 5, 6, 8), attribute=0x20):
    """The bytes of an LZH archive of (name, data) members, stored."""
    out = b""
    for name, data in members:
        if isinstance(data, str):
            data = data.encode("latin-1")
        raw = name.replace("/", "\\").encode("latin-1")
        # method, packed size, original size, DOS time, attribute, level, name, CRC
        body = (b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), dos_stamp(date_time), attribute, 0)
                + bytes([len(raw)]) + raw + struct.pack("<H", crc16(data)))
        out += bytes([len(body), sum(body) & 0xFF]) + body + data
    return out + b"\0"
