#pragma once
#include "ChCli.h"
#include "CharMsg.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "EvtBareContext.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrTime.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "LiveObjectCheck.h"
#include "Log.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The item windows on a full property set (item, trade and character
// clients) with the frame framework on a 1280 x 960 screen. Items come as
// the server sends them; the character messages the windows send are
// caught by the character client's outlet, and the item and trade
// messages, which find no game connection here, by the log line that
// drops them. Every frame, model, material and texture a test makes is
// gone when it ends.

struct GmSent {
    uint32_t id;
    std::vector<uint32_t> words;  // character messages only: the fields as words
    bool operator==(const GmSent&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const GmSent& s) {
    out << "0x" << std::hex << s.id << std::dec << " {";
    for (uint32_t w : s.words)
        out << " " << w;
    return out << " }";
}

// A notification a test parent heard: the child, the code and the
// wparam's words.
struct GmHeard {
    int32_t child;
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const GmHeard&) const = default;
};

class GmItemsTest : public testing::Test {
protected:
    static constexpr uint32_t kInv = 1, kEquipBag = 100, kBag0 = 101, kBag1 = 102, kStorageBag = 107;
    static constexpr uint32_t kStringFile = 7103, kStrings = 131072;

    PropContext* props = nullptr;
    LiveObjectCheck live;
    static inline std::vector<GmSent> sent;

    static void Outlet(uint32_t id, uint32_t size, const void* fields) {
        std::vector<uint32_t> words(size / 4);
        if (size >= 4)
            memcpy(words.data(), fields, words.size() * 4);
        sent.push_back({id, words});
    }
    // "...: no game connection, message 0x78 dropped"
    static void Dropped(int, const wchar_t* text) {
        const std::wstring t = text;
        const size_t at = t.find(L"no game connection, message 0x");
        if (at == std::wstring::npos)
            return;
        sent.push_back({uint32_t(std::wcstoul(t.c_str() + at + 30, nullptr, 16)), {}});
    }

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        StringFileWriter writer;
        // Every text id the windows use lies in the one file, each string
        // empty: the tests compare encoded texts, never what they read.
        for (uint32_t i = 0; i < kStrings; ++i)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        sent.clear();
        ChCliAttach(Outlet);
        LogAddSink(Dropped);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void TearDown() override {
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        LogRemoveSink(Dropped);
        ChCliDetach();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        ItCliResetDownload();
        sent.clear();
    }

    static std::vector<GmSent> TakeSent() {
        std::vector<GmSent> out;
        out.swap(sent);
        return out;
    }
    static std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const GmSent& s : TakeSent())
            ids.push_back(s.id);
        return ids;
    }

    // An item as the server sends it: its looks, then its names and quantity.
    static void PutItem(uint32_t id, uint32_t quantity = 1, uint32_t type = 1, uint32_t flags = 0) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, type, 0, 0, 0, 0, flags, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(5));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    static void AddBag(uint32_t inv, uint32_t kind, uint32_t position, uint32_t bagId, uint32_t slots) {
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {inv, kind, position, bagId, slots, 0}).Data(), nullptr);
    }
    static void Place(uint32_t inv, uint32_t item, uint32_t bagId, uint32_t slot) {
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {inv, item, bagId, slot}).Data(), nullptr);
    }
    // A container item installed as the bag at the position.
    static void InstallBag(uint32_t inv, uint32_t item, uint32_t position, uint32_t bagId, uint32_t slots = 10) {
        ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {inv, position, bagId, slots, item}).Data(), nullptr);
    }
    static void GoldCarried(uint32_t inv, uint32_t amount) {
        ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {inv, amount}).Data(), nullptr);
    }
    static void GoldStored(uint32_t inv, uint32_t amount) {
        ItCliOnMsg144(ItemMsgRecord(ItemMsgFormat::kRecv144, {inv, amount}).Data(), nullptr);
    }
    // The player's own inventory: equipment, two carried bags at positions
    // 0 and 1 and a storage page at 7.
    static void OwnInventory() {
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        AddBag(kInv, 1, 0, kBag0, 10);
        AddBag(kInv, 1, 1, kBag1, 10);
        AddBag(kInv, 4, 7, kStorageBag, 10);
    }
    // A complete item lying in a slot of the player's inventory.
    static void Carried(uint32_t id, uint32_t quantity, uint32_t bagId, uint32_t slot, uint32_t type = 1,
                        uint32_t flags = 0) {
        PutItem(id, quantity, type, flags);
        Place(kInv, id, bagId, slot);
    }
    // A child's notification as the child sends it.
    static void Click(HFrame button) { FrNotifyParent(button, kCtlBtnNotifyClicked.code, 0, 0); }

    // A parent that keeps what its children tell it: the child id, the
    // notification and its wparam (or the first two words it points at,
    // for the codes a test names).
    using Heard = GmHeard;
    static inline std::vector<Heard> heard;
    static inline uint32_t recordWords = 0;  // words read behind the wparam; 0: the wparam itself
    static uintptr_t ParentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (m->code == kFrCodeChildNotify.code && n->code >= 6) {
            Heard h = {n->childId, n->code, {}};
            if (recordWords && n->wparam) {
                const auto* words = reinterpret_cast<const uint32_t*>(n->wparam);
                h.words.assign(words, words + recordWords);
            } else {
                h.words.push_back(uint32_t(n->wparam));
            }
            heard.push_back(h);
        }
        return FrDefProc(m, w, l);
    }
    HFrame MakeParent() {
        heard.clear();
        recordWords = 0;
        HFrame parent = FrCreate(0, 0x20, 1, ParentProc, 0, nullptr);
        FrSetRect(parent, {100, 100}, {600, 500});
        return parent;
    }
    static std::vector<Heard> TakeHeard() {
        std::vector<Heard> out;
        out.swap(heard);
        return out;
    }
    // What a label shows, as the encoded words it was given.
    static Words LabelWords(HFrame label) {
        Array<wchar_t> text;
        FrSend(label, kCtlTextGetSource, {}, &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    static std::wstring EditText(HFrame edit) {
        wchar_t text[32] = {};
        CtlEditGetText(edit, text, 32);
        return text;
    }
    static void Type(HFrame edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrNotifyParent(edit, kCtlEditNotifyChanged.code, 0, 0);
    }
};

inline std::ostream& operator<<(std::ostream& out, const GmHeard& h) {
    out << "child " << h.child << " code " << h.code << " {";
    for (uint32_t w : h.words)
        out << " " << w;
    return out << " }";
}
