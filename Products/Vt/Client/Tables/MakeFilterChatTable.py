#!/usr/bin/env python3
"""Writes the word trie of the chat filter from a word list.

    MakeFilterChatTable.py WORDS OUTPUT [PREFIX]

WORDS is UTF-8 text, one word a line: the word, then its action at filter
levels 1, 2 and 3 (0 none, 1 inside one word, 2 always, 3 at a word start,
4 whole word only); '#' starts a comment. Each word is normalised as the
filter normalises chat lines (ChatFilterNormalize) and the characters that
become spaces are dropped, so the rows hold only what a line can match.
OUTPUT receives the rows {character, first child, child count, actions}:
the root's children first, every row's children consecutive and sorted.
PREFIX names the arrays (default kFilterChat)."""

import sys

# Halfwidth katakana U+FF66-U+FF9F as hiragana, less U+3041 (as the client).
HALFWIDTH_KANA = [
    0x51, 0x00, 0x02, 0x04, 0x06, 0x08, 0x42, 0x44, 0x46, 0x22, 0x5B, 0x01, 0x03, 0x05, 0x07,
    0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x25,
    0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x34, 0x37, 0x3A, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x43, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4E, 0x52, 0x5A, 0x5B,
]


def normalize(c):
    if 0xFF01 <= c <= 0xFF5E:
        c -= 0xFEE0
    if ord('A') <= c <= ord('Z'):
        c += 0x20
    if c < 0x100:
        if 0x20 <= c <= 0x2F or 0x3A <= c <= 0x40 or 0x5B <= c <= 0x60 or 0x7B <= c <= 0xBF:
            return 0x20
        return c
    if 0x3000 <= c <= 0x301F or 0x2010 <= c <= 0x2670 or 0xFF61 <= c <= 0xFF65:
        return 0x20
    if 0x30A1 <= c <= 0x30F6:
        return c - 0x60
    if 0xFF66 <= c <= 0xFF9F:
        return 0x3041 + HALFWIDTH_KANA[c - 0xFF66]
    return c


def read_words(path):
    words = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            fields = line.split('#', 1)[0].split()
            if not fields:
                continue
            where = '%s:%u' % (path, number)
            if len(fields) != 4:
                sys.exit('%s: a word and three actions expected' % where)
            units = fields[0].encode('utf-16-le')
            chars = [int.from_bytes(units[i:i + 2], 'little') for i in range(0, len(units), 2)]
            key = tuple(n for n in (normalize(c) for c in chars) if n != 0x20)
            actions = tuple(int(a) for a in fields[1:])
            if not key or any(c < 0x20 for c in key):
                sys.exit('%s: nothing left to match, or a control character' % where)
            if any(a not in range(5) for a in actions) or not any(actions):
                sys.exit('%s: actions are 0-4, one of them not 0' % where)
            if key in words:
                sys.exit('%s: the word is listed twice' % where)
            words[key] = actions
    return words


def build_rows(words):
    # Nodes: {character: [actions, children]}.
    root = {}
    for key, actions in words.items():
        node = root
        for i, c in enumerate(key):
            entry = node.setdefault(c, [(0, 0, 0), {}])
            if i == len(key) - 1:
                entry[0] = actions
            node = entry[1]
    rows = []
    # Breadth first: a block of siblings is laid out when its parent is
    # reached, so the root's children come first and every block is whole.
    queue = [(None, root)]
    while queue:
        parent, children = queue.pop(0)
        first = len(rows)
        if parent is not None:
            parent[1], parent[2] = (first if children else 0), len(children)
        for c in sorted(children):
            actions, grand = children[c]
            row = [c, 0, 0, actions]
            rows.append(row)
            queue.append((row, grand))
    if len(rows) > 0xFFFF:
        sys.exit('%u rows: child indexes are 16 bits' % len(rows))
    return rows, len(root)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    prefix = sys.argv[3] if len(sys.argv) == 4 else 'kFilterChat'
    words = read_words(source)
    rows, root_count = build_rows(words)
    name = source.replace('\\', '/').rsplit('/', 1)[-1]
    with open(output, 'w', encoding='ascii', newline='\n') as f:
        f.write('// Made by MakeFilterChatTable.py from %s; do not edit.\n' % name)
        f.write('// %u words, %u rows.\n' % (len(words), len(rows)))
        f.write('static const ChatFilterRow %sRows[] = {\n' % prefix)
        for c, first, count, actions in rows:
            f.write('    {0x%04X, %u, %u, {%u, %u, %u}},\n' % ((c, first, count) + actions))
        f.write('};\n')
        f.write('static constexpr uint16_t %sRootCount = %u;\n' % (prefix, root_count))


main()
