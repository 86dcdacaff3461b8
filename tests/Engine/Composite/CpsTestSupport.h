#pragma once
#include "ChCli.h"
#include "CharData.h"
#include "ChCliCharacterAgents.h"
#include "Cps.h"
#include "CpsDataWriter.h"
#include "CpsLocal.h"
#include "CpsModelWriter.h"
#include "DdsFileWriter.h"
#include "GrDevice.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include "LogLines.h"
#include "MdlAnim.h"
#include "MdlArchiveTest.h"
#include "MdlFileWriter.h"
#include "MdlRiffWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

// An appearance word of the given fields (the height a signed 4-bit value).
inline uint32_t CpsTestAppearance(uint32_t profession, uint32_t race, uint32_t sex, uint32_t height = 0,
                                  uint32_t hairColor = 0, uint32_t hairStyle = 0, uint32_t skin = 0,
                                  uint32_t face = 0) {
    return CharDataAppearanceSet(kCpsAppearProfession, profession) | CharDataAppearanceSet(kCpsAppearRace, race) |
           CharDataAppearanceSet(kCpsAppearSex, sex) | CharDataAppearanceSet(kCpsAppearHeight, height) |
           CharDataAppearanceSet(kCpsAppearHairColor, hairColor) |
           CharDataAppearanceSet(kCpsAppearHairStyle, hairStyle) |
           CharDataAppearanceSet(kCpsAppearSkinColor, skin) | CharDataAppearanceSet(kCpsAppearFace, face);
}

// The geometry file of a base part: which part, race, profession and sex.
constexpr uint32_t CpsTestGeometry(uint32_t kind, uint32_t race, uint32_t profession, uint32_t sex) {
    return 0x10000 + kind * 0x1000 + race * 0x100 + profession * 0x10 + sex;
}

// Everything a body needs for a race and profession, for the sexes given
// (bit 0 sex 0, bit 1 sex 1): skeleton, face, hair, body parts 3-6 and an
// emblem, one entry each, whose geometry names the part.
inline void CpsTestAddBody(CpsDataFile* f, uint32_t race, uint32_t profession, uint32_t sexes = 3) {
    auto add = [&](uint32_t kind) {
        std::map<uint32_t, uint32_t> fields;
        if (sexes & 1)
            fields[0] = CpsTestGeometry(kind, race, profession, 0);
        if (sexes & 2)
            fields[5] = CpsTestGeometry(kind, race, profession, 1);
        return uint16_t(f->Add(CpsTestHeader(kind, profession), fields));
    };
    for (uint32_t kind : {1u, 3u, 4u, 5u, 6u, 9u})
        f->List(race, profession, kind, {add(kind)});
    for (uint32_t kind : {10u, 11u, 12u, 13u})
        f->List(race, profession, kind, {add(kind)});
}

// A scratch archive, a null-back-end device, and no composite, model,
// texture, material or cached texture left behind. The test's property set
// holds the agents and the character client that monsters and characters
// are read from; both go with it.
class CpsTest : public MdlArchiveTest {
protected:
    HGrDevice device = nullptr;
    uint32_t modelsBefore = 0, texturesBefore = 0, cubesBefore = 0, handlesBefore = 0;

    explicit CpsTest(const wchar_t* name) : MdlArchiveTest(name) {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        CpsDataFree();
        modelsBefore = ModelLiveCount();
        texturesBefore = GrTex2dLiveCount();
        cubesBefore = GrTexCubeLiveCount();
        handlesBefore = HandleLiveCount();
        ChCliTestSetMapBounds();
    }
    void TearDown() override {
        CpsShutdown();
        EXPECT_EQ(0u, CpsLiveCount());
        EXPECT_EQ(0u, CpsRefreshCount());
        EXPECT_EQ(0u, CpsCacheCount());
        EXPECT_EQ(modelsBefore, ModelLiveCount());
        ItCliReset();
        CpsDataFree();
        ModelCacheFlush();
        // Models, textures, materials and geometry sets are all handles.
        EXPECT_EQ(handlesBefore, HandleLiveCount());
        if (device)
            HandleClose(device);
        EXPECT_EQ(texturesBefore, GrTex2dLiveCount());
        EXPECT_EQ(cubesBefore, GrTexCubeLiveCount());
        MdlArchiveTest::TearDown();
    }
    void PutModel(uint32_t id, const std::string& working) {
        Put(id, 0, "shipped");
        Put(id, 2, working);
    }
    void LoadData(const CpsDataFile& f) {
        const std::string bytes = f.Bytes();
        ASSERT_TRUE(CpsDataParse(bytes.data(), uint32_t(bytes.size())));
    }
    // An NPC entry as message 0x56 sends it (its five words; no bytes, a
    // name) and its composite ids as 0x57 does.
    static void Npc(uint32_t npc, std::vector<uint32_t> words, const std::vector<uint32_t>& ids = {}) {
        words.resize(5);
        ASSERT_TRUE(ChCliRecvNpc(npc, words.data(), 0, 0, L"Npc"));
        ASSERT_TRUE(ChCliRecvNpcComposites(npc, uint32_t(ids.size()), ids.data()));
    }
    static void Item(uint32_t item, uint32_t model, uint32_t typeCode, uint32_t flags = 0, uint32_t dyeWord = 0,
                     uint32_t dyeByte = 0) {
        ItemClient::CItemModel m{model, uint8_t(typeCode), uint8_t(dyeByte), uint16_t(dyeWord), 0, flags};
        ItCliTestPutItem(item, m);
    }
};
