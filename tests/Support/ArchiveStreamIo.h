#pragma once
#include "File.h"
#include "Handle.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>

// Whole streams of the default archive, by id, for tests that put content
// in place and read back what the code under test wrote.
inline void ArchiveStreamPut(uint32_t id, uint32_t stream, const std::string& bytes) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, kFileWrite, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// "<none>" when the stream does not exist.
inline std::string ArchiveStreamGet(uint32_t id, uint32_t stream) {
    HFile file = FileOpenArchiveId(nullptr, id, stream, kFileRead, nullptr);
    if (!file)
        return "<none>";
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    std::string out(static_cast<const char*>(data), size);
    FileFreeData(file, data);
    HandleClose(file);
    return out;
}
