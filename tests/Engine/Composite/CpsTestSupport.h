#pragma once
#include "ChCli.h"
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
