#!/usr/bin/env python3
"""Cuts the sources of one target into groups that compile as one source each.

Usage: UnityGroups.py MAX_FILES PLAN CACHE OUT COMPILER DEFINITIONS

PLAN has a line per target: its name, the folders of the headers its
sources may include (separated by commas) and its sources (separated by
bars), with tabs between. OUT gets a line per source that goes into a
group: the target, the group's number and the source, with tabs between.
Sources in no line compile alone. DEFINITIONS are the project's
preprocessor definitions, separated by commas. CACHE keeps what was read of
each file between runs.

Groups are runs of consecutive sources, included last source first (see
main), so that static initialisers (test registration, tables) run in the
order they ran with a compiler run per source. A run ends where the next
source would meet one already in it:
- a name defined at namespace scope in both (a static helper, a type or a
  variable in an anonymous namespace, an overload of the same name: any
  two of them together could fail to compile or, worse, pick the other
  file's overload without a word);
- a macro one defines and the other names; a source that leaves a macro
  defined ends its run (a header a later member includes could name it);
- a source that defines or undefines a macro before its last include (its
  headers must see only its own macros) starts a run of its own;
- a source that names a word the Windows headers take for a macro (far,
  near, small, interface...) without including <windows.h> itself starts a
  run of its own;
- a source that includes <initguid.h>, after which every GUID a header
  declares is defined there, is a run of its own;
- an internal name (static, anonymous namespace, const) of one that a
  project header the other includes, directly or not, declares;
- a name a using-directive of one (or of a header it includes) brings in
  that the other has at global scope, or brings in from another namespace;
- a file both include that is not a header (a table of cases, which has
  no guard against a second reading);
- an internal name of one that a system header only the other reaches
  declares (read from the compiler's preprocessed system headers).
The reading is textual and errs on the side of a new run: a name it takes
for a clash at worst costs a larger build, never a wrong one.
"""
import hashlib
import json
import os
import re
import subprocess
import sys


LEXEMES = re.compile(
    r'//[^\n]*'                                    # line comment
    r'|/\*.*?\*/'                                  # block comment
    r'|\bR"(?P<delim>[^(\s"]{0,16})\(.*?\)(?P=delim)"'  # raw string
    r'|"(?:[^"\\\n]|\\.)*"'                        # string
    r"|(?<![\w'])'(?:[^'\\\n]|\\.)*'",                # character (not a digit separator)
    re.S)


def strip_comments_and_strings(text):
    def blank(m):
        return ' ' if m.group().startswith('/') else '""'
    return LEXEMES.sub(blank, text)


KEYWORDS = {
    'alignas', 'auto', 'bool', 'char', 'class', 'const', 'consteval', 'constexpr', 'constinit',
    'decltype', 'delete', 'double', 'enum', 'extern', 'final', 'float', 'inline', 'int', 'long',
    'new', 'noexcept', 'operator', 'override', 'return', 'short', 'signed', 'sizeof', 'static',
    'struct', 'template', 'thread_local', 'typedef', 'typename', 'union', 'unsigned', 'using',
    'void', 'volatile',
}
WINDOWS_WORDS = {'far', 'near', 'pascal', 'cdecl', 'small', 'hyper', 'interface', 'i386'}
ATTRIBUTE = re.compile(r'\b(?:__attribute__|__declspec)\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)')
TEST_MACRO = re.compile(r'(TEST|TEST_F|TEST_P|TYPED_TEST\w*|INSTANTIATE_TEST_SUITE_P|GTEST_\w+)\s*\(')


def defined_name(head, anonymous):
    """The name a namespace-scope declaration or definition head introduces."""
    head = ' '.join(head.split())
    if not head or TEST_MACRO.match(head) or head.startswith('static_assert'):
        return None
    head = ATTRIBUTE.sub(' ', head).strip()
    m = re.search(r'\(\s*(?:__\w+\s+)?\*\s*(?:const\s+)?(\w+)\s*\)\s*\(', head)
    if m and '=' not in head.split('(')[0]:
        return m.group(1)  # a pointer to a function
    if re.match(r'[A-Z][A-Z0-9_]*\s*\(', head):
        return None  # a macro's use, as a test's: its names are its arguments'
    # A template's parameters are not names of the namespace.
    head = re.sub(r'^template\s*<(?:[^<>]|<(?:[^<>]|<[^<>]*>)*>)*>\s*', '', head)
    if re.match(r'enum\s*(:|$)', head):
        return None  # unnamed: its enumerators are the names
    m = re.match(r'(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+'
                 r'(?:\[\[.*?\]\]\s*)?(\w+)\s*(?:final\s*)?(?::[^(]*)?$', head)
    if m:
        return m.group(1)
    m = re.match(r'using\s+(\w+)\s*=', head)
    if m:
        return m.group(1)
    # A using-declaration puts the name it names into this namespace.
    m = re.match(r'using\s+(?!namespace\b)(?:typename\s+)?[\w:]*::(\w+)$', head)
    if m:
        return m.group(1)
    if head.startswith('using ') or head.startswith('extern "'):
        return None
    if head.startswith('typedef'):
        m = re.search(r'(\w+)\s*(?:\[.*\])?$', head)
        return m.group(1) if m else None
    cut = re.split(r'[=\[{]', head, maxsplit=1)[0]
    if '(' in cut:
        before = cut.split('(')[0]
        if 'operator' in before:
            return None
        if re.search(r'::\s*~?\w+\s*$', before):
            return None  # a member defined outside its class: no new name
        m = re.search(r'(\w+)\s*$', before)
    else:
        m = re.search(r'(\w+)\s*$', cut)
    if not m or m.group(1) in KEYWORDS:
        return None
    return m.group(1)


def scan(path, header=False):
    """What one file defines at namespace scope and how its macros behave.

    names: every name it defines there (types, functions, variables, the
    enumerators of unnamed-scope enums); internal: those of them that only
    it can see (static, in an anonymous namespace, const variables); for a
    header, its declarations count as well."""
    return scan_text(open(path, encoding='utf-8', errors='replace').read(), header)


def scan_text(raw, header):
    text = strip_comments_and_strings(raw)
    directives = re.findall(r'^[ \t]*#[ \t]*(\w+)[ \t]*(\w*)', text, re.M)
    macros = set()
    defined = set()
    macro_before_include = False
    seen_macro = False
    for word, name in directives:
        if word == 'define':
            macros.add(name)
            defined.add(name)
            seen_macro = True
        elif word == 'undef':
            macros.discard(name)
            seen_macro = True
        elif word == 'include' and seen_macro:
            macro_before_include = True
    code = re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', '', text, flags=re.M)
    names = set()
    internal = set()
    stack = []  # namespace names, 'enum' or 'other'
    others = 0  # braces on the stack that are not a namespace's
    enum_at = 0
    at = 0

    def add(name, statement, anonymous):
        # Names of a named namespace meet only their namespace's.
        path = '::'.join(n for n in stack if n not in ('<anonymous>', '<extern>', 'other', 'enum'))
        if path:
            names.add(path + '::' + name)
            return
        names.add(name)
        function = '(' in re.split(r'[=\[{]', statement, maxsplit=1)[0]
        if anonymous or re.match(r'static\b', statement) or \
                (not function and re.match(r'(constexpr|const)\b', statement)):
            internal.add(name)

    for mark in re.finditer(r'[{};]', code):
        statement = code[at:mark.start()]
        at = mark.end()
        ch = mark.group()
        anonymous = '<anonymous>' in stack
        if ch == '}':
            kind = stack.pop() if stack else 'other'
            if kind in ('other', 'enum'):
                others -= 1
            if kind == 'enum' and others == 0:
                # The enumerators of an unscoped enum live in the namespace.
                for item in code[enum_at:mark.start()].split(','):
                    m = re.match(r'\s*(\w+)', item)
                    if m:
                        add(m.group(1), 'const', anonymous)
            continue
        if others:
            if ch == '{':
                stack.append('other')
                others += 1
            continue
        statement = ' '.join(statement.split())
        if ch == '{':
            m = re.match(r'(?:inline\s+)?namespace\s*([\w:]*)\s*$', statement)
            if m:
                if m.group(1) and header:
                    add(m.group(1).split('::')[0] if not stack else m.group(1), 'namespace', False)
                stack.append(m.group(1) or '<anonymous>')
                continue
            if re.match(r'extern\s*""$', statement):
                stack.append('<extern>')
                continue
            name = defined_name(statement, anonymous)
            if name:
                add(name, statement, anonymous)
            unscoped_enum = re.match(r'(typedef\s+)?enum\b(?!\s+(class|struct)\b)', statement)
            stack.append('enum' if unscoped_enum else 'other')
            enum_at = at
            others += 1
        else:
            name = defined_name(statement, anonymous)
            # A prototype of a function defined elsewhere clashes with nothing.
            prototype = '(' in statement.split('=')[0] and '=' not in statement and \
                not re.match(r'(static|inline)\b', statement) and not anonymous
            if name and (header or not prototype):
                add(name, statement, anonymous)
                if '(' not in re.split(r'[=\[{]', statement, maxsplit=1)[0]:
                    # More declarators after the first: "a = 1, b = 2".
                    for more in re.findall(r',\s*\**\s*(\w+)\s*(?==|\[|$)', statement):
                        add(more, statement, anonymous)
    identifiers = set(re.findall(r'\b[A-Za-z_]\w*\b', code))
    # A name that <windows.h> or the COM headers take for a macro means
    # something else after a member that included them than it does here.
    own_windows = re.search(r'^[ \t]*#[ \t]*include[ \t]*<windows\.h>', raw, re.M | re.I)
    includes = set(os.path.basename(i) for i in re.findall(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', raw, re.M))
    system = set(re.findall(r'^[ \t]*#[ \t]*include[ \t]*<([^>]+\.h)>', raw, re.M))
    using = set(re.findall(r'(?<![\w:])using\s+namespace\s+([\w:]+)\s*;', code)) - {'std'}
    using = {u for u in using if not u.startswith('std::')}
    return {
        'includes': includes,
        'system': system,
        'using': using,
        'names': names,
        'internal': internal,
        'macros': macros,  # left defined at the end
        'defined': defined,
        'macro_before_include': macro_before_include,
        'initguid': bool(re.search(r'^[ \t]*#[ \t]*include[ \t]*[<"]initguid\.h[>"]', raw, re.M | re.I)),
        'windows_word': bool(identifiers & WINDOWS_WORDS) and not own_windows,
        'identifiers': identifiers,
    }


def header_index(roots, cache):
    """For each project header's file name, the names it declares or defines
    (macros too), the project headers and the system headers it includes;
    kept in cache by each header's time and size."""
    fresh = {path: entry for path, entry in cache.items() if os.path.exists(path)}
    index = {}
    for folder, dirs, files in (walked for root in roots for walked in os.walk(root)):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and d != 'build')
        for f in files:
            if not f.endswith(('.h', '.hpp', '.inl', '.inc')):
                continue
            path = os.path.join(folder, f)
            st = os.stat(path)
            stamp = '%d:%d' % (st.st_mtime_ns, st.st_size)
            entry = fresh.get(path)
            if not entry or entry[0] != stamp:
                info = scan(path, header=True)
                entry = [stamp, sorted(info['names'] | info['defined']), sorted(info['includes']),
                         sorted(info['system']), sorted(info['using'])]
                fresh[path] = entry
            sets = index.setdefault(f, (set(), set(), set(), set()))
            for known, more in zip(sets, entry[1:]):
                known.update(more)
    cache.clear()
    cache.update(fresh)
    return index


def reachable(me, index):
    """What the project headers a file includes, directly or not, bring:
    their names, the system headers and the files they include, their
    using-directives."""
    seen = set()
    pending = list(me['includes'])
    names = set()
    system = set(me['system'])
    using = set(me['using'])
    while pending:
        header = pending.pop()
        if header in seen:
            continue
        seen.add(header)
        if header not in index:
            continue
        names.update(index[header][0])
        pending.extend(index[header][1])
        system.update(index[header][2])
        using.update(index[header][3])
    return names, system, seen, using


def system_names(headers, compiler, defines, cache):
    """The names the system headers declare at global scope, read from the
    compiler's preprocessed output of all of them; kept in cache by the
    headers, the compiler and the definitions."""
    key = '\n'.join([compiler] + defines + sorted(headers))
    if cache.get('key') == key:
        return set(cache['names'])
    def read(batch):
        probe = ''.join('#if __has_include(<%s>)\n#include <%s>\n#endif\n' % (h, h) for h in batch)
        result = subprocess.run([compiler, '-E', '-P', '-w', '-x', 'c++', '-std=c++20'] +
                                ['-D' + d for d in defines] + ['-'],
                                input=probe, capture_output=True, text=True)
        if result.returncode != 0:
            return None
        info = scan_text(result.stdout, True)
        return {n for n in info['names'] | info['defined'] if '::' not in n}

    # The compiler's intrinsics headers do not all go together (nor do their
    # names look like anyone's helpers).
    batch = sorted(h for h in headers if not re.search(r'intrin|cpuid', h))
    names = read(batch)
    if names is None:
        names = set()
        for header in batch:
            one = read([header])
            if one is None:
                sys.stderr.write('UnityGroups.py: the compiler cannot read <%s> alone; '
                                 'its names are left out\n' % header)
            else:
                names |= one
    cache.clear()
    cache.update({'key': key, 'names': sorted(names)})
    return names


def using_names(me):
    """The names that the file's using-directives bring to global scope."""
    found = set()
    for qualified in me['names'] | me['header_names']:
        space, _, name = qualified.rpartition('::')
        if space in me['using_all']:
            found.add(name)
    return found


def meet(me, them):
    """Whether two files could not share one compiler run."""
    if me['names'] & them['names']:
        return True
    # A file both include that is not a header (a table of cases) has no
    # guard against being read twice.
    if me['tables'] & them['tables']:
        return True
    if them['macros'] & me['identifiers'] or me['defined'] & them['identifiers']:
        return True
    # An internal name that a header the other includes declares, a name a
    # using-directive brings in that the other has at global scope, or an
    # internal name that a system header only the other reaches declares.
    for a, b in ((me, them), (them, me)):
        if a['internal'] & b['header_names'] or a['using_names'] & b['global']:
            return True
        if a['using_all'] != b['using_all'] and a['using_names'] & b['using_names']:
            return True
        if a['system_clash'] and not b['system_reach'] <= a['system_reach']:
            return True
    return False


def scan_cached(path, cache):
    """scan(path), kept in cache by the file's time and size."""
    st = os.stat(path)
    stamp = '%d:%d' % (st.st_mtime_ns, st.st_size)
    entry = cache.get(path)
    if entry and entry[0] == stamp:
        return {k: (set(v) if isinstance(v, list) else v) for k, v in entry[1].items()}
    info = scan(path)
    cache[path] = [stamp, {k: (sorted(v) if isinstance(v, set) else v) for k, v in info.items()}]
    return info


def group(sources, info, limit):
    """Runs of consecutive sources that can share one compiler run."""
    groups = []
    current = []
    for source in sources:
        me = info[source]
        clash = me['initguid'] or me['macro_before_include'] or me['windows_word'] or len(current) >= limit
        if current and not clash:
            last = info[current[-1]]
            clash = bool(last['macros']) or last['initguid']
        if not clash:
            clash = any(meet(me, info[other]) for other in current)
        if clash and current:
            groups.append(current)
            current = []
        current.append(source)
    if current:
        groups.append(current)
    return [g for g in groups if len(g) > 1]


def main(argv):
    limit = int(argv[1])
    plan_path, cache_path, out_path, compiler = argv[2], argv[3], argv[4], argv[5]
    defines = [d for d in argv[6].split(',') if d]
    try:
        cache = json.load(open(cache_path))
    except (OSError, ValueError):
        cache = {}
    # What was read by another version of this reading is read again.
    version = hashlib.sha1(open(__file__, 'rb').read()).hexdigest()
    if cache.get('version') != version:
        cache = {'version': version}
    for part in ('headers', 'system', 'sources'):
        cache.setdefault(part, {})
    plan = []
    for line in open(plan_path):
        fields = line.rstrip('\n').split('\t')
        if len(fields) == 3:
            plan.append((fields[0], [r for r in fields[1].split(',') if r], [s for s in fields[2].split('|') if s]))
    info = {}
    for _, _, sources in plan:
        for source in sources:
            if source not in info:
                info[source] = scan_cached(source, cache['sources'])
    cache['sources'] = {path: cache['sources'][path] for path in info}
    indexes = {}
    every_system = set()
    for target, roots, sources in plan:
        key = ','.join(roots)
        if key not in indexes:
            indexes[key] = header_index(roots, cache['headers'])
        for source in sources:
            me = info[source]
            names, reach, files, using = reachable(me, indexes[key])
            me.setdefault('header_names_of', {})[key] = names
            me['system_reach'] = reach
            me['tables'] = {f for f in files if not f.endswith('.h')}
            me['using_all'] = using
            every_system |= reach
    system = system_names(every_system, compiler, defines, cache['system'])
    lines = []
    for target, roots, sources in plan:
        key = ','.join(roots)
        for source in sources:
            me = info[source]
            me['header_names'] = me['header_names_of'][key]
            me['using_names'] = using_names(me)
            me['global'] = {n for n in me['names'] | me['header_names'] if '::' not in n}
            me['system_clash'] = bool(me['internal'] & system)
        # The linker runs static initialisers last object first, and those of
        # one source top to bottom: a group holds its run last source first,
        # so that they all run in the order they ran before (test
        # registration, tables that fill themselves).
        for number, members in enumerate(group(sources[::-1], info, limit)):
            for source in members:
                lines.append('%s\t%03d\t%s\n' % (target, number, source))
    with open(out_path + '.new', 'w') as out:
        out.writelines(lines)
    os.replace(out_path + '.new', out_path)
    try:
        with open(cache_path + '.new', 'w') as out:
            json.dump(cache, out)
        os.replace(cache_path + '.new', cache_path)
    except OSError:
        pass


if __name__ == '__main__':
    main(sys.argv)
