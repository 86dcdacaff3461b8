/*
 * Test support for the chat window. GmChatTest holds the global settings and recorders that the
 * functions in kServices read and write, and GmChatFixture builds the frame system, text cache and
 * services before each test and tears them down after. SetUp resets every recorder, so one test's
 * sends, writes and events never carry into the next. Tests set inputs such as s_numbers,
 * s_mapEntry and s_debug before calling Open. Record copies broadcasts of the codes in kEventCodes
 * into s_events, unpacking template-code and vote payloads.
 */
#pragma once
#include "FrCodes.h"
#include "GmChatLocal.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "CtlEdit.h"
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "EvtApi.h"
#include "Prop.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "LiveObjectCheck.h"
#include "PrApi.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <gtest/gtest.h>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

// The chat window's doubles: preferences in memory (a flag change comes
// back as the store's change event, as the real store broadcasts it), the
// map flags, a filter that censors "darn" and suppresses texts holding
// "hush", and recorders of what leaves the window.
namespace GmChatTest {

// One line handed to Send, with the target agent it carried.
struct Sent {
    std::wstring line;
    uint32_t target;
};
// A system text passed to Show, copied up to its terminator.
struct Shown {
    uint32_t channel;
    std::vector<uint16_t> text;
};
// Only template-code and vote events fill the strings and kind; every other code leaves them empty
// and 0.
struct Event {
    uint32_t code;
    std::wstring a, b;
    uint32_t kind;
};

// Lookups go through operator[], so an unset index reads 0 and is then stored.
inline std::map<uint32_t, uint32_t> s_flags, s_numbers;
// Each write is kept in order as an (index, value) pair.
inline std::vector<std::pair<uint32_t, uint32_t>> s_numberWrites, s_flagWrites;
inline uint32_t s_mapEntry, s_missionMap, s_debug, s_unrestricted, s_selected, s_dumps, s_selectedByName;
inline int32_t s_territory;
inline std::vector<Sent> s_sent;
inline std::vector<std::string> s_urls;
inline std::vector<Shown> s_shown;
inline std::vector<Event> s_events;
inline std::vector<uint32_t> s_keysDown;
inline uint64_t s_fileTime;

inline uint32_t MapEntry() { return s_mapEntry; }
inline uint32_t MissionMap() { return s_missionMap; }
inline uint32_t Debug() { return s_debug; }
inline uint32_t Unrestricted() { return s_unrestricted; }
inline int32_t Territory() { return s_territory; }
inline uint32_t GetFlag(uint32_t index) { return s_flags[index]; }
// The write is recorded and stored first, and only then broadcast. The change lives on this stack
// frame, so it is valid only during the FrBroadcast call.
inline void SetFlag(uint32_t index, uint32_t value) {
    s_flagWrites.push_back({index, value});
    s_flags[index] = value;
    PrChange change = {index, value};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
}
inline uint32_t GetNumber(uint32_t index) { return s_numbers[index]; }
// Unlike SetFlag, this sends no change event.
inline void SetNumber(uint32_t index, uint32_t value) {
    s_numberWrites.push_back({index, value});
    s_numbers[index] = value;
}
inline uint32_t FilterLevel() { return 1; }
// A text holding "hush" is emptied by putting the terminator at index 0. Otherwise each "darn" is
// overwritten in place, so "a darn darn" becomes "a ---- ----"; the search resumes at the dashes,
// which no longer match.
inline void Filter(wchar_t* text, uint32_t) {
    if (wcsstr(text, L"hush")) {
        text[0] = 0;
        return;
    }
    for (wchar_t* p = wcsstr(text, L"darn"); p; p = wcsstr(p, L"darn"))
        wmemset(p, L'-', 4);
}
inline uint32_t TemplateKind(const wchar_t* code) { return AcctCliTemplateCodeType(code); }
inline uint32_t Selected() { return s_selected; }
inline void Send(const wchar_t* line, uint32_t target) { s_sent.push_back({line, target}); }
inline void OpenUrl(const char* address) { s_urls.push_back(address); }
inline void Show(uint32_t channel, const uint16_t* text) {
    std::vector<uint16_t> words;
    for (const uint16_t* p = text; *p; ++p)
        words.push_back(*p);
    s_shown.push_back({channel, words});
}
inline void Dump() { ++s_dumps; }
// Returns 1 if the key is listed in s_keysDown, otherwise 0.
inline int KeyDown(uint32_t key) {
    for (uint32_t k : s_keysDown)
        if (k == key)
            return 1;
    return 0;
}
inline uint64_t FileTime() { return s_fileTime; }
// Only "Foo Bar" resolves to an agent, 77.
inline uint32_t PlayerAgent(const wchar_t* name) { return std::wstring(name) == L"Foo Bar" ? 77 : 0; }
inline void SelectAgent(uint32_t agent) { s_selectedByName = agent; }
// Player 5 is "Eve"; no other number is known.
inline const uint16_t* PlayerName(uint32_t player) {
    return player == 5 ? TextEncodeStringArgs(8, 7, L"Eve", 0) : nullptr;
}

// Positional initialization, so the order must match the field order of GmChatServices.
inline const GmChatServices kServices = {
    MapEntry, MissionMap, Debug, Unrestricted, Territory, GetFlag, SetFlag, GetNumber, SetNumber, FilterLevel,
    Filter, TemplateKind, Selected, Send, OpenUrl, Show, Dump, KeyDown, FileTime, PlayerAgent, SelectAgent,
    PlayerName,
};

// The edits' input-method traffic goes nowhere.
inline const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

// A template code packs its kind into the low byte with the agent shifted up by 8 bits: kind 2
// with agent 3 gives 770. A vote keeps its text in a and value8 in kind.
inline void Record(uint32_t code, uintptr_t wparam, uintptr_t) {
    Event e{code, {}, {}, 0};
    if (code == kTemplatesEvtCode.code) {
        const TemplatesCodeRecord* link = FrWParam(kTemplatesEvtCode, wparam);
        e = {code, link->code, link->name, link->kind + (link->agent << 8)};
    } else if (code == kChCliEventVote.code) {
        const ChCliVoteEvent* report = FrWParam(kChCliEventVote, wparam);
        e = {code, report->text, {}, report->value8};
    }
    s_events.push_back(e);
}
inline const uint32_t kEventCodes[] = {kTemplatesEvtCode.code, kChCliEventVote.code, kGmChatEvtHelp.code,
                                       kGmChatEvtExamine.code, kGmChatEvtToggleExamine.code};

// String ids the tests read back, with their texts; every other id of the
// file reads "x".
constexpr uint32_t kStrings = 100300;
// Built once, on first use.
inline const std::map<uint32_t, std::wstring>& Texts() {
    static const std::map<uint32_t, std::wstring> texts = {
        {1, L""},
        {8, L"%str1%"},
        {1643, L"<a=1>%str1%</a>: <quote>%str2%"},
        {1644, L"<a=1>%str1%</a> (team): <quote>%str2%"},
        {36304, L"<a=1>%str1%</a> whispers: <quote>%str2%"},
        {2067, L"%str1% (%str2%)"},
        {75647, L"Skills: "},
        {75648, L"Gear: "},
        {100270, L"T%str1%|"},
        {57736, L"Sys "},
    };
    return texts;
}

}  // namespace GmChatTest

// Frames on a full property set with a 1280 x 960 screen, the chat library, the
// string file in memory and the doubles above; every frame is gone when a
// test ends.
struct GmChatFixture : testing::Test {
    // Created and destroyed with each test.
    PropContext* props = nullptr;
    LiveObjectCheck live;
    // Handed to each draw event.
    uint32_t counters[2] = {};

    void SetUp() override {
        using namespace GmChatTest;
        // The property context is installed into the thread slots before any other setup.
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        s_flags.clear();
        s_numbers.clear();
        s_numberWrites.clear();
        s_flagWrites.clear();
        // Everything starts at 0, except the mission-map value, which starts at 1.
        s_mapEntry = s_debug = s_unrestricted = s_selected = s_dumps = s_selectedByName = 0;
        s_missionMap = 1;
        s_territory = 0;
        s_sent.clear();
        s_urls.clear();
        s_shown.clear();
        s_events.clear();
        s_keysDown.clear();
        s_fileTime = 0x01DB000000000000ull;
        GmChatSetServices(&kServices);
        // The string file is served from memory with kStrings entries.
        TestTextFile::ServeOneFile(7120, kStrings);
        // Built once per process: every id below kStrings is packed in order, and ids absent from
        // Texts read "x".
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                auto found = Texts().find(id);
                writer.Packed(found == Texts().end() ? L"x" : found->second);
            }
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        // Started before FrInitialize, so the frames created from here on are covered by the check
        // at Finish.
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        // Sets a 1280 x 960 window size.
        FrOnWindowSize(&info, size);
        CtApiInit();
        CtlEditSetImeOps(&kQuietIme);
        // Record hears every code in kEventCodes.
        for (uint32_t code : kEventCodes)
            FrRegisterBroadcast(Record, code);
    }
    void TearDown() override {
        using namespace GmChatTest;
        // The broadcasts are unregistered before the frame system shuts down. live.Finish comes
        // after FrShutdown, and the properties go last, once the slots are cleared.
        for (uint32_t code : kEventCodes)
            FrUnregisterBroadcast(Record, code);
        FrShutdown();
        CtlEditSetImeOps(nullptr);
        CtApiShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        GmChatSetServices(nullptr);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    // A time step of ms and its draw: timers, layout and fades move on.
    void Draw(uint32_t ms) {
        // Runs the time step before the text cache tick, and the draw after both.
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        TextCacheTick(ms);
        EvtInfo draw = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&draw, &ms);
    }
    // What an edit does when the user types: its text changes, and it
    // tells its parent.
    static void SetEdit(HFrame edit, const std::wstring& text) {
        // The text is set directly, then the change notice goes to the edit's parent as typing
        // would send it.
        CtlEditSetText(edit, text.c_str());
        FrNotify(edit, kCtlEditNotifyChanged);
    }
    // Characters typed one by one into the edit, as the keyboard delivers them.
    static void TypeChars(HFrame edit, const std::wstring& text) {
        for (wchar_t c : text) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(edit), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    static std::wstring EditText(HFrame edit) {
        wchar_t text[200];
        // Reads into a 200-character buffer.
        CtlEditGetText(edit, text, 200);
        return text;
    }
};
