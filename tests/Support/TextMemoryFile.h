#pragma once
#include "File.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include <cstdint>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <utility>

// One string file held in memory and served to the text cache under the
// file id a test chooses; a test may hold it back as not ready. The cache
// never needs a download.
namespace TestTextFile {

struct MemoryFile {
    std::string bytes;
    bool ready = true;
};
inline MemoryFile s_file;
inline uint32_t s_fileId;

inline HFile MemOpen(const wchar_t* name, uint32_t, uint32_t*) {
    return FileNameToId(name) == s_fileId ? reinterpret_cast<HFile>(&s_file) : nullptr;
}
inline bool MemIsReady(HFile file) { return reinterpret_cast<MemoryFile*>(file)->ready; }
inline const void* MemReadAll(HFile file, uint32_t* size) {
    auto* f = reinterpret_cast<MemoryFile*>(file);
    *size = uint32_t(f->bytes.size());
    return f->bytes.data();
}
inline void MemFreeData(HFile, const void*) {}
inline void MemClose(HHandle) {}
inline const TextFileOps kMemoryFiles = {MemOpen, MemIsReady, MemReadAll, MemFreeData, MemClose};
inline void Download(uint32_t) {}

// The text cache reads `strings` strings per file from the one file in
// memory, named by `fileId`.
inline void ServeOneFile(uint32_t fileId, uint32_t strings) {
    s_fileId = fileId;
    TextCacheSetFileOps(&kMemoryFiles);
    TextCacheConfigure(Download, strings);
    wchar_t name[4];
    FileIdToName(fileId, name);
    const wchar_t* files[] = {name};
    TextCacheSetFiles(0, 1, files);
}

// ServeOneFile over a file of `strings` strings, each empty: for windows
// whose texts a test does not read but that must decode.
inline void ServeEmptyFile(uint32_t fileId, uint32_t strings) {
    static std::map<uint32_t, std::string> s_made;
    std::string& bytes = s_made[strings];
    if (bytes.empty()) {
        StringFileWriter writer;
        for (uint32_t i = 0; i < strings; ++i)
            writer.Empty();
        bytes = writer.Bytes();
    }
    s_file = {bytes, true};
    ServeOneFile(fileId, strings);
}

// A text context for this thread whose strings are the file in memory:
// `count` strings (64 unless given), those given by id, every other one
// empty. A second file id after it is named for the cache but never there,
// until StopStrings serves it so that no decode outlives the test.
inline void StartStrings(uint32_t fileId, const std::map<uint32_t, std::wstring>& strings, uint32_t count = 64) {
    PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
    s_fileId = fileId;
    TextCacheSetFileOps(&kMemoryFiles);
    TextCacheConfigure(Download, count);
    wchar_t name[4], absent[4];
    FileIdToName(fileId, name);
    FileIdToName(fileId + 1, absent);
    const wchar_t* files[] = {name, absent};
    TextCacheSetFiles(0, 2, files);
    StringFileWriter writer;
    for (uint32_t id = 0; id < count; ++id) {
        auto found = strings.find(id);
        if (found != strings.end())
            writer.Packed(found->second.c_str());
        else
            writer.Empty();
    }
    s_file = {writer.Bytes(), true};
    TextCacheTick(32);
}

// Before the fixture's frames and property set go: every pending decode
// is answered.
inline void StopStrings(uint32_t fileId) {
    s_fileId = fileId + 1;
    for (int i = 0; i < 4; ++i)
        TextCacheTick(10000);
}

}  // namespace TestTextFile
