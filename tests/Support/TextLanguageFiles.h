#pragma once
#include "File.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include <cstdint>
#include <map>
#include <string>

// String files of several language rows held in memory, one file per row:
// row n is served under file id firstFileId + n, every string empty except
// those the test gives for that row. For code that switches the text
// layer's language, such as a list of languages each named in its own.
// The cache never needs a download.
namespace TestTextLanguages {

using Texts = std::map<uint32_t, std::wstring>;  // string id -> text

struct File {
    std::string bytes;
    bool ready = true;  // a test may hold a row back
};
inline std::map<uint32_t, File> s_files;  // by file id

inline HFile Open(const wchar_t* name, uint32_t, uint32_t*) {
    auto found = s_files.find(FileNameToId(name));
    return found == s_files.end() ? nullptr : reinterpret_cast<HFile>(&found->second);
}
inline bool IsReady(HFile file) { return reinterpret_cast<const File*>(file)->ready; }
inline const void* ReadAll(HFile file, uint32_t* size) {
    const std::string& bytes = reinterpret_cast<const File*>(file)->bytes;
    *size = uint32_t(bytes.size());
    return bytes.data();
}
inline void FreeData(HFile, const void*) {}
inline void Close(HHandle) {}
inline const TextFileOps kFiles = {Open, IsReady, ReadAll, FreeData, Close};
inline void Download(uint32_t) {}

inline std::string FileOf(uint32_t strings, const Texts& texts) {
    StringFileWriter writer;
    uint32_t next = 0;
    for (const auto& [id, text] : texts) {
        if (id >= strings)
            break;
        writer.Empty(id - next);
        writer.Text(text);
        next = id + 1;
    }
    writer.Empty(strings - next);
    return writer.Bytes();
}

// Rows 0 to rows - 1 of the current text context, `strings` strings each;
// texts[row] holds the row's own strings.
inline void Serve(uint32_t firstFileId, uint32_t rows, uint32_t strings, const std::map<uint32_t, Texts>& texts) {
    s_files.clear();
    TextCacheSetFileOps(&kFiles);
    TextCacheConfigure(Download, strings);
    for (uint32_t row = 0; row < rows; ++row) {
        auto found = texts.find(row);
        if (found != texts.end()) {
            s_files[firstFileId + row] = {FileOf(strings, found->second)};
        } else {
            // Rows without texts of their own are alike: made once.
            static std::map<uint32_t, std::string> s_empty;
            auto& empty = s_empty[strings];
            if (empty.empty())
                empty = FileOf(strings, {});
            s_files[firstFileId + row] = {empty};
        }
        wchar_t name[4];
        FileIdToName(firstFileId + row, name);
        const wchar_t* files[] = {name};
        TextCacheSetFiles(row, 1, files);
    }
    TextCacheTick(32);
}

// Whether the row's file is there to read; the cache's next ticks find a
// released one.
inline void SetReady(uint32_t fileId, bool ready) { s_files.at(fileId).ready = ready; }

}  // namespace TestTextLanguages
