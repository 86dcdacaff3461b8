#!/usr/bin/env python3
"""Builds the model code's shader programs and built-in materials from the
assembly sources in Shaders/ and writes them as a C++ include.

usage: MakeMdlTexShaders.py <Shaders folder> <output .inc>

A small assembler for the shader model 1.1 instructions the sources use,
and the "AMAT" version 4 layout (a "GRMT" chunk and one "DX9S" chunk with
technique "high") of the built-in materials. '{x2}' in a source becomes
'_x2' in the lighting mode 1 form and nothing in the mode 0 form."""
import re
import struct
import sys

OPCODES = {'nop': 0, 'mov': 1, 'add': 2, 'sub': 3, 'mad': 4, 'mul': 5, 'dp3': 8, 'dp4': 9,
           'lrp': 0x12, 'm4x4': 0x14, 'tex': 0x42}
USAGES = {'position': 0, 'normal': 3, 'texcoord': 5, 'color': 10}
# Register kinds: temp 0, input 1, const 2, texture/address 3, rastout 4,
# attribute out 5, texture coordinate out 6.
SWIZZLES = {'': 0xE4, 'x': 0x00, 'y': 0x55, 'z': 0xAA, 'w': 0xFF, 'a': 0xFF, 'b': 0xAA, 'g': 0x55, 'r': 0x00}
MASKS = {'': 0xF, 'rgb': 0x7, 'xyz': 0x7, 'a': 0x8, 'w': 0x8, 'x': 0x1}


def register(text):
    m = re.fullmatch(r'(-?)(oPos|oFog|oD|oT|[rvct])(\d*)(?:\.(\w+))?', text)
    if not m:
        raise SystemExit('bad register ' + text)
    neg, name, number, suffix = m.groups()
    number = int(number or 0)
    kind = {'r': 0, 'v': 1, 'c': 2, 't': 3, 'oPos': 4, 'oFog': 4, 'oD': 5, 'oT': 6}[name]
    if name == 'oFog':
        number = 1
    return neg == '-', kind, number, suffix or ''


def reg_bits(kind, number):
    return 0x80000000 | (kind & 7) << 28 | (kind >> 3 & 3) << 11 | number


def dest(text, shift):
    neg, kind, number, suffix = register(text)
    return reg_bits(kind, number) | MASKS[suffix] << 16 | shift << 24


def source(text):
    neg, kind, number, suffix = register(text)
    return reg_bits(kind, number) | SWIZZLES[suffix] << 16 | (1 if neg else 0) << 24


def assemble(text):
    tokens = []
    for raw in text.splitlines():
        line = raw.split(';')[0].strip()
        if not line:
            continue
        if line in ('vs_1_1', 'ps_1_1'):
            tokens.append(0xFFFE0101 if line[0] == 'v' else 0xFFFF0101)
            continue
        if line.startswith('comment'):
            data = re.fullmatch(r'comment\s+"(.*)"', line).group(1).encode() + b'\0'
            data += b'\0' * (-len(data) % 4)
            tokens.append(0xFFFE | (len(data) // 4) << 16)
            tokens += struct.unpack('<%dI' % (len(data) // 4), data)
            continue
        op, _, rest = line.partition(' ')
        args = [a.strip() for a in rest.split(',')]
        m = re.fullmatch(r'dcl_([a-z]+)(\d*)', op)
        if m:
            tokens += [0x1F, 0x80000000 | USAGES[m.group(1)] | int(m.group(2) or 0) << 16, dest(args[0], 0)]
            continue
        name, _, modifier = op.partition('_')
        shift = {'': 0, 'x2': 1}[modifier]
        tokens.append(OPCODES[name])
        tokens.append(dest(args[0], shift))
        tokens += [source(a) for a in args[1:]]
    tokens.append(0x0000FFFF)
    return struct.pack('<%dI' % len(tokens), *tokens)


def program_blob(code, constants):
    """A program as the "DX9S" chunk holds it: kind, size, token count and
    offset, constant count, register-word and name offsets (each counted
    from its own field), then tokens, register words, name offsets, names."""
    n, m = len(code) // 4, len(constants)
    tokens_at = 28
    registers_at = tokens_at + 4 * n
    offsets_at = registers_at + 4 * m
    names_at = offsets_at + 4 * m
    blob = bytearray(names_at)
    struct.pack_into('<7I', blob, 0, 0, 0, n, tokens_at - 12, m, registers_at - 20, offsets_at - 24)
    blob[tokens_at:tokens_at + len(code)] = code
    for i, (word, name) in enumerate(constants):
        struct.pack_into('<I', blob, registers_at + 4 * i, word)
        struct.pack_into('<I', blob, offsets_at + 4 * i, len(blob) - (offsets_at + 4 * i))
        blob += name.encode() + b'\0'
    blob += b'\0' * (-len(blob) % 4)
    struct.pack_into('<I', blob, 4, len(blob) - 8)
    return bytes(blob)


class Writer:
    def __init__(self):
        self.b = bytearray()

    def put(self, value):
        at = len(self.b)
        self.b += struct.pack('<I', value)
        return at

    def point(self, field, target):
        struct.pack_into('<i', self.b, field, target - field)

    def words(self, values):
        at = len(self.b)
        for v in values:
            self.put(v)
        return at

    def text(self, value):
        at = len(self.b)
        self.b += value.encode() + b'\0'
        self.b += b'\0' * (-len(self.b) % 4)
        return at

    def table(self, n):
        at = len(self.b)
        for _ in range(n):
            self.put(0)
        return at


def dx9s_chunk(pixel, textures):
    """One pixel program, one sampler per texture, technique "high" of one
    pass whose vertex program is generated (index = program count)."""
    w = Writer()
    w.put(0x53395844)  # "DX9S"
    w.put(0)
    w.put(textures)
    samplers_field = w.put(0)
    w.put(1)
    programs_field = w.put(0)
    w.put(1)
    techniques_field = w.put(0)
    samplers = w.table(textures)
    w.point(samplers_field, samplers)
    programs = w.table(1)
    w.point(programs_field, programs)
    techniques = w.table(1)
    w.point(techniques_field, techniques)
    for i in range(textures):
        record = w.put(i)
        w.point(samplers + 4 * i, record)
        w.put(0)
        field = w.put(0)
        w.point(field, field)
    at = len(w.b)
    w.b += pixel
    w.point(programs, at)
    record = w.put(0x48434554)  # "TECH"
    w.point(techniques, record)
    w.put(0)
    name_field = w.put(0)
    w.put(0)
    w.put(1)
    passes_field = w.put(0)
    w.put(0x101)  # ps_1_1; any vertex shader level
    w.point(name_field, w.text('high'))
    passes = w.table(1)
    w.point(passes_field, passes)
    at = w.put(0x53534150)  # "PASS"
    w.point(passes, at)
    w.put(0)
    w.put(0)
    render_field = w.put(0)
    w.put(textures)
    samplers_of = w.put(0)
    w.put(0)         # pixel program 0
    w.put(1)         # the program count: a generated vertex program
    w.put(textures)
    sources_field = w.put(0)
    transforms_field = w.put(0)
    w.put(0)
    w.put(0)
    w.point(render_field, render_field)
    w.point(samplers_of, w.words(range(textures)))
    w.point(sources_field, w.words(range(textures)))  # coordinate set i for texture i
    w.point(transforms_field, w.words([0xFFFFFFFF] * textures))
    struct.pack_into('<I', w.b, 4, len(w.b) - 8)
    return bytes(w.b)


def amat(pixel, textures):
    grmt = struct.pack('<4B2H4I', textures, textures, 0, 1, 0, 0, *([0xFFFFFFFF] * 4))
    dx9s = dx9s_chunk(pixel, textures)
    out = b'AMAT' + struct.pack('<I', 4)
    out += b'GRMT' + struct.pack('<I', len(grmt)) + grmt
    out += dx9s  # the chunk as written holds its tag and size
    return out


def c_array(name, data):
    lines = ['static const uint8_t %s[%d] = {' % (name, len(data))]
    for i in range(0, len(data), 16):
        lines.append('    ' + ', '.join('0x%02X' % b for b in data[i:i + 16]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def main():
    folder, out = sys.argv[1], sys.argv[2]
    read = lambda name: open('%s/%s' % (folder, name)).read()
    start = assemble(read('MdlStartProgram.vsh'))
    parts = ['// Generated by MakeMdlTexShaders.py from Shaders/; do not edit.', '#include <cstdint>', '',
             c_array('kMdlStartProgramBytes', start)]
    colour = [(0 | 1 << 16, 'grModelColor')]
    for name, source_name, textures, modes in (('kMdlBuiltin1', 'MdlBlendLayer.psh', 2, (0, 1)),
                                               ('kMdlBuiltin2', 'MdlBlendOpaque.psh', 2, (0, 1)),
                                               ('kMdlBuiltin3', 'MdlBlendThree.psh', 3, (1,))):
        for mode in modes:
            code = assemble(read(source_name).replace('{x2}', '_x2' if mode else ''))
            parts.append(c_array('%sMode%d' % (name, mode), amat(program_blob(code, colour), textures)))
    open(out, 'w').write('\n'.join(parts) + '\n')


main()
