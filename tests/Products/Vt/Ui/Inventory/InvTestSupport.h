#pragma once
#include "UiAllStrings.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrBroadcast.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "GmCtlItemImage.h"
#include "GmPosseRoster.h"
#include "InvLocal.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "ItemMsgRecord.h"
#include "LogLines.h"
#include "TextApi.h"
#include "TrdCli.h"
#include "UiIcon.h"
#include <cstring>
#include <vector>

// The inventory windows on the control fixture with every product string,
// an empty scratch archive as the default (the slots' pictures and cursors
// load from it and find nothing), an item client and a trade client of the
// test's own, the item messages
// the windows send and the sounds they play written down, and the move,
// equip and use requests they broadcast heard.
namespace InvTest {

constexpr uint32_t kInv = 900;  // the player's inventory

inline const GmPosseServices kNoPosse = {
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0u; },
};
// Bag kinds; the auxiliary and material kinds have fixed places (6 and 5).
constexpr uint32_t kKindCarried = 1, kKindEquipment = 2, kKindAuxiliary = 3, kKindStorage = 4, kKindMaterial = 5;

struct Heard {
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const Heard&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Heard& h) {
    out << std::hex << "0x" << h.code << std::dec << " {";
    for (uint32_t w : h.words)
        out << " " << w;
    return out << " }";
}

class InvFixture : public UiTest::UiAllTexts {
protected:
    static inline std::vector<std::vector<uint32_t>> s_sent;  // each record as words, the id first
    static inline std::vector<uint32_t> s_sounds;
    static inline std::vector<Heard> s_heard;
    static inline uint32_t s_accessBits = 0, s_boughtPages = 0;

    static constexpr uint32_t kHeardCodes[] = {0x1000019E, 0x1000019D, 0x10000190, 0x100001A1, 0x10000100};
    static uint32_t WordsOf(uint32_t code) { return code == 0x1000019E || code == 0x100001A1 ? 4 : 2; }
    static void Hear(uint32_t code, uintptr_t w, uintptr_t) {
        const auto* words = reinterpret_cast<const uint32_t*>(w);
        s_heard.push_back({code, std::vector<uint32_t>(words, words + WordsOf(code))});
    }

    HArchive archive = nullptr;
    std::wstring archivePath;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        archivePath = std::wstring(temp) + L"InvTest" + std::to_wstring(GetCurrentProcessId()) + L".dat";
        DeleteFileW(archivePath.c_str());
        archive = FileArchiveOpen(archivePath.c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        UiAllTexts::SetUp();
        s_sent.clear();
        s_sounds.clear();
        s_heard.clear();
        s_accessBits = s_boughtPages = 0;
        PropSet(kPropSlotItem, ItCliContextCreate());
        PropSet(kPropSlotTrade, TrdCliContextCreate());
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        ItCliGetSend() = [](const char*, uint32_t size, const void* record) {
            std::vector<uint32_t> words(size / 4);
            std::memcpy(words.data(), record, words.size() * 4);
            s_sent.push_back(words);
        };
        // The window's posse roster meets no player and no party here.
        GmPosseSetServices(&kNoPosse);
        InvServices& s = InvGetServices();
        s.playSound = [](uint32_t id) { s_sounds.push_back(id); };
        s.accessBits = [] { return s_accessBits; };
        s.extraPages = [] { return s_boughtPages; };
        for (uint32_t code : kHeardCodes)
            FrRegisterBroadcast(Hear, code);
        MakeInventory();
    }
    void TearDown() override {
        if (FrIsDragging())
            FrDragCancel();
        FrDestroyChildren(parent);
        for (uint32_t code : kHeardCodes)
            FrUnregisterBroadcast(Hear, code);
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        TrdCliContextDestroy(static_cast<TrdCliSess*>(PropGet(kPropSlotTrade)));
        PropSet(kPropSlotTrade, nullptr);
        ItCliResetSend();
        ItCliResetDownload();
        InvResetServices();
        GmPosseSetServices(nullptr);
        UiAllTexts::TearDown();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW(archivePath.c_str());
    }

    // The pictures and item icons the frames asked for stay cached: they
    // go before the objects are counted.
    void StopFramework() override {
        UiAllTexts::StopFramework();
        FrFlushTextureCache();
        UiIconCacheClear(UiIconItemCache());
    }

    // The item client as the server fills it.
    static void MakeInventory() {
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
    }
    static void AddBag(uint32_t kind, uint32_t position, uint32_t bagId, uint32_t slots, uint32_t bagItem = 0) {
        ItCliOnMsg142(
            ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, kind, position, bagId, slots, bagItem}).Data(), nullptr);
    }
    // A complete item: its looks, then its names with the quantity and
    // modifier words.
    static void Item(uint32_t id, uint32_t type, uint32_t flags = 0, uint32_t quantity = 1,
                     std::vector<uint32_t> modifiers = {}, uint32_t value = 0) {
        ItCliOnMsg162(
            ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, type, 0, 0, value, 0, flags, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(5000)).Group(5, 1, modifiers);
        ItCliOnMsg164(r.Data(), nullptr);
    }
    static uint32_t Modifier(uint32_t id, uint32_t argument) { return id << 20 | argument << 8; }
    static void Place(uint32_t item, uint32_t bagId, uint32_t slot) {
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, item, bagId, slot}).Data(), nullptr);
    }
    static void Gold(uint32_t carried, uint32_t stored) {
        ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {kInv, carried}).Data(), nullptr);
        ItCliOnMsg144(ItemMsgRecord(ItemMsgFormat::kRecv144, {kInv, stored}).Data(), nullptr);
    }

    // A frame at a rect of the parent, laid out.
    HFrame Put(FrProc proc, uintptr_t param, FrRect r, int32_t id, uint32_t style = 0) {
        HFrame f = FrCreate(parent, style, id, proc, param, nullptr);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        FrLayoutAll();
        return f;
    }
    // The screen point of a point of the parent's client rect.
    Vec2 OnScreen(Vec2 p) const {
        Vec2 out;
        FrScreenToFrame(&out, parent, p, 0);
        return out;
    }
    static uint32_t ItemShown(HFrame slot) {
        uint32_t item = ~0u;
        FrSendMessage(slot, kItemImageGetItem.code, 0, uintptr_t(&item));  // the item image answers
        return item;
    }
    // One time step and draw: the frame timers advance.
    static void Draw(uint32_t ms) {
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    std::vector<uint32_t> NotesOf(HFrame from) const {
        std::vector<uint32_t> codes;
        for (const CtlTest::Note& n : notes)
            if (n.frame == from && n.code >= 6)
                codes.push_back(n.code);
        return codes;
    }
};

}  // namespace InvTest
