#!/usr/bin/env bash
# Copies meshoptimizer's simplifier out of Debian's source package into the
# folder given: the mesh benchmark's yardstick, compiled into the benchmark
# program only. When the package cannot be fetched the folder gets a header
# that says so, and the benchmark prints its own figures alone.
set -u
dest=$1
mkdir -p "$dest"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
src=
# The source entries are read only after an update: one more try after it.
if (cd "$tmp" && apt-get source -qq meshoptimizer >/dev/null 2>&1) ||
    { apt-get update -qq >/dev/null 2>&1 && (cd "$tmp" && apt-get source -qq meshoptimizer >/dev/null 2>&1); }; then
    src=$(ls -d "$tmp"/meshoptimizer-*/src 2>/dev/null | head -n 1)
fi
if [ -n "$src" ] && [ -f "$src/simplifier.cpp" ]; then
    cp "$src/meshoptimizer.h" "$src/simplifier.cpp" "$src/allocator.cpp" "$dest/"
else
    echo "fetch-meshoptimizer: apt-get source meshoptimizer failed; the mesh benchmark runs without it" >&2
    printf '#pragma once\n#define VT_MESHOPT_MISSING 1\n' > "$dest/meshoptimizer.h"
    : > "$dest/simplifier.cpp"
    : > "$dest/allocator.cpp"
fi
