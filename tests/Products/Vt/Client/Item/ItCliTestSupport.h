/*
 * Gives each item-client test a fresh property set and records what the client does. SetUp swaps
 * the download system's request, call-when-idle and cancel hooks for recorders, and registers Hear
 * for every event code in kCodes. The helpers build server records and pass them straight to the
 * matching ItCliOnMsg handler, then read items, inventories, bags and contents back from the
 * current context. Tests drain the events with Take. The recorded state is static because the
 * hooks and Hear are plain functions that can only reach static members.
 */
#pragma once
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "LogLines.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <vector>

// The item client in a property set of the test's own, with every UI event
// it broadcasts and every call it makes to the download system recorded.

struct ItCliHeard {
    // The event code and the payload words that were copied for it; the defaulted == lets tests
    // compare whole vectors of these.
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const ItCliHeard&) const = default;
};

// Gives readable gtest failure output: the code in hex and the words in decimal, so code 0x10 with
// words 1 and 2 prints "0x10 { 1 2 }".
inline std::ostream& operator<<(std::ostream& out, const ItCliHeard& h) {
    out << std::hex << "0x" << h.code << " {" << std::dec;
    for (uint32_t w : h.words)
        out << " " << w;
    return out << " }";
}

struct ItCliDownloadCall {
    // For kRequest, value holds the flags; for kCallWhenIdle it holds the list; for kCancel it is
    // 0.
    enum Kind { kRequest, kCallWhenIdle, kCancel } kind;
    std::vector<uint32_t> ids;  // requests
    uint32_t value;             // request flags, or the callback's list
    bool operator==(const ItCliDownloadCall&) const = default;
};

class ItCliTest : public FreshPropsTest {
protected:
    static inline std::vector<ItCliHeard> heard;
    static inline std::vector<ItCliDownloadCall> download;
    // Holds the callback whose run was deferred because idleNow was false, so a test can run it
    // later.
    static inline void (*idleCallback)() = nullptr;
    // Whether the download system runs a callback at once (nothing pending).
    static inline bool idleNow = false;

    // Only these codes are registered in SetUp and unregistered in TearDown; an event missing from
    // this list is never heard.
    static constexpr uint32_t kCodes[] = {
        kItCliEventBagAdded.code,       kItCliEventBagCompacted.code,    kItCliEventBagsSwapped.code,   kItCliEventBagRemoved.code,
        kItCliEventBagResized.code,     kItCliEventActiveWeaponSet.code, kItCliEventWeaponSet.code,     kItCliEventGoldCarried.code,
        kItCliEventGoldStored.code,     kItCliEventItemPlaced.code,      kItCliEventEquipped.code,      kItCliEventWeaponSetMask.code,
        kItCliEventItemRemoved.code,    kItCliEventUnequipped.code,      kItCliEventEquipmentRecord.code,
        kItCliEventItemChanged.code,    kItCliEventFileReady.code,
    };
    // Gives the number of words each event's wparam points at. Codes that are not named, such as
    // ItemPlaced, Equipped and ItemRemoved, read 4 words.
    static uint32_t WordsOf(uint32_t code) {
        switch (code) {
        case kItCliEventItemChanged.code:
        case kItCliEventFileReady.code:
        case kItCliEventEquipmentRecord.code:
            return 1;
        case kItCliEventBagCompacted.code:
        case kItCliEventBagRemoved.code:
        case kItCliEventActiveWeaponSet.code:
        case kItCliEventWeaponSet.code:
        case kItCliEventGoldCarried.code:
        case kItCliEventGoldStored.code:
            return 2;
        case kItCliEventBagAdded.code:
        case kItCliEventBagsSwapped.code:
        case kItCliEventBagResized.code:
        case kItCliEventWeaponSetMask.code:
        case kItCliEventUnequipped.code:
            return 3;
        default:
            return 4;
        }
    }
    // Treats wparam as a pointer to the payload and copies the words during the call, so the
    // record does not depend on that buffer afterwards; lparam must be 0.
    static void Hear(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
        EXPECT_EQ(0u, lparam);
        const auto* words = reinterpret_cast<const uint32_t*>(wparam);
        heard.push_back({code, std::vector<uint32_t>(words, words + WordsOf(code))});
    }

    void SetUp() override {
        FreshPropsTest::SetUp();
        heard.clear();
        download.clear();
        idleCallback = nullptr;
        idleNow = false;
        // The hooks stay installed until ItCliResetDownload runs in TearDown.
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
            download.push_back({ItCliDownloadCall::kRequest, std::vector<uint32_t>(ids, ids + count), flags});
        };
        d.callWhenIdle = [](void (*callback)(), uint32_t list) {
            download.push_back({ItCliDownloadCall::kCallWhenIdle, {}, list});
            // When idleNow is true, the callback runs inside the call, as it would with nothing
            // pending; otherwise it is kept.
            if (idleNow)
                callback();
            else
                idleCallback = callback;
        };
        d.cancel = [](void (*callback)()) {
            download.push_back({ItCliDownloadCall::kCancel, {}, 0});
            // Cancelling a different callback leaves the stored one in place.
            if (callback == idleCallback)
                idleCallback = nullptr;
        };
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Hear, code);
    }
    void TearDown() override {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Hear, code);
        FreshPropsTest::TearDown();  // the context goes with the set
        ItCliResetDownload();
        heard.clear();
        download.clear();
        idleCallback = nullptr;
    }

    // Swaps the list out, so each call returns only the events heard since the previous call and
    // leaves the list empty.
    static std::vector<ItCliHeard> Take() {
        std::vector<ItCliHeard> out;
        out.swap(heard);
        return out;
    }
    static ItCliContext* Context() { return ItCliGetContext(); }
    static CItem* Item(uint32_t id) { return ItCliItemFind(Context(), id); }
    static CInventory* Inventory(uint32_t id) { return ItCliInvFind(Context(), id); }
    static CBag* Bag(uint32_t id) { return ItCliBagFind(Context(), id); }

    // Messages as the server sends them.
    static void General(uint32_t id, uint32_t model = 100, uint32_t type = 1, uint32_t flags = 0,
                        uint32_t value = 0, uint32_t valueArg = 0, uint32_t msg = 0x162) {
        // Both handlers take the same fields, in the order id, model, type, 0, 0, value, valueArg,
        // flags, 0; note that flags is passed earlier as a parameter than it sits in the record.
        if (msg == 0x162)
            ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, model, type, 0, 0, value, valueArg, flags, 0}).Data(),
                          nullptr);
        else
            ItCliOnMsg163(ItemMsgRecord(ItemMsgFormat::kRecv163, {id, model, type, 0, 0, value, valueArg, flags, 0}).Data(),
                          nullptr);
    }
    static void Names(uint32_t id, uint32_t quantity = 1, std::vector<uint32_t> words = {}, uint32_t kind = 0,
                      uint32_t nameId = 5000) {
        // Text field 4 carries the encoded string nameId, and group 5 carries the modifier words.
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, kind, quantity});
        r.Text(4, TextEncodeString(nameId)).Group(5, 1, words);
        ItCliOnMsg164(r.Data(), nullptr);
    }
    // A complete item of a type with flags.
    static void MakeItem(uint32_t id, uint32_t type = 1, uint32_t flags = 0) {
        // Default model 100, quantity 1, kind 0, and no modifier words.
        General(id, 100, type, flags);
        Names(id);
    }
    static void MakeInventory(uint32_t id, uint32_t notOwn = 0) {
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {id, notOwn}).Data(), nullptr);
    }
    static void AddBag(uint32_t inv, uint32_t kind, uint32_t position, uint32_t bagId, uint32_t slots,
                       uint32_t item = 0) {
        // A nonzero item names the item that provides the bag; the default 0 means no item
        // provides it.
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {inv, kind, position, bagId, slots, item}).Data(),
                      nullptr);
    }
    static void Place(uint32_t inv, uint32_t item, uint32_t bagId, uint32_t slot) {
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {inv, item, bagId, slot}).Data(), nullptr);
    }
    // Uses the same fields as Place, but goes through the 0x14E handler instead of 0x141.
    static void Move(uint32_t inv, uint32_t item, uint32_t bagId, uint32_t slot) {
        ItCliOnMsg14E(ItemMsgRecord(ItemMsgFormat::kRecv14E, {inv, item, bagId, slot}).Data(), nullptr);
    }
    static void WeaponSet(uint32_t inv, uint32_t set, uint32_t lead, uint32_t offHand) {
        ItCliOnMsg14A(ItemMsgRecord(ItemMsgFormat::kRecv14A, {inv, set, lead, offHand}).Data(), nullptr);
    }
    static std::pair<uint32_t, uint32_t> WeaponSetOf(uint32_t inv, uint32_t set) {
        // Both start at ~0u, so a value the call leaves unwritten stands apart from a real 0.
        uint32_t lead = ~0u, off = ~0u;
        ItCliInvGetWeaponSet(Inventory(inv), set, &lead, &off);
        return {lead, off};
    }
    static std::vector<uint32_t> Contents(uint32_t bagId) {
        Array<uint32_t> ids;
        ItCliInvCopyBagItems(Bag(bagId), &ids);
        return std::vector<uint32_t>(ids.begin(), ids.end());
    }
};
