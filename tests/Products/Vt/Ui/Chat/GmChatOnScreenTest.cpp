/*
 * Draws the whole chat window into a screen fixture and checks pixel regions and colours after
 * adding lines, changing state and letting lines fade. SetUp installs a fixed services table and
 * an in-memory string file of kStrings entries, of which only a few are non-empty. It then writes
 * the window's form text to a per-process temporary file, loads that file and starts CtApi;
 * TearDown undoes these steps and deletes the file. Tests open the window, broadcast encoded
 * lines, call Settle so text loads and layout runs, save an image with Draw and count matching
 * pixels inside the log's band.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "GmChatLocal.h"
#include "AcctCliApi.h"
#include "AcctTemplate.h"
#include "PrApi.h"
#include "CommCli.h"
#include "CtApi.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "FrForm.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <new>
#include <string>

// The chat window drawn on Wine's Direct3D from its form file, with lines
// on several channels, saved as "GmChatOnScreen-<state>.png" to be looked
// at; the checks compare regions and colours.
namespace {

using namespace CtlTest;

// The id of the string file served from memory; id kStringFile + 1 is named as a second file that
// is never provided.
constexpr uint32_t kStringFile = 7121;
constexpr uint32_t kStrings = 100300;
// The window's placement; Count, LogInk and the rows scan use rows kBottom + 36 up to kBottom +
// kHeight - 64 and columns across the full width.
constexpr float kLeft = 20, kBottom = 20, kWidth = 600, kHeight = 400;

// The doubles: no preference set but those a test sets, nothing leaves.
uint32_t s_flags[128];
uint32_t s_numbers[16];
uint32_t Zero() { return 0; }
uint32_t One() { return 1; }
int32_t Territory() { return 0; }
// Indices of 128 or more read 0.
uint32_t GetFlag(uint32_t index) { return index < 128 ? s_flags[index] : 0; }
// Storing the flag and then broadcasting kPrEvtFlagChanged makes open windows react as they would
// to a real preference change.
void SetFlag(uint32_t index, uint32_t value) {
    s_flags[index] = value;
    PrChange change = {index, value};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
}
uint32_t GetNumber(uint32_t index) { return index < 16 ? s_numbers[index] : 0; }
// Writes outside the 16 slots are ignored.
void SetNumber(uint32_t index, uint32_t value) {
    if (index < 16)
        s_numbers[index] = value;
}
void Filter(wchar_t*, uint32_t) {}
void Send(const wchar_t*, uint32_t) {}
void OpenUrl(const char*) {}
void Show(uint32_t, const uint16_t*) {}
void Dump() {}
int KeyDown(uint32_t) { return 0; }
// Every call returns the same file time, so time stamps do not depend on the clock.
uint64_t FileTime() { return 0x01DB000000000000ull; }
uint32_t PlayerAgent(const wchar_t*) { return 0; }
void SelectAgent(uint32_t) {}
const uint16_t* NoName(uint32_t) { return nullptr; }
// The entries are positional, so their order must match GmChatServices; the template code type
// comes from the real AcctCliTemplateCodeType.
const GmChatServices kServices = {
    Zero,   One,      Zero,   One,         Territory, GetFlag, SetFlag, GetNumber,  SetNumber, Zero, Filter,
    AcctCliTemplateCodeType, Zero, Send, OpenUrl, Show,    Dump,    KeyDown,    FileTime,  PlayerAgent, SelectAgent,
    NoName,
};

// Three form sections with the same controls; only NameAndMessage moves the message edit to the
// right of the 140-wide name edit.
const wchar_t kForms[] =
    L"[GmChat]\r\nDefSize=600,400\r\n"
    L"BtnStateSwitch=0,0,40,32,LT\r\nTabs=44,0,556,28,LTR\r\nFilters=0,34,600,26,LTR\r\n"
    L"Log=0,64,600,300,LTRB\r\nEditMessage=0,370,600,28,LRB\r\nEditName=0,370,140,28,LB\r\n"
    L"[GmChat-MessageOnly]\r\nDefSize=600,400\r\n"
    L"BtnStateSwitch=0,0,40,32,LT\r\nTabs=44,0,556,28,LTR\r\nFilters=0,34,600,26,LTR\r\n"
    L"Log=0,64,600,300,LTRB\r\nEditMessage=0,370,600,28,LRB\r\nEditName=0,370,140,28,LB\r\n"
    L"[GmChat-NameAndMessage]\r\nDefSize=600,400\r\n"
    L"BtnStateSwitch=0,0,40,32,LT\r\nTabs=44,0,556,28,LTR\r\nFilters=0,34,600,26,LTR\r\n"
    L"Log=0,64,600,300,LTRB\r\nEditMessage=144,370,456,28,LRB\r\nEditName=0,370,140,28,LB\r\n";

class GmChatOnScreen : public CtlScreen {
protected:
    std::wstring formPath;
    HFrame chat = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        memset(s_flags, 0, sizeof s_flags);
        memset(s_numbers, 0, sizeof s_numbers);
        GmChatSetServices(&kServices);
        StartStrings();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps concurrent test processes from writing the same file.
        formPath = std::wstring(temp) + L"GmChatForms" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        HANDLE file = CreateFileW(formPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        const uint16_t bom = 0xFEFF;
        // The file begins with the 0xFEFF byte-order mark written as two bytes, followed by the
        // UTF-16 text.
        WriteFile(file, &bom, 2, &written, nullptr);
        // The sizeof minus one wchar_t leaves the array's terminating null out of the file.
        WriteFile(file, kForms, DWORD(sizeof kForms - sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
        FrLoadFormFile(formPath.c_str());
        CtApiInit();
    }
    void TearDown() override {
        // The window is destroyed before CtApi and the screen are shut down and before the file
        // ops and services are removed.
        if (chat)
            FrDestroy(chat);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtApiShutdown();
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        GmChatSetServices(nullptr);
        DeleteFileW(formPath.c_str());
    }
    void StartStrings() {
        // The text context is allocated zeroed with MEM_ALLOC, built by placement new and stored
        // in the text property slot.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        s_fileId = kStringFile;
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        wchar_t name[4], absent[4];
        FileIdToName(kStringFile, name);
        FileIdToName(kStringFile + 1, absent);
        const wchar_t* files[] = {name, absent};
        TextCacheSetFiles(0, 2, files);
        // The static string is built once per process and reused by every test. Each id below
        // kStrings gets an entry, empty unless listed: 8 passes its argument through, 1643 is the
        // line template, and 700 to 730 are tab names.
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                if (id == 8)
                    writer.Packed(L"%str1%");
                else if (id == 1643)
                    writer.Packed(L"<a=1>%str1%</a>: <quote>%str2%");
                else if (id == 100270)
                    writer.Packed(L"[12:00]");
                else if (id == 57736)
                    writer.Packed(L"System: ");
                else if (id == 75647)
                    writer.Packed(L"Skills ");
                else if (id >= 700 && id <= 730)
                    writer.Packed(L"Tab" + std::to_wstring(id));
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        s_file = {bytes, true};
        TextCacheTick(32);
    }
    void Open() {
        // The window is created under the fixture's parent frame.
        chat = FrCreate(parent, 0, 12, GmChatProc, 0, L"Chat");
        FrSetRect(chat, {kLeft, kBottom}, {kWidth, kHeight});
        Settle();
    }
    void Settle() {
        // Three rounds of cache ticks and layout let strings that load during one round be laid
        // out by a later round.
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    static void Say(uint32_t channel, const std::wstring& name, const std::wstring& message) {
        // Same encoding as the log test: the sender goes through string 8 into template 1643 with
        // the message.
        CommCliChatLine line = {channel, TextEncodeStringArgs(1643, 10, TextEncodeStringArgs(8, 7, name.c_str(), 0),
                                                              8, message.c_str(), 0)};
        FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&line), 0);
    }
    // Pixels of the colour (within tolerance) in the log's rect.
    uint32_t Count(uint32_t colour) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(kBottom) + 36; y < uint32_t(kBottom + kHeight) - 64; ++y)
            for (uint32_t x = uint32_t(kLeft); x < uint32_t(kLeft + kWidth); ++x)
                n += Near(colour, At(x, y), 24);
        return n;
    }
    uint32_t LogInk() const {
        // Uses the same band as Count, with 40 passed to Ink.
        return Ink(uint32_t(kLeft), uint32_t(kBottom) + 36, uint32_t(kLeft + kWidth), uint32_t(kBottom + kHeight) - 64,
                   40);
    }
    GmChatWindow* Chat() const { return GmChatFromFrame(chat); }
};

TEST_F(GmChatOnScreen, StatesLinesAndFading) {
    s_numbers[kGmChatPrefState] = kGmChatStateFull;
    Open();
    ASSERT_EQ(int32_t(kGmChatStateFull), Chat()->state);
    AcctSkillTemplate skill{};
    skill.primary = 1;
    Array<wchar_t> code;
    AcctTemplateSkillToText(&skill, &code);
    Say(12, L"Alba", L"a line in channel twelve, long enough to show its colour well");
    Say(13, L"Bryn", L"an orange line of channel thirteen, long enough to see");
    Say(9, L"Cato", L"<b>markup</b> shown as it stands [Build;" + std::wstring(code.Data()) + L"] and more");
    code.Free();
    FrBroadcast(kGuCliEventLeft);  // the guild is left: its tabs are disabled
    Settle();
    Draw("GmChatOnScreen-Full");
    uint32_t enabled = 1;
    // After the guild-left broadcast, tab 2 reports that it is disabled.
    FrSend(FrGetChild(chat, kGmChatChildTabs), kCtlPageIsTabEnabled, 2, &enabled);
    EXPECT_EQ(0u, enabled);
    EXPECT_GT(Count(0xFF9020), 20u) << "channel 13's orange text";
    EXPECT_GT(Count(0xFFC4C0), 20u) << "channel 12's text";
    EXPECT_GT(Count(0x00FF60), 5u) << "channel 9's green sender name";
    // Each line has its own row, the newest at the bottom.
    auto rows = [&](uint32_t colour) {
        // The span starts as (~0u, 0), so a colour that is never found leaves first above second.
        std::pair<uint32_t, uint32_t> span = {~0u, 0};
        for (uint32_t y = uint32_t(kBottom) + 36; y < uint32_t(kBottom + kHeight) - 64; ++y)
            for (uint32_t x = uint32_t(kLeft); x < uint32_t(kLeft + kWidth); ++x)
                if (Near(colour, At(x, y), 24))
                    span = {std::min(span.first, y), std::max(span.second, y)};
        return span;
    };
    auto orange = rows(0xFF9020), green = rows(0x00FF60);
    // Rows count up from kBottom here, so the newest line, channel 9's, occupies lower y values
    // than channel 13's.
    EXPECT_LT(green.second, orange.first) << "channel 9's line below channel 13's";
    uint32_t fullInk = LogInk();
    HFrame view = FrGetChild(FrGetChild(chat, kGmChatChildLog), 0);
    // The view has a child at index 3 only in the full state.
    EXPECT_TRUE(FrGetChild(view, 3)) << "the full state shows the scroll bar";

    FrSend(chat, kGmChatCollapse);
    Settle();
    Draw("GmChatOnScreen-Log");
    EXPECT_GT(LogInk(), 0u) << "the bare lines still show";
    EXPECT_LE(LogInk(), fullInk);

    // Past the lines' time they fade out in the compact state.
    for (int i = 0; i < 25; ++i) {
        FrTimerRun(1.0f);
        FrContentUpdate(1.0f);
    }
    Settle();
    Draw("GmChatOnScreen-Faded");
    EXPECT_EQ(0u, LogInk()) << "the log region is the empty background";
}

TEST_F(GmChatOnScreen, TimeStampedLine) {
    s_numbers[kGmChatPrefState] = kGmChatStateFull;
    // The stamp flag is set before Open, so the window starts with stamps on.
    s_flags[kGmChatFlagTimeStamps] = 1;
    Open();
    Say(3, L"Dara", L"a white line with its time in front");
    Settle();
    Draw("GmChatOnScreen-Stamped");
    EXPECT_GT(Count(0xFFFFFF), 20u);
    EXPECT_GT(Count(0xFFFF80), 5u) << "channel 3's yellow sender name";
}

}  // namespace
