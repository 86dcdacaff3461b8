#!/usr/bin/env python3
"""Writes AuthMessageCases.inc: sample messages of the authentication
protocol as plain wire bytes (u16 id, then the fields little-endian, wide
strings as a u16 length and UTF-16LE units), packed here with struct from
the protocol's catalogue, so that the client's packing and parsing are
checked against an outside implementation. CRCs come from zlib.
"""
import struct
import sys
import zlib


def wstr(text):
    units = text.encode('utf-16-le')
    return struct.pack('<H', len(units) // 2) + units


def counted(data):
    return struct.pack('<H', len(data)) + data


SERIAL = 41  # the test sets the request counter so that the next is 41
USER_ID = bytes(range(0x10, 0x20))
TOKEN = bytes(range(0xA0, 0xB0))
CONTENT = struct.pack('<Q', 0x0000000500000003)
FEATURES = struct.pack('<Q', 0x0000000000000009)
KEY1 = bytes(range(0x30, 0x40))
KEY2 = bytes(range(0x40, 0x50))
# Value table entries {u16 key, u16 value}, unsorted on purpose.
TABLE = struct.pack('<6H', 9, 900, 2, 200, 5, 500)
PREFERENCES = bytes((7 * i + 1) & 0xFF for i in range(600))
CHARACTER_ID = bytes(range(0x60, 0x70))
CHARACTER_DATA = bytes(range(1, 11))
DATA_FILE = b'Veltrane server data file, sample contents.\n' * 3
OLD_DATA_FILE = b'an older data file'

client = {
    # The data file report with the CRC of OLD_DATA_FILE.
    'kClientMsg35': struct.pack('<HI', 35, zlib.crc32(OLD_DATA_FILE)),
    'kClientMsg22': struct.pack('<HI', 22, 3),
    'kClientMsg56': struct.pack('<HI16s16s', 56, SERIAL, USER_ID, TOKEN) + wstr('Kestrel') + wstr(''),
    'kClientMsg11': struct.pack('<HIIII', 11, SERIAL, 4, 6, 5),  # A = 4, B = 5, C = 6
    'kClientMsg41': struct.pack('<HIIIIiI', 41, SERIAL, 11, 0, 0, 3, 0),
    'kClientMsg37': struct.pack('<HIIIIi16s', 37, SERIAL, 0x22, 1, 2, 3, KEY1),
    'kClientMsg33': struct.pack('<HII', 33, SERIAL, len(PREFERENCES)),
    'kClientMsg32a': struct.pack('<HI', 32, SERIAL) + counted(PREFERENCES[:512]),
    'kClientMsg32b': struct.pack('<HI', 32, SERIAL) + counted(PREFERENCES[512:]),
    'kClientMsg24': struct.pack('<HI', 24, SERIAL) + wstr('mixed.case@example'),
    'kClientMsg9': struct.pack('<HI', 9, SERIAL) + wstr('Kestrel') + counted(CHARACTER_DATA),
}

server = {
    'kServerMsg20': struct.pack('<HII', 20, SERIAL, 3),
    'kServerMsg7': struct.pack('<HI16sI', 7, SERIAL, CHARACTER_ID, 12) + wstr('Kestrel') + counted(CHARACTER_DATA),
    'kServerMsg7b': struct.pack('<HI16sI', 7, SERIAL, bytes(16), 13) + wstr('Wren') + counted(b''),
    'kServerMsg22': struct.pack('<HI', 22, SERIAL) + counted(PREFERENCES),
    'kServerMsg17': struct.pack('<HIII8s8s16s16sI', 17, SERIAL, 101, 102, CONTENT, FEATURES, KEY1, KEY2, 7)
    + counted(TABLE) + struct.pack('<BI', 5, 104),
    'kServerMsg27': struct.pack('<HIIII', 27, SERIAL, 1, 2, 0),
    'kServerMsg3Fail': struct.pack('<HII', 3, SERIAL, 23),
    'kServerMsg14': struct.pack('<HII', 14, SERIAL, 66) + counted(struct.pack('<4H', 1, 10, 2, 20)),
    'kServerMsg26': struct.pack('<HIB', 26, SERIAL, 3) + struct.pack('<6B', 0, 5, 10, 7, 11, 9),
}

# The data file in its transfer form: {u32 size, u32 CRC} and the stored
# (uncompressed) bytes, cut into blocks, then an empty block.
transfer = struct.pack('<II', len(DATA_FILE), zlib.crc32(DATA_FILE)) + DATA_FILE
server['kServerMsg23a'] = struct.pack('<H', 23) + counted(transfer[:50])
server['kServerMsg23b'] = struct.pack('<H', 23) + counted(transfer[50:])
server['kServerMsg23End'] = struct.pack('<H', 23) + counted(b'')
bad = struct.pack('<II', len(DATA_FILE), zlib.crc32(DATA_FILE) ^ 1) + DATA_FILE
server['kServerMsg23Bad'] = struct.pack('<H', 23) + counted(bad)


def c_bytes(name, data):
    body = ', '.join('0x%02x' % b for b in data)
    return 'static const uint8_t %s[%d] = {%s};' % (name, len(data), body)


out = ['// Written by MakeAuthMessageCases.py; do not edit.']
for name, data in list(client.items()) + list(server.items()):
    out.append(c_bytes(name, data))
for name, data in [('kUserId', USER_ID), ('kToken', TOKEN), ('kKey1', KEY1), ('kKey2', KEY2),
                   ('kPreferences', PREFERENCES), ('kCharacterId', CHARACTER_ID),
                   ('kCharacterData', CHARACTER_DATA), ('kDataFile', DATA_FILE), ('kOldDataFile', OLD_DATA_FILE)]:
    out.append(c_bytes(name, data))
out.append('static const uint32_t kDataFileCrc = 0x%08x;' % zlib.crc32(DATA_FILE))
out.append('static const uint32_t kOldDataFileCrc = 0x%08x;' % zlib.crc32(OLD_DATA_FILE))
sys.stdout.write('\n'.join(out) + '\n')
