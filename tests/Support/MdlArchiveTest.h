#pragma once
#include "ArchiveStreamIo.h"
#include "ExeTime.h"
#include "File.h"
#include "FileCloseWait.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A scratch archive of the test's own as the default, opened before the
// test's interactive property set becomes current; streams are put and
// read back by id. The graphics objects that the test made are all gone
// when it ends.
class MdlArchiveTest : public TempFolderTest {
protected:
    HArchive archive = nullptr;
    PropContext* props = nullptr;
    LiveObjectCheck live;

    explicit MdlArchiveTest(const wchar_t* name) : TempFolderTest(name) {}
    void SetUp() override {
        TempFolderTest::SetUp();
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        if (props) {
            ExeThreadSetSlots(nullptr);
            PropContextDestroy(props);
        }
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
    }
    void Put(uint32_t id, uint32_t stream, const std::string& bytes) { ArchiveStreamPut(id, stream, bytes); }
    std::string Get(uint32_t id, uint32_t stream) { return ArchiveStreamGet(id, stream); }
};

// A chunked container written field by field: "ffvb", the kind byte, then
// {u32 id, u32 size, bytes} per chunk, little-endian.
inline std::string MdlContainer(uint8_t kind, const std::vector<std::pair<uint32_t, std::string>>& chunks) {
    std::string out = "ffvb";
    out += char(kind);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    for (const auto& [id, bytes] : chunks) {
        u32(id);
        u32(uint32_t(bytes.size()));
        out += bytes;
    }
    return out;
}

// The picture chunk: u32 1, u32 0, u32 1, the offset, then the picture.
inline std::string MdlPictureChunk(const std::string& picture, uint32_t first = 1, uint32_t third = 1,
                                   uint32_t offset = 16) {
    std::string out;
    for (uint32_t v : {first, 0u, third, offset})
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    return out + picture;
}

// Words as the files store them: little-endian u32 each.
inline std::string MdlWords(std::initializer_list<uint32_t> words) {
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            s += char(w >> (8 * i));
    return s;
}

inline uint32_t MdlFloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A sight shape record of a model file: its type (0 to 4 stand for the
// flag words 12, 13, 14, 4 and 8), the plane count 6, then the planes of
// the box lo..hi, each {nx, ny, nz, d}.
inline std::string MdlBoxShape(uint32_t type, const float lo[3], const float hi[3]) {
    std::string s = MdlWords({type, 6});
    for (int i = 0; i < 3; ++i) {
        float low[4] = {0, 0, 0, lo[i]}, high[4] = {0, 0, 0, -hi[i]};
        low[i] = -1;
        high[i] = 1;
        s += MdlWords({MdlFloatBits(low[0]), MdlFloatBits(low[1]), MdlFloatBits(low[2]), MdlFloatBits(low[3])});
        s += MdlWords({MdlFloatBits(high[0]), MdlFloatBits(high[1]), MdlFloatBits(high[2]), MdlFloatBits(high[3])});
    }
    return s;
}
