/*
 * Gives the quest log tests a fixture on UiAllTexts that adds the quest log strings and twelve
 * named maps, makes a character client and a mission client standing on map 7, and records every
 * message the character client sends as a text line in a static vector. Tests feed quests with
 * Quest, create the window with Open, and drive it with Pick. They read the result through Shown,
 * Shows and Pane, and read outgoing messages through TakeSent. Every helper that reads the list
 * settles the layout first. TearDown destroys the window only if it is still valid, then detaches
 * the outlet before destroying the clients.
 */
#pragma once
#include "Quest.h"
#include "QuestLocal.h"
#include "UiAllStrings.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "MsCliLocal.h"
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Lets test assertions print a QuestKey as "{kind, id}".
inline std::ostream& operator<<(std::ostream& out, const QuestKey& k) {
    return out << "{" << k.kind << ", " << k.id << "}";
}

// The quest log on the control fixture with a character client and a map
// client of its own: quests, details and objectives come in through the
// character client's receive routines as the server sends them, and the
// messages the windows send are caught at the client's outlet.
class QuestFixture : public UiTest::UiAllTexts {
protected:
    // Map i is named by text id 900 + i as "Map i", so the party's map 7 reads "Map 7".
    static constexpr uint32_t kMapNames = 900, kMaps = 12, kHere = 7;
    ChCliContext* character = nullptr;
    MsCli::CContext* mission = nullptr;
    std::vector<ConstMission::CMap> maps = std::vector<ConstMission::CMap>(kMaps);
    std::optional<ConstTableSwap<ConstMission::CMap>> mapSwap;
    HFrame window = 0;
    // Static because Outlet is a plain function handed to ChCliAttach, with no fixture instance to
    // reach.
    static inline std::vector<std::string> sent;

    // Writes the id and then each whole 32-bit word; a partial tail adds only its first byte after
    // "+". For id 22 and a 9-byte body of 11, 1 and 5, the line is "22 11 1 +5".
    static void Outlet(uint32_t id, uint32_t size, const void* fields) {
        std::string line = std::to_string(id);
        const auto* bytes = static_cast<const uint8_t*>(fields);
        for (uint32_t at = 0; at + 4 <= size; at += 4) {
            uint32_t word;
            // Copying each word out means the field bytes need no particular alignment.
            memcpy(&word, bytes + at, 4);
            line += " " + std::to_string(word);
        }
        if (size % 4)
            line += " +" + std::to_string(bytes[size - size % 4]);
        sent.push_back(line);
    }

    void SetUp() override {
        // std::map::insert keeps any entry already under the same id, whereas the map names below
        // are assigned and overwrite.
        texts.insert({{8, L"%str1%"},
                      {1117, L"Abandon"},
                      {1118, L"Abandon it?"},
                      {1120, L"Quests"},
                      {1121, L"(%str1%)"},
                      {1122, L"Mission"},
                      {1123, L"Here: %str1%"},
                      {1124, L"Fixed"},
                      {1125, L"G: %str1%"},
                      {1126, L"At %str1%"},
                      {1127, L"At %str1% in %str2%"},
                      {1128, L"Details"},
                      {71288, L"O: %str1%"}});
        for (uint32_t i = 0; i < kMaps; ++i)
            texts[kMapNames + i] = L"Map " + std::to_wstring(i);
        // Runs after the texts are filled in, so they are in place for the base setup.
        UiAllTexts::SetUp();
        for (uint32_t i = 0; i < kMaps; ++i)
            maps[i].nameId = kMapNames + i;
        // Kept in an optional so TearDown can end the swap before the base teardown.
        mapSwap.emplace(ConstMissionTable(), maps);
        character = ChCliContextCreate();
        PropSet(kPropSlotCharacter, character);
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        mission->mapId = kHere;
        mission->missionMap = 0;
        sent.clear();
        // The record is cleared before attaching, so only messages sent from here on are seen.
        ChCliAttach(Outlet);
    }
    void TearDown() override {
        // A test may already have closed the window, so it is checked for validity first.
        if (window && FrIsValid(window))
            FrDestroy(window);
        ChCliDetach();
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        PropSet(kPropSlotCharacter, nullptr);
        ChCliContextDestroy(character);
        mapSwap.reset();
        sent.clear();
        UiAllTexts::TearDown();
    }

    // A server text: the literal as an encoded string.
    static const wchar_t* Server(const wchar_t* text) {
        return reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, text, 0));
    }
    // A quest without a map position, as the quest info message brings it.
    static void Quest(uint32_t id, const wchar_t* group, const wchar_t* name, uint32_t flags = 0) {
        // Failing here returns only from Quest, so the calling test continues.
        ASSERT_TRUE(ChCliRecvQuestInfo(id, flags, Server(group), Server(name), L"", 0));
    }
    static std::vector<std::string> TakeSent() {
        std::vector<std::string> out;
        // Swapping leaves the record empty, so each call returns only the messages since the last
        // one.
        out.swap(sent);
        return out;
    }

    void Open() {
        window = FrCreate(parent, 0x20, 16, QuestLogProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {400, 600});
        // Settled once so the list is laid out before the first read.
        Settle();
    }
    void Close() {
        FrDestroy(window);
        window = 0;
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }

    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    HFrame Groups() const { return FrGetChild(CtlViewGetContent(Child(kQuestLogChildList)), 0); }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    static std::wstring Title(HFrame group) {
        Array<wchar_t> text;
        FrSend(group, kQuestGroupGetTitle, {}, &text);
        // An empty array gives an empty string rather than reading its data.
        return text.Count() ? text.Data() : L"";
    }
    static std::wstring Name(HFrame entry) {
        Array<wchar_t> text;
        FrSend(entry, kQuestEntryGetName, {}, &text);
        return text.Count() ? text.Data() : L"";
    }
    static HFrame Entries(HFrame group) { return FrGetChild(group, kQuestGroupChildEntries); }
    // The list as "title: name, name*" per group in order, * marking the
    // selected entry and (closed) a closed group.
    std::vector<std::wstring> Shown() const {
        // Settles first, so an entry just added or removed is already laid out.
        Settle();
        std::vector<std::wstring> out;
        for (HFrame group : Items(Groups())) {
            HFrame entries = Entries(group);
            std::wstring line = Title(group) + L":";
            if (!FrIsShown(entries))
                line += L" (closed)";
            int32_t selected = 0;
            // Entries are starred only when the list reports a selection, so an id of 0 with no
            // selection stars nothing.
            const bool any = CtlFrameListGetSelection(entries, &selected) != 0;
            for (HFrame e : Items(entries))
                line += L" " + Name(e) + (any && FrGetChildId(e) == selected ? L"*" : L"");
            out.push_back(line);
        }
        return out;
    }
    HFrame FindEntry(const std::wstring& name) const {
        for (HFrame group : Items(Groups()))
            for (HFrame e : Items(Entries(group)))
                if (Name(e) == name)
                    return e;
        // Returns the first match across groups in list order, or 0.
        return 0;
    }
    // What a click on the row does.
    void Pick(const std::wstring& name) {
        HFrame entry = FindEntry(name);
        // The name is narrowed character by character just for the failure message.
        ASSERT_TRUE(entry) << std::string(name.begin(), name.end());
        FrNotify(entry, kCtlRowNotifyWantSelect);
    }
    QuestKey Shows() const {
        // Returned unchanged if the pane does not fill in the key.
        QuestKey key = {kQuestKindNone, ~0u};
        FrSend(Child(kQuestLogChildDetail), kQuestPaneGetKey, {}, &key);
        return key;
    }
    HFrame Pane() const { return CtlViewGetContent(Child(kQuestLogChildDetail)); }
};
