#include "Dx9Ddi.h"
#include "GrDdi.h"
#include "GrDevice.h"
#include "GrPacket.h"
#include "GrPerf.h"
#include "GrTestSupport.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <windows.h>
#include <thread>
#include <vector>

namespace {

using namespace GrTest;
using Packet = GrBackEndDouble::Packet;

constexpr uint32_t kWide = uint32_t(sizeof(void*)) - 4;

// Packets the Direct3D entry saw, by type.
std::vector<uint32_t> s_dx9Types;
uint16_t s_dx9ControlWord;

uint16_t ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

void SeeDx9(uint32_t, const GrPacket* packet) {
    s_dx9Types.push_back(packet->type);
    s_dx9ControlWord = ControlWord();
}

// The probe: one 26 to each candidate, at device index 0, adapter 0, only
// the flags asked for. Children of their own: the choice is remembered.
bool IsProbe(const std::vector<Packet>& packets) {
    if (packets.size() != 1 || packets[0].Type() != kGrPacketAdapterQuery)
        return false;
    auto query = packets[0].As<GrPacketAdapterQueryRecord>();
    return packets[0].bytes.size() == 28 + 3 * kWide && query.adapter == 0 && !query.name && query.capabilityFlags &&
           !query.videoMemoryBytes;
}

TEST_CHILD(GrChooseNull) {
    GrBackEndDouble backEnd;
    bool probed = false;
    backEnd.answer = [&](uint32_t device, const std::vector<Packet>& packets, uint32_t* result) {
        probed = device == 0 && IsProbe(packets);
        *packets[0].As<GrPacketAdapterQueryRecord>().capabilityFlags = 0x808100;
        *result = 0;
        return true;
    };
    Dx9DdiSetObserver(SeeDx9);
    if (GrBackEndChoose() != 2 || !probed || !s_dx9Types.empty())
        return 2;
    if (GrBackEndChoose() != 2 || backEnd.calls != 1)
        return 3;  // remembered, no second probe
    return 0;
}

TEST_CHILD(GrChooseFallsBackToDirect3D) {
    GrBackEndDouble backEnd;  // the null back end answers 7 itself
    Dx9DdiSetObserver(SeeDx9);
    uint32_t kind = GrBackEndChoose();
    if (kind != 1 || backEnd.calls != 1 || !IsProbe(backEnd.packets.empty() ? std::vector<Packet>{} : backEnd.packets))
        return 2;
    if (s_dx9Types != std::vector<uint32_t>{kGrPacketAdapterQuery})
        return 3;  // Direct3D was asked second
    return Dx9DdiHasOwner() || Dx9DdiDeviceTableLength() ? 4 : 0;  // the probe left nothing behind
}

TEST_CHILD(GrChooseSkipsAReferenceRasteriser) {
    GrBackEndDouble backEnd;
    backEnd.answer = [](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        *packets[0].As<GrPacketAdapterQueryRecord>().capabilityFlags = 0x40000;
        *result = 0;
        return true;
    };
    return GrBackEndChoose() == 1 && backEnd.calls == 1 ? 0 : 2;
}

TEST(GrBackEnd, ChoiceProbesNullThenDirect3D) {
    EXPECT_EQ(0u, TestRunChild("GrChooseNull"));
    EXPECT_EQ(0u, TestRunChild("GrChooseFallsBackToDirect3D"));
    EXPECT_EQ(0u, TestRunChild("GrChooseSkipsAReferenceRasteriser"));
}

// Without a device the queries reach Direct3D through the dispatcher and
// leave the back end free for any thread.
TEST(GrBackEnd, QueriesWithoutADeviceAnswerFromDirect3D) {
    wchar_t name[128] = {};
    uint32_t flags = 0, memory = 0;
    ASSERT_EQ(1u, GrDeviceQueryAdapter(1, 0, 128, name, &flags, &memory));
    EXPECT_NE(L'\0', name[0]);
    EXPECT_NE(0u, flags);
    EXPECT_EQ(0u, flags & 0x40000);  // a hardware adapter, not the reference rasteriser
    EXPECT_NE(0u, memory);
    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    ASSERT_EQ(1u, GrDeviceQueryMode(1, 0, 0, &width, &height, &bits, &refresh));
    EXPECT_NE(0u, width);
    EXPECT_NE(0u, height);
    EXPECT_TRUE(bits == 16 || bits == 24) << bits;
    EXPECT_EQ(0u, GrDeviceQueryMode(1, 0, 0x7fffffff, &width, &height, &bits, &refresh));  // no such mode
    // An adapter query trims the device table (a mode query does not).
    EXPECT_EQ(0u, GrDeviceQueryAdapter(1, 99, 0, nullptr, &flags, nullptr));  // no such adapter
    EXPECT_FALSE(Dx9DdiHasOwner());
}

TEST(GrBackEndDeathTest, UnknownKind) {
    GrPacket packet = {8, kGrPacketDestroyWindow};
    EXPECT_EXIT(GrBackEndExecute(3, 0, 8, &packet), testing::ExitedWithCode(1), "GrBackEnd\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(GrBackEndExecute(0, 0, 8, &packet), testing::ExitedWithCode(1), "GrBackEnd\\.cpp\\(\\d+\\)");
}

// Hand-made buffers of whole words.
struct Buffer {
    std::vector<uint32_t> words;
    Buffer& Add(std::vector<uint32_t> packet) {
        words.insert(words.end(), packet.begin(), packet.end());
        return *this;
    }
    uint32_t Run(uint32_t device = 0) { return Dx9DdiExecute(device, uint32_t(words.size() * 4), words.data()); }
};

// Leaves the back end without an owner for the next test: an adapter query
// trims the empty table.
void ReleaseDx9() {
    GrPacketAdapterQueryRecord query = {{sizeof query, kGrPacketAdapterQuery}, 0, 0, nullptr, nullptr, nullptr};
    Dx9DdiExecute(0, sizeof query, &query);
}

struct GrDx9 : testing::Test {
    void SetUp() override {
        s_dx9Types.clear();
        Dx9DdiSetObserver(SeeDx9);
    }
    void TearDown() override {
        Dx9DdiSetObserver(nullptr);
        ReleaseDx9();
    }
};

// Device packets at an index without a device answer 4.
TEST_F(GrDx9, TheLastPacketDecides) {
    EXPECT_EQ(4u, Buffer().Add({24, 9, 0, 0, 0, 0}).Add({20, 10, 0, 0, 0}).Add({12, 17, 0}).Run());
    EXPECT_EQ((std::vector<uint32_t>{9, 10, 17}), s_dx9Types);
    EXPECT_EQ(9u, Buffer().Add({12, 17, 0}).Add({8, 19}).Run());
    EXPECT_EQ(4u, Buffer().Add({8, 19}).Add({12, 17, 0}).Run());
}

TEST_F(GrDx9, UnknownTypesAnswerNine) {
    for (uint32_t type : {19u, 25u, 31u, 35u, 200u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(9u, Buffer().Add({8, type}).Run());
    }
}

// The batch advances by its word at offset 12 over its sub-packets; a
// packet 19 behind it gives the result.
TEST_F(GrDx9, ADrawBatchAdvancesByItsBatchSize) {
    Buffer buffer;
    buffer.Add({16, 21, 0xFF000000, 96})
        .Add({16, 25, 1, 0})
        .Add({16, 22, 1, 0})
        .Add({48, 24, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0})
        .Add({8, 19});
    ASSERT_EQ(96u + 8u, buffer.words.size() * 4);
    EXPECT_EQ(9u, buffer.Run());
    EXPECT_EQ((std::vector<uint32_t>{21, 19}), s_dx9Types);
}

TEST_F(GrDx9, ReleasesOfTheBackEndsTypes) {
    // Geometry sets, textures and perf graphs hold nothing on a device that
    // was never made.
    for (uint32_t type : {4u, 6u, 10u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(0u, Buffer().Add({16, 28, type, 1}).Run());
    }
}

// A shader never used on the device has no object to lose.
TEST_F(GrDx9, ReleaseOfAShaderWithoutObjectIsDone) {
    EXPECT_EQ(0u, Buffer().Add({16, 28, 7, 1}).Run());
}

TEST_F(GrDx9, LightsWithoutADeviceAnswerFour) {
    std::vector<uint32_t> light(15, 0);
    light[0] = 60;
    light[1] = 29;
    EXPECT_EQ(4u, Buffer().Add(light).Run(2));
}

TEST_F(GrDx9, ShaderPreloadWithoutADeviceAnswersFour) {
    EXPECT_EQ(4u, Buffer().Add({12, 32, 1}).Run(2));
    EXPECT_EQ(0u, Buffer().Add({16, 33, 1, 0}).Run(2));  // nothing to make resident
}

TEST_F(GrDx9, TheDeviceTableGrowsAndTrims) {
    Buffer().Add({12, 17, 0}).Run(7);
    EXPECT_EQ(8u, Dx9DdiDeviceTableLength());
    EXPECT_TRUE(Dx9DdiHasOwner());
    Buffer().Add({8, 5}).Run(3);  // a device goes: the empty tail goes too
    EXPECT_EQ(0u, Dx9DdiDeviceTableLength());
    EXPECT_FALSE(Dx9DdiHasOwner());
    Buffer().Add({12, 17, 0}).Run(2);
    ReleaseDx9();  // an adapter query trims likewise
    EXPECT_EQ(0u, Dx9DdiDeviceTableLength());
    EXPECT_FALSE(Dx9DdiHasOwner());
}

TEST_F(GrDx9, AnotherThreadMayCallOnceTheTableIsEmpty) {
    Buffer().Add({12, 17, 0}).Run(1);
    EXPECT_TRUE(Dx9DdiHasOwner());
    ReleaseDx9();
    uint32_t result = 0;
    std::thread([&] {
        result = Buffer().Add({12, 17, 0}).Run(1);
        ReleaseDx9();
    }).join();
    EXPECT_EQ(4u, result);
    EXPECT_FALSE(Dx9DdiHasOwner());
}

TEST_F(GrDx9, PacketsRunAtSinglePrecision) {
    uint16_t original = ControlWord();
    SetControlWord(uint16_t((original & ~0x300u) | 0x200u));  // double precision
    Buffer().Add({12, 17, 0}).Run();
    uint16_t after = ControlWord();
    SetControlWord(original);
    EXPECT_EQ(0u, s_dx9ControlWord & 0x300u);
    EXPECT_EQ(0x200u, after & 0x300u);
}

TEST_F(GrDx9, PacketTwelveLeavesACopyOfTheCallbackTable) {
    // The device's window reads the front end's title: a device of the
    // null back end at the same id stands for it.
    HGrDevice front = GrDeviceCreate(2, 0, nullptr);
    ASSERT_NE(nullptr, front);
    uint32_t id = GrDeviceGetId(front);
    GrPacketCreateDeviceRecord create = {{sizeof create, kGrPacketCreateDevice}, 0, GrDdiGetCallbacks()};
    EXPECT_EQ(0u, Dx9DdiExecute(id, sizeof create, &create));
    const GrDdiCallbacks* copy = Dx9DdiGetCallbacks();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(GrDdiGetCallbacks(), copy);
    EXPECT_EQ(0, memcmp(GrDdiGetCallbacks(), copy, sizeof(GrDdiCallbacks)));
    EXPECT_EQ(0u, Buffer().Add({8, 5}).Run(id));
    HandleClose(front);
    MSG quit;  // the last device window's going ends the game's loop
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// The slots in their order: 44 pointers.
TEST(GrDdi, TheCallbackTable) {
    EXPECT_EQ(44 * sizeof(void*), sizeof(GrDdiCallbacks));
    EXPECT_EQ(1 * sizeof(void*), offsetof(GrDdiCallbacks, resourcesLost));
    EXPECT_EQ(2 * sizeof(void*), offsetof(GrDdiCallbacks, getConstants));
    EXPECT_EQ(9 * sizeof(void*), offsetof(GrDdiCallbacks, reportReset));
    EXPECT_EQ(18 * sizeof(void*), offsetof(GrDdiCallbacks, markResident));
    EXPECT_EQ(20 * sizeof(void*), offsetof(GrDdiCallbacks, perfAdd));
    EXPECT_EQ(22 * sizeof(void*), offsetof(GrDdiCallbacks, perfGraphSetToggles));
    const GrDdiCallbacks* table = GrDdiGetCallbacks();
    EXPECT_EQ(&GrPerfAdd, table->perfAdd);
    EXPECT_EQ(&GrDdiPerfGraphGetInfo, table->perfGraphGetInfo);
    EXPECT_EQ(&GrDdiPerfGraphSetToggles, table->perfGraphSetToggles);
    EXPECT_EQ(&GrIdMarkResident, table->markResident);
    EXPECT_EQ(&GrDdiGetConstants, table->getConstants);
    EXPECT_EQ(&GrDdiGetSetting, table->getSetting);
    EXPECT_EQ(&GrDdiGetMode, table->getMode);
    EXPECT_EQ(&GrDdiGetParentWindow, table->getParentWindow);
    EXPECT_EQ(&GrDdiGetTitle, table->getTitle);
    EXPECT_EQ(&GrDdiSetSetting, table->setSetting);
    EXPECT_EQ(&GrDdiSetMode, table->setMode);
    ASSERT_NE(nullptr, table->resourcesLost);
    table->resourcesLost(1);  // does nothing
}

void DrawOutsideABatch(uint32_t type) { Buffer().Add({48, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Run(); }

void CallFromASecondThread() {
    Buffer().Add({12, 17, 0}).Run(1);
    std::thread([] { Buffer().Add({12, 17, 0}).Run(1); }).join();
}

TEST(GrDx9DeathTest, Misuse) {
    for (uint32_t type : {22u, 23u, 24u}) {
        SCOPED_TRACE(type);
        EXPECT_EXIT(DrawOutsideABatch(type), testing::ExitedWithCode(1),
                    "Encountered draw command outside of draw batch");
    }
    EXPECT_EXIT(DrawOutsideABatch(22), testing::ExitedWithCode(1), "Dx9Ddi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(Buffer().Add({16, 28, 5, 1}).Run(), testing::ExitedWithCode(1), "Dx9Ddi\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CallFromASecondThread(), testing::ExitedWithCode(1), "Dx9Ddi\\.cpp\\(\\d+\\)");
}

}  // namespace
