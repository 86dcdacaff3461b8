#!/usr/bin/env python3
"""Writes Dx9DeviceForward.h: an IDirect3DDevice9 that forwards every call
to another device, from the interface as the cross compiler's d3d9.h
declares it. Run from this folder:
    python3 MakeDx9DeviceForward.py /usr/share/mingw-w64/include/d3d9.h > Dx9DeviceForward.h
"""
import re
import sys

text = open(sys.argv[1]).read()
start = text.index("DECLARE_INTERFACE_(IDirect3DDevice9,IUnknown)")
body = text[start:text.index("};", start)]
body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
declarations = [" ".join(d.split()) for d in body.split("PURE;")[:-1]]

out = ["#pragma once",
       "// Written by MakeDx9DeviceForward.py from the cross compiler's d3d9.h.",
       "#include <windows.h>",
       "#include <d3d9.h>",
       "",
       "// Forwards every call to the inner device. Tests derive from it and",
       "// answer some calls themselves; the derived class owns the reference",
       "// counting (QueryInterface, AddRef and Release stay to it).",
       "class Dx9DeviceForward : public IDirect3DDevice9 {",
       "public:",
       "    explicit Dx9DeviceForward(IDirect3DDevice9* inner) : m_inner(inner) {}",
       ""]
for d in declarations:
    d = d[d.index("STDMETHOD"):]
    m = re.match(r"STDMETHOD(?:_\((.+?),\s*(\w+)\)|\((\w+)\))\s*\((.*)\)\s*$", d)
    if not m:
        sys.exit("cannot read: " + d)
    result = m.group(1) or "HRESULT"
    name = m.group(2) or m.group(3)
    params = m.group(4).strip()
    if name in ("QueryInterface", "AddRef", "Release"):
        continue
    if params == "THIS":
        params = ""
    else:
        assert params.startswith("THIS_"), d
        params = params[len("THIS_"):].strip()
    # A parameter without a name (one word, or ending in a pointer) gets one.
    parts = [p.strip() for p in params.split(",")] if params else []
    names = []
    for i, p in enumerate(parts):
        if p.endswith("*") or len(p.split()) == 1:
            parts[i] = p + " arg%d" % i
            names.append("arg%d" % i)
        else:
            names.append(re.search(r"(\w+)\s*$", p).group(1))
    params = ", ".join(parts)
    macro = "STDMETHOD_(%s, %s)" % (result, name) if m.group(1) else "STDMETHOD(%s)" % name
    out.append("    %s(%s) override {" % (macro, params))
    out.append("        return m_inner->%s(%s);" % (name, ", ".join(names)))
    out.append("    }")
out += ["",
        "protected:",
        "    IDirect3DDevice9* m_inner;",
        "};",
        ""]
sys.stdout.write("\n".join(out))
