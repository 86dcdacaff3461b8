/*
 * Tests the client context held in the thread's slot: its starting values and character list,
 * creating and destroying a bare context, and ChCliContextReset. The reset is expected to empty
 * the tables the server fills and fade out the context's sounds while keeping what describes the
 * character across maps. CountingHeap replaces the Mem heap while it lives so the bare context's
 * allocations can be counted.
 */
#include "ChCliViewTestSupport.h"
#include "Mem.h"
#include "SndApi.h"
#include "SndTest.h"
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <thread>

namespace {

// Counts the heap's allocations and the frees of real blocks made on the
// test's own thread while it is in place.
struct CountingHeap {
    // Calls count only on the owner thread, so work on other threads during the test leaves the
    // counts alone.
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline std::thread::id owner;
    static void* Alloc(size_t size) {
        allocs += std::this_thread::get_id() == owner;
        return malloc(size);
    }
    static void* Resize(void* block, size_t size) { return realloc(block, size); }
    static void* Expand(void*, size_t) { return nullptr; }
    static size_t Size(const void* block) { return _msize(const_cast<void*>(block)); }
    static void Free(void* block) {
        frees += block && std::this_thread::get_id() == owner;
        free(block);
    }
    static constexpr MemHeap kHeap = {Alloc, Resize, Expand, Size, Free, nullptr};
    // Counts reset and the owner is set before the heap goes in, so counting starts from zero at
    // install; the destructor passes nullptr to take it out again.
    CountingHeap() {
        allocs = frees = 0;
        owner = std::this_thread::get_id();
        MemSetHeap(&kHeap);
    }
    ~CountingHeap() { MemSetHeap(nullptr); }
};

// The new record heads the characters list. Removing agent 12 takes effect only after
// AgNotifyFlush, which leaves the list empty.
TEST_F(ChCliTest, SlotHoldsAContextThatTypesCharacters) {
    ChCliContext* c = Context();
    ASSERT_NE(nullptr, c);
    for (float f : {c->focus[0], c->focus[1], c->mapView[0], c->mapView[1]})
        EXPECT_EQ(INFINITY, f);
    for (const ChCli::CStat& s : c->stats)
        EXPECT_TRUE(s.value == 0 && s.shown == 0);
    // Agent type 1 makes a character record keyed by the data word.
    MakeCharacter(12, kChCliRefPlayer + 4);
    CharBase* record = Character(12);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(12u, record->agent);
    EXPECT_EQ(kChCliRefPlayer + 4, record->key);
    EXPECT_EQ(record, c->characters);
    // Its removal frees it and takes it off the context's list.
    AgRemoveAgent(12);
    AgNotifyFlush();
    EXPECT_EQ(nullptr, c->characters);
}

// ChCliContextDestroy accepts null. Between create and destroy exactly one block is allocated and
// one freed, so a context never filled holds no allocation of its own; the prop context sits in
// the thread slots only while this runs.
TEST(ChCliContext, NullAndNeverFilledContexts) {
    ChCliContextDestroy(nullptr);
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    {
        CountingHeap heap;
        ChCliContext* context = ChCliContextCreate();
        EXPECT_EQ(1, CountingHeap::allocs);
        ChCliContextDestroy(context);
        EXPECT_EQ(1, CountingHeap::frees);  // the context itself, nothing inside it
        EXPECT_EQ(1, CountingHeap::allocs);
    }
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

TEST_F(ChCliTest, ResetEmptiesTheMapAndKeepsTheCharacter) {
    MuteSound sound;
    ChCliContext* c = Context();
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    // Each table the server fills gets an entry and each context value a nonzero setting, so the
    // checks after the reset show what it cleared and what it kept.
    ASSERT_TRUE(ChCliRecvAccountCreate(L"Account", values));
    ASSERT_TRUE(ChCliRecvPlayer(2, 30, 0, 1, 0, 0, L"Player"));
    const uint32_t npc[5] = {};
    ASSERT_TRUE(ChCliRecvNpc(3, npc, 0, 0, L"Npc"));
    ASSERT_TRUE(ChCliRecvAgentName(30, L"Agent"));
    ASSERT_TRUE(ChCliRecvMinionAdd(31, 1, kChCliRefNpc + 3));
    ASSERT_TRUE(ChCliRecvMinionAvailable(31));
    ASSERT_TRUE(ChCliAttribCreate(30, 4, 9));
    ChCliProfSet(30, 1, 2, 0);
    ChCli::CQuest* quest = c->quests.Grow(1);
    *quest = {};
    quest->id = 44;
    ChCliStrSet(&quest->name, L"Quest");
    c->activeQuest = 44;
    c->ownPlayerNumber = 2;
    c->stats[14] = {7, 7};
    c->focus[0] = c->mapView[1] = 5;
    c->faction[3] = 9;
    c->pendingEffect[3] = 4;
    ChCliStrSet(&c->guildText, L"Guild");
    // What describes the character across maps.
    c->questBits.Add(0x80);
    c->explored.Add(0xF0);
    c->exploredWidth = 16;
    c->exploredHeight = 8;
    for (Array<uint32_t>& bits : c->mapBits)
        bits.Add(0x3);
    c->scoreTable.Add({1, 2, 3});
    ChCli::CNote* note = ChCliNoteAt(c, 2, "test");
    ChCliStrSet(&note->text, L"Note");
    c->effectBits.Add(0x10);
    const float listener[3] = {0, 0, 0}, front[3] = {1, 0, 0};
    SndSetListener(listener, front);
    for (const wchar_t* name : {L"Steps.mp3", L"Bell.mp3"}) {
        const float at[3] = {10, 20, 0};
        SndTestSetFormat(name, 1, 22050, 44100);
        // Both looping sounds are played with 500 as the last argument, the length the reset's
        // fades are later checked against.
        HSound s = SndPlay3D(name, kSndFlagLoop | kSndCatEffect, at, 500);
        ASSERT_TRUE(s);
        c->sounds.Add(s);
    }
    SndUpdate();  // the voices start
    for (HSound s : c->sounds)
        ASSERT_TRUE(SndIsActive(s));
    const uint32_t fadesBefore = SndTestFadeCount();

    ChCliContextReset();

    EXPECT_EQ(nullptr, ChCliGetAccountRecord());
    EXPECT_EQ(0u, c->players.count);
    EXPECT_EQ(0u, c->npcs.count);
    EXPECT_EQ(0u, c->agents.count);
    EXPECT_EQ(0u, c->minions.count);
    EXPECT_EQ(0u, c->availableMinions.count);
    EXPECT_EQ(0u, c->quests.count);
    EXPECT_EQ(0u, c->activeQuest);
    EXPECT_EQ(0u, c->ownPlayerNumber);
    EXPECT_EQ(nullptr, c->guildText);
    for (const ChCli::CStat& s : c->stats)
        EXPECT_TRUE(s.value == 0 && s.shown == 0);
    EXPECT_EQ(0u, c->faction[3]);
    EXPECT_EQ(0u, c->pendingEffect[3]);
    EXPECT_EQ(nullptr, ChCliAttribGetRow(30, 0));
    EXPECT_EQ(11u, ChCliProfGetPrimary(30));
    for (float f : {c->focus[0], c->focus[1], c->mapView[0], c->mapView[1]})
        EXPECT_EQ(INFINITY, f);
    EXPECT_EQ(0u, c->sounds.count);
    // The reset fades each of the two sounds once, over 500 ms, and empties the sounds list.
    ASSERT_EQ(fadesBefore + 2, SndTestFadeCount());
    for (uint32_t i = fadesBefore; i < fadesBefore + 2; ++i) {
        int32_t from = 0;
        uint32_t ms = 0;
        SndTestFadeAt(i, &from, &ms);
        EXPECT_EQ(500u, ms);
    }

    ASSERT_EQ(1u, c->questBits.count);
    EXPECT_EQ(0x80u, c->questBits[0]);
    ASSERT_EQ(1u, c->explored.count);
    EXPECT_EQ(16u, c->exploredWidth);
    EXPECT_EQ(8u, c->exploredHeight);
    for (const Array<uint32_t>& bits : c->mapBits)
        EXPECT_EQ(1u, bits.count);
    EXPECT_EQ(1u, c->scoreTable.count);
    // ChCliNoteAt at index 2 grew the notes to three, and the reset keeps all of them.
    ASSERT_EQ(3u, c->notes.count);
    EXPECT_STREQ(L"Note", c->notes[2].text);
    EXPECT_EQ(1u, c->effectBits.count);

    // The tables fill again from the server's messages.
    EXPECT_TRUE(ChCliRecvAccountCreate(L"Again", values));
}

}  // namespace
