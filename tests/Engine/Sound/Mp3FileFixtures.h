#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// MP3 files that do not end on a whole frame, or that start with the
// encoder's information frame, made at build time (MakeMp3Fixtures.py) into
// a folder beside the test executable: NAME.mp3, and mpg123's samples of it
// as NAME.pcm (16-bit little-endian, interleaved).
struct Mp3FileFixture {
    const char* name;
    uint32_t channels;
    uint32_t rate;
    uint32_t pcmBytes;  // mpg123's whole decode
};

#include "Mp3FileFixtures.inc"

inline const Mp3FileFixture& Mp3FileFixtureNamed(const char* name) {
    for (const auto& f : kMp3FileFixtures)
        if (!strcmp(f.name, name))
            return f;
    ADD_FAILURE() << name;
    return kMp3FileFixtures[0];
}

// The whole of NAME + extension; empty (with a failure) when it cannot be read.
inline std::string Mp3FileFixtureRead(const char* name, const char* extension) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    path.resize(path.find_last_of('\\') + 1);
    for (const char* p = VT_MP3_FILES_RELATIVE_PATH; *p; ++p)
        path += *p == '/' ? '\\' : *p;
    path += std::string("\\") + name + extension;
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return bytes;
    }
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), file)) > 0)
        bytes.append(block, n);
    fclose(file);
    return bytes;
}
