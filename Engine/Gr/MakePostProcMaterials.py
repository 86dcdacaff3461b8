#!/usr/bin/env python3
# Assembles the post-processing passes (PostProcPasses.txt) into material
# images and writes them as C++ byte arrays:
#   MakePostProcMaterials.py PostProcPasses.txt PostProcMaterials.inc [PostProcPassText.inc]
# The optional third file holds each program as plain assembly text (named
# constants left out) beside its image, for the tests to assemble with
# another assembler; it follows the first file where it is included.
# Runs on the build host: the client's own programs may not run there.
#
# An image is "AMAT" version 4 with a "GRMT" header chunk and a "DX9S"
# chunk: the samplers, a pixel and a vertex program (shader model 1.1
# tokens with a table of named constants) and one technique "high" of one
# pass. Every offset in the chunk counts from its own field.
import re
import struct
import sys

OPCODES = {
    'mov': (1, 1), 'add': (2, 2), 'sub': (3, 2), 'mad': (4, 3), 'mul': (5, 2), 'rcp': (6, 1), 'rsq': (7, 1),
    'dp3': (8, 2), 'dp4': (9, 2), 'min': (10, 2), 'max': (11, 2), 'slt': (12, 2), 'sge': (13, 2),
    'lrp': (18, 3), 'frc': (19, 1), 'tex': (66, 0),
}
OP_DCL, OP_DEF = 31, 81
# Register types: temporary, input, constant, texture, position out,
# colour out, texture coordinate out.
TEMP, INPUT, CONST, TEXTURE, RASTOUT, ATTROUT, TEXCRDOUT = 0, 1, 2, 3, 4, 5, 6
SOURCE_MODIFIERS = {'-': 1, '1-': 6}
RESULT_MODIFIERS = {'_sat': 1 << 20}
SAMPLER_STATES = {'addressu': 1, 'addressv': 2, 'magfilter': 5, 'minfilter': 6, 'mipfilter': 7}
RENDER_STATES = {'srcblend': 19, 'destblend': 20, 'alphablendenable': 27}
COMPONENTS = {'x': 0, 'y': 1, 'z': 2, 'w': 3, 'r': 0, 'g': 1, 'b': 2, 'a': 3}
# Shader model 1.1 limits.
PIXEL_TEMPS, PIXEL_CONSTANTS, PIXEL_TEXTURES, PIXEL_ARITHMETIC = 2, 8, 4, 8
VERTEX_TEMPS, VERTEX_INSTRUCTIONS, VERTEX_OUT_TEXCOORDS = 12, 128, 8


class AsmError(Exception):
    pass


def register(text, pixel):
    m = re.fullmatch(r'(oPos|oT|oD|[rvtc])(\d*)', text)
    if not m:
        raise AsmError('bad register %r' % text)
    kind, number = m.group(1), int(m.group(2) or 0)
    if kind == 'oPos':
        return RASTOUT, 0
    types = {'r': TEMP, 'v': INPUT, 'c': CONST, 't': TEXTURE, 'oT': TEXCRDOUT, 'oD': ATTROUT}
    kind = types[kind]
    limits = {TEMP: PIXEL_TEMPS if pixel else VERTEX_TEMPS, TEXTURE: PIXEL_TEXTURES if pixel else 0,
              CONST: PIXEL_CONSTANTS if pixel else 96, INPUT: 2 if pixel else 16,
              TEXCRDOUT: 0 if pixel else VERTEX_OUT_TEXCOORDS, ATTROUT: 0 if pixel else 2}
    if number >= limits[kind]:
        raise AsmError('register %r out of range' % text)
    return kind, number


def type_bits(kind):
    return ((kind & 7) << 28) | ((kind & 0x18) << 8)


def destination(text, pixel):
    modifier = 0
    name, _, mask_text = text.partition('.')
    mask = 0xF
    if mask_text:
        mask = 0
        for c in mask_text:
            mask |= 1 << COMPONENTS[c]
    kind, number = register(name, pixel)
    return 0x80000000 | type_bits(kind) | number | mask << 16 | modifier, kind, number


def source(text, pixel):
    modifier = 0
    for prefix in ('1-', '-'):
        if text.startswith(prefix):
            modifier = SOURCE_MODIFIERS[prefix]
            text = text[len(prefix):]
            break
    name, _, swizzle_text = text.partition('.')
    swizzle = [0, 1, 2, 3]
    if swizzle_text:
        picks = [COMPONENTS[c] for c in swizzle_text]
        swizzle = (picks + [picks[-1]] * 4)[:4]
    kind, number = register(name, pixel)
    bits = swizzle[0] | swizzle[1] << 2 | swizzle[2] << 4 | swizzle[3] << 6
    return 0x80000000 | type_bits(kind) | number | bits << 16 | modifier << 24, kind, number


def float_bits(value):
    return struct.unpack('<I', struct.pack('<f', float(value)))[0]


def assemble(lines, pixel):
    """Program text -> (tokens, [(name, register word)])."""
    tokens = [0xFFFF0101 if pixel else 0xFFFE0101]
    constants = []
    textures = arithmetic = instructions = 0
    for line in lines:
        words = line.replace(',', ' ').split()
        op, args = words[0], words[1:]
        if op == 'const':
            kind, number = register(args[1], pixel)
            if kind != CONST:
                raise AsmError('const needs a constant register: %r' % line)
            constants.append((args[0], number | 1 << 16))
            continue
        if op == 'def':
            dst, kind, _ = destination(args[0], pixel)
            if kind != CONST or len(args) != 5:
                raise AsmError('bad def: %r' % line)
            tokens += [OP_DEF, dst] + [float_bits(v) for v in args[1:]]
            continue
        if op == 'dcl_position':
            if pixel:
                raise AsmError('pixel programs declare nothing')
            dst, kind, _ = destination(args[0], pixel)
            if kind != INPUT:
                raise AsmError('bad dcl: %r' % line)
            tokens += [OP_DCL, 0x80000000, dst]
            continue
        base, _, modifier = op.partition('_')
        if base not in OPCODES:
            raise AsmError('unknown instruction %r' % op)
        code, count = OPCODES[base]
        if base == 'tex' and not pixel:
            raise AsmError('tex is a pixel instruction')
        if len(args) != count + 1:
            raise AsmError('operand count: %r' % line)
        dst, kind, _ = destination(args[0], pixel)
        if modifier:
            dst |= RESULT_MODIFIERS['_' + modifier]
        if kind in (INPUT, CONST):
            raise AsmError('cannot write %r' % args[0])
        read = []
        sources = []
        for a in args[1:]:
            token, skind, snumber = source(a, pixel)
            sources.append(token)
            if skind == CONST:
                read.append(snumber)
        # One constant register an instruction in vertex programs.
        if not pixel and len(set(read)) > 1:
            raise AsmError('reads two constant registers: %r' % line)
        tokens += [code, dst] + sources
        if base == 'tex':
            textures += 1
        else:
            arithmetic += 1
        instructions += 1
    if pixel and (textures > PIXEL_TEXTURES or arithmetic > PIXEL_ARITHMETIC):
        raise AsmError('pixel program too long: %u texture, %u arithmetic' % (textures, arithmetic))
    if not pixel and instructions > VERTEX_INSTRUCTIONS:
        raise AsmError('vertex program too long')
    tokens.append(0x0000FFFF)
    return tokens, constants


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def program_blob(tokens, constants):
    """The program record: kind, size, token count and offset, constant
    count, register-word and name offsets, then what they point at."""
    n, m = len(tokens), len(constants)
    tokens_at = 28
    registers_at = tokens_at + 4 * n
    offsets_at = registers_at + 4 * m
    names_at = offsets_at + 4 * m
    blob = bytearray(names_at)
    struct.pack_into('<I', blob, 0, 0)
    struct.pack_into('<I', blob, 8, n)
    struct.pack_into('<I', blob, 12, tokens_at - 12)
    struct.pack_into('<I', blob, 16, m)
    struct.pack_into('<I', blob, 20, registers_at - 20)
    struct.pack_into('<I', blob, 24, offsets_at - 24)
    for i, t in enumerate(tokens):
        struct.pack_into('<I', blob, tokens_at + 4 * i, t)
    for i, (name, word) in enumerate(constants):
        struct.pack_into('<I', blob, registers_at + 4 * i, word)
        struct.pack_into('<i', blob, offsets_at + 4 * i, len(blob) - (offsets_at + 4 * i))
        blob += name.encode('ascii') + b'\0'
    while len(blob) % 4:
        blob += b'\0'
    struct.pack_into('<I', blob, 4, len(blob) - 8)
    return bytes(blob)


class Chunk:
    def __init__(self):
        self.data = bytearray()

    def put(self, v):
        at = len(self.data)
        self.data += u32(v)
        return at

    def point(self, field, target):
        struct.pack_into('<i', self.data, field, target - field)

    def words(self, values):
        at = len(self.data)
        for v in values:
            self.put(v)
        return at


def dx9s(samplers, render, pixel, vertex):
    """samplers: [(texture, {type: value})]; render: {state: value}."""
    c = Chunk()
    c.put(0x53395844)  # "DX9S"
    c.put(0)
    c.put(len(samplers))
    samplers_field = c.put(0)
    c.put(2)
    programs_field = c.put(0)
    c.put(1)
    techniques_field = c.put(0)
    sampler_table = c.words([0] * len(samplers))
    c.point(samplers_field, sampler_table)
    program_table = c.words([0, 0])
    c.point(programs_field, program_table)
    technique_table = c.put(0)
    c.point(techniques_field, technique_table)
    for i, (texture, states) in enumerate(samplers):
        record = c.put(texture)
        c.point(sampler_table + 4 * i, record)
        c.put(len(states))
        field = c.put(0)
        if states:
            mask = sum(1 << t for t in states)
            c.point(field, c.words([mask] + [states[t] for t in sorted(states)]))
        else:
            c.point(field, field)
    for i, blob in enumerate((pixel, vertex)):
        at = len(c.data)
        c.data += blob
        c.point(program_table + 4 * i, at)
    technique = c.put(0x48434554)  # "TECH"
    c.point(technique_table, technique)
    c.put(0)
    name_field = c.put(0)
    c.put(0)
    c.put(1)
    passes_field = c.put(0)
    c.put(0x0101 | 0x0101 << 16)  # pixel and vertex shader 1.1
    name_at = len(c.data)
    c.data += b'high\0\0\0\0'
    c.point(name_field, name_at)
    pass_table = c.put(0)
    c.point(passes_field, pass_table)
    pass_at = c.put(0x53534150)  # "PASS"
    c.point(pass_table, pass_at)
    c.put(0)
    render_words = []
    if render:
        low = sum(1 << s for s in render if s < 32)
        high = sum(1 << (s - 32) for s in render if s >= 32)
        render_words = [low, high] + [render[s] for s in sorted(render)]
    c.put(len(render_words))
    render_field = c.put(0)
    c.put(len(samplers))
    sampler_list_field = c.put(0)
    c.put(0)  # pixel program
    c.put(1)  # vertex program
    c.put(0)  # no generated texture coordinate stages
    sources_field = c.put(0)
    transforms_field = c.put(0)
    c.put(0)  # shader flags
    c.put(0)  # pass flags
    c.point(render_field, c.words(render_words) if render_words else render_field)
    c.point(sampler_list_field, c.words(range(len(samplers))) if samplers else sampler_list_field)
    c.point(sources_field, sources_field)
    c.point(transforms_field, transforms_field)
    struct.pack_into('<I', c.data, 4, len(c.data) - 8)
    return bytes(c.data)


def material_image(textures, samplers, render, pixel, vertex):
    grmt = bytes([0, textures, 0, 0]) + struct.pack('<HH', 0, 0) + u32((1 << textures) - 1) * 4
    out = b'AMAT' + u32(4) + b'GRMT' + u32(len(grmt)) + grmt
    return out + dx9s(samplers, render, pixel, vertex)


def parse(path):
    materials = []
    current = None
    section = None
    for number, raw in enumerate(open(path, encoding='ascii'), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        try:
            words = line.split()
            if words[0] == 'material':
                current = {'name': words[1], 'textures': int(words[2]), 'samplers': [], 'render': {},
                           'vertex': [], 'pixel': []}
                materials.append(current)
                section = None
            elif words[0] == 'sampler':
                if int(words[1]) != len(current['samplers']) or words[2] != 'texture':
                    raise AsmError('samplers go in stage order')
                states = {}
                for k in range(4, len(words), 2):
                    states[SAMPLER_STATES[words[k]]] = int(words[k + 1])
                current['samplers'].append((int(words[3]), states))
            elif words[0] == 'render':
                for k in range(1, len(words), 2):
                    current['render'][RENDER_STATES[words[k]]] = int(words[k + 1])
            elif words[0] in ('vertex', 'pixel'):
                section = words[0]
            elif section:
                current[section].append(line)
            else:
                raise AsmError('text outside a program')
        except (AsmError, KeyError, IndexError, ValueError) as e:
            raise SystemExit('%s:%u: %s' % (path, number, e))
    return materials


def write_if_changed(path, text):
    try:
        if open(path, encoding='ascii').read() == text:
            return
    except OSError:
        pass
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write(text)


def c_string(lines):
    return ' '.join('"%s\\n"' % line for line in lines)


def program_text(m):
    """Each program with its version line, without the const lines."""
    def body(lines):
        return [line for line in lines if not line.startswith('const ')]
    return c_string(['vs_1_1'] + body(m['vertex'])), c_string(['ps_1_1'] + body(m['pixel']))


def main():
    source, output = sys.argv[1], sys.argv[2]
    text_output = sys.argv[3] if len(sys.argv) > 3 else None
    out = ['// Made by MakePostProcMaterials.py from PostProcPasses.txt; do not edit.']
    for m in parse(source):
        try:
            pixel = program_blob(*assemble(m['pixel'], True))
            vertex = program_blob(*assemble(m['vertex'], False))
        except AsmError as e:
            raise SystemExit('%s: material %s: %s' % (source, m['name'], e))
        for texture, _ in m['samplers']:
            if texture >= m['textures']:
                raise SystemExit('%s: material %s: sampler reads texture %u' % (source, m['name'], texture))
        image = material_image(m['textures'], m['samplers'], m['render'], pixel, vertex)
        out.append('static const uint8_t kPostProcMat%s[%u] = {' % (m['name'], len(image)))
        for i in range(0, len(image), 16):
            out.append('    ' + ' '.join('0x%02x,' % b for b in image[i:i + 16]))
        out.append('};')
    write_if_changed(output, '\n'.join(out) + '\n')
    if text_output:
        lines = ['// Made by MakePostProcMaterials.py from PostProcPasses.txt; do not edit.',
                 'struct PostProcPassText { const char* name; const uint8_t* image; uint32_t size; '
                 'const char* vertex; const char* pixel; };',
                 'static const PostProcPassText kPostProcPassTexts[] = {']
        for m in parse(source):
            vertex, pixel = program_text(m)
            lines.append('    {"%s", kPostProcMat%s, sizeof kPostProcMat%s, %s,' % (m['name'], m['name'], m['name'],
                                                                                 vertex))
            lines.append('     %s},' % pixel)
        lines.append('};')
        write_if_changed(text_output, '\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
