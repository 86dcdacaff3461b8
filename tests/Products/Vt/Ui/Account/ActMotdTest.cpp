/*
 * Tests the message-of-the-day code. It covers parsing flag tokens and matching them against a
 * player mask built from language and region, choosing seasonal entries by date, building link
 * addresses, and the panel that lists file sections followed by dated and weekly entries. The
 * panel fixture swaps in the two weekly line tables, writes the file's content, then walks the
 * panel's frame list to read back each header and whether it starts expanded. A server fixture
 * starts the authentication double, whose hello carries the region. The panel is empty until that
 * hello is in and fills once it arrives.
 */
#include "ActAccountTestSupport.h"
#include "ActMotd.h"
#include "AuthServerDouble.h"
#include "GcAuth.h"
#include "GcConn.h"
#include "MsgConn.h"
#include "UiRootLocal.h"
#include <chrono>
#include <memory>
#include "ConstTableSwap.h"
#include "ConstWeekly.h"
#include "CtlFrameList.h"
#include "FrContent.h"
#include "GcApi.h"
#include "Time.h"
#include <iterator>

namespace {

using namespace ActAcct;

// The cases show a section is shown when every exact bit is in the player mask and at least one
// partial bit is, and an empty set passes either test. Tokens match in any case, and a tab
// separates them as a space does.
TEST(ActMotd, FlagsOfTheFileMatchThePlayer) {
    static const struct {
        const char* name;
        const wchar_t* exact;
        const wchar_t* partial;
        uint32_t language;
        int32_t region;
        bool shown;
    } kCases[] = {
        {"exact, German in Europe", L"LangGerman LocEurope", L"", 3, 2, true},
        {"exact, German in America", L"LangGerman LocEurope", L"", 3, 0, false},
        {"exact, French in Europe", L"LangGerman LocEurope", L"", 2, 2, false},
        {"exact, any case and tabs", L"langgerman\tLOCEUROPE", L"", 3, 2, true},
        {"partial, region 0", L"", L"LocAmerica LocEurope", 0, 0, true},
        {"partial, region 1", L"", L"LocAmerica LocEurope", 0, 1, false},
        {"partial, region 2", L"", L"LocAmerica LocEurope", 5, 2, true},
        {"partial, no region counts as 0", L"", L"LocAmerica LocEurope", 0, -1, true},
        {"partial, region 4", L"", L"LocAmerica LocEurope", 8, 4, false},
        {"neither, English in region 0", L"", L"", 0, 0, true},
        {"neither, Russian in region 6", L"", L"", 10, 6, true},
        {"both, one partial bit is enough", L"LangKorean", L"LocKorea LocJPN", 1, 1, true},
        {"both, no partial bit", L"LangKorean", L"LocJPN", 1, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A non-zero start checks that parsing an empty string writes its own result. A leftover
        // 0xDEAD as the exact set would not fit the mask, and the case would fail.
        uint32_t exact = 0xDEAD, partial = 0xDEAD;
        ASSERT_TRUE(ActMotdParseFlags(c.exact, &exact));
        ASSERT_TRUE(ActMotdParseFlags(c.partial, &partial));
        EXPECT_EQ(c.shown, ActMotdFlagsMatch(ActMotdPlayerMask(c.language, c.region), exact, partial));
    }
}

TEST(ActMotd, TokenValuesAreTheLanguageAndRegionBits) {
    static const struct {
        const wchar_t* token;
        uint32_t value;
    } kCases[] = {
        {L"LangEnglish", 0x1},   {L"LangRussian", 0x400}, {L"LangCHS", 0x80},     {L"LangJPN", 0x100},
        {L"LocAmerica", 0x10000}, {L"LocCHN", 0x400000}, {L"LocCHT", 0x80000}, {L"LangPolish", 0x200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.token)));
        uint32_t flags = 0;
        ASSERT_TRUE(ActMotdParseFlags(c.token, &flags));
        EXPECT_EQ(c.value, flags);
    }
    // The mask is 1 shifted by the language ORed with 0x10000 shifted by the region. For example,
    // language 3 and region 2 give 0x8 | 0x40000, and region -1 counts as region 0.
    EXPECT_EQ(0x8u | 0x40000u, ActMotdPlayerMask(3, 2));
    EXPECT_EQ(0x1u | 0x10000u, ActMotdPlayerMask(0, -1));
}

// A token must match whole. A known token followed by extra letters, or two tokens run together,
// fails the parse.
TEST(ActMotd, UnknownTokenFailsTheSectionWithALine) {
    static const wchar_t* const kValues[] = {L"LangGerman LocMars", L"LangGermanX", L"LocEuropeLangGerman"};
    for (const wchar_t* value : kValues) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        LogWatch log;
        uint32_t flags = 0x1234;
        EXPECT_FALSE(ActMotdParseFlags(value, &flags));
        // A failed parse leaves the output as it was.
        EXPECT_EQ(0x1234u, flags);
        EXPECT_EQ(1, log.Count(L"Unknown flag token '"));
        EXPECT_EQ(1, log.Count(L"' in MotD file"));
    }
    LogWatch log;
    uint32_t flags = 0;
    EXPECT_FALSE(ActMotdParseFlags(L"LocMars", &flags));
    // The log line quotes the unknown token between the two quotes.
    EXPECT_EQ(1, log.Count(L"Unknown flag token 'LocMars' in MotD file"));
}

// The December window crosses the year end. It opens between 19:59 and 20:01 on the 12th and has
// closed by 20:30 on January 2. Where two windows overlap, entries come in table order, not date
// order.
TEST(ActMotd, SeasonalEntriesByDate) {
    static const struct {
        const char* name;
        uint16_t year, month, day, hour, minute;
        std::vector<uint32_t> headers;
    } kCases[] = {
        {"December 20", 2026, 12, 20, 12, 0, {99859}},
        {"January 1", 2027, 1, 1, 12, 0, {99859}},
        {"January 2 after 20:00", 2027, 1, 2, 20, 30, {}},
        {"December 12 before 20:00", 2026, 12, 12, 19, 59, {}},
        {"December 12 after 20:00", 2026, 12, 12, 20, 1, {99859}},
        {"April 1 morning", 2026, 4, 1, 8, 0, {99839}},
        {"April 16: two windows in table order", 2026, 4, 16, 12, 0, {99841, 99843}},
        {"October 20: two windows in table order", 2026, 10, 20, 12, 0, {99855, 99853}},
        {"March 3", 2026, 3, 3, 12, 0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ActMotdTextIds ids[16];
        const uint32_t n = ActMotdDatedEntries(FileTimeOf(c.year, c.month, c.day, c.hour, c.minute), ids, 16);
        std::vector<uint32_t> headers;
        for (uint32_t k = 0; k < n; ++k) {
            headers.push_back(ids[k].headerId);
            // Each dated entry's text id is the id right after its header id.
            EXPECT_EQ(ids[k].headerId + 1, ids[k].textId);
        }
        EXPECT_EQ(c.headers, headers);
    }
}

TEST(ActMotd, LinkAddresses) {
    static const struct {
        const wchar_t* target;
        const wchar_t* text;
        const wchar_t* address;  // null: nothing opens
    } kCases[] = {
        {L"", L"www.example.com", L"https://www.example.com"},
        {L"http://example.com/a", L"the page", L"http://example.com/a"},
        {L"https://example.com", L"", L"https://example.com"},
        {L"example.com/news", L"read", L"https://example.com/news"},
        // Other schemes go on as they are: the root's launch refuses them.
        {L"file://c:/x", L"x", L"file://c:/x"},
        {L"", L"", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.target) + L" | " + c.text));
        wchar_t out[272] = {L'?'};
        ASSERT_EQ(c.address != nullptr, ActMotdLinkAddress(c.target, c.text, out, 272));
        if (c.address)
            EXPECT_EQ(std::wstring(c.address), out);
    }
    // An address of another scheme reaches the root, which refuses it.
    wchar_t out[272];
    ASSERT_TRUE(ActMotdLinkAddress(L"file://c:/windows/notepad.exe", L"x", out, 272));
    // A cast per character is enough for this ASCII address, and the terminator is copied along
    // with it.
    char narrow[272];
    for (int k = 0; k < 272; ++k)
        narrow[k] = char(out[k]);
    LogWatch log;
    // A result of 0 means the root refused to launch the address.
    EXPECT_EQ(0u, UiRootLaunchUrl(narrow));
    EXPECT_EQ(1, log.Count(L"UiRootLaunchUrl(): refused an address that is not a web page"));
}

class ActMotdPanel : public ActAccountFixture {
protected:
    // The weekly lines of the test: rotation A's values 12 and 130 and B's
    // 28 and 9, with ids of their own.
    std::vector<ConstWeeklyLine> linesA = {{12, {500, 501}}, {130, {502, 503}}};
    std::vector<ConstWeeklyLine> linesB = {{28, {600, 601}}, {9, {602, 603}}};

    HFrame Panel() {
        HFrame panel = FrCreate(parent, 0, kActMotdChildList, ActMotdProc, 0, nullptr);
        FrSetRect(panel, {100, 100}, {400, 500});
        FrLayoutAll();
        return panel;
    }
    struct Shown {
        std::vector<std::wstring> headers;  // a string, or "#id"
        std::vector<uint32_t> expanded;
    };
    // Starts at the list's first item and follows each item's id to the one after it. File
    // sections are reported by their header text, built-in entries as # plus their header id.
    static Shown Entries(HFrame panel) {
        Shown out;
        HFrame list = ActMotdGetList(panel);
        if (!list)
            return out;
        HFrame item = 0;
        int32_t id = -1;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &item, &id);
        while (item) {
            ActMotdEntryState s;
            EXPECT_TRUE(ActMotdGetEntry(item, &s));
            out.headers.push_back(s.headerId == kActMotdNoText ? std::wstring(s.header)
                                                               : L"#" + std::to_wstring(s.headerId));
            out.expanded.push_back(s.expanded);
            HFrame next = 0;
            int32_t nextId = -1;
            CtlFrameListFindItem(list, kCtlFrameListAfter, id, &next, &nextId);
            item = next;
            id = nextId;
        }
        return out;
    }
    // Six sections: One needs German in Europe, Two needs America or Europe, and Three has no
    // flags and carries link 1. Both filter sections, in either case, never appear among the
    // expected headers. Bad holds an unknown token.
    static std::wstring File() {
        return L"[One]\r\nexact=LangGerman LocEurope\r\nheader=Exact\r\ntext=For Europe\r\n"
               L"[Two]\r\npartial=LocAmerica LocEurope\r\nheader=Partial\r\ntext=America or Europe\r\n"
               L"[chatfilter]\r\nheader=Filter\r\n"
               L"[Three]\r\nheader=Everybody\r\ntext=See <a=1>www.example.com</a> today\r\n"
               L"[Bad]\r\nexact=LocMars\r\nheader=Never\r\n"
               L"[ChatFilter]\r\nheader=Filter again\r\n";
    }
};

TEST_F(ActMotdPanel, FileSectionsByLanguageAndRegion) {
    ConstTableSwap<ConstWeeklyLine> a(ConstWeeklyLineTable(0), linesA);
    ConstTableSwap<ConstWeeklyLine> b(ConstWeeklyLineTable(1), linesB);
    WriteContent(kActMotdFileId, File());
    static const struct {
        const char* name;
        uint32_t language;
        int32_t region;
        std::vector<std::wstring> file;
    } kCases[] = {
        {"German in Europe", 3, 2, {L"Exact", L"Partial", L"Everybody"}},
        {"German in America", 3, 0, {L"Partial", L"Everybody"}},
        {"English in Korea", 0, 1, {L"Everybody"}},
        {"no region reported", 3, -1, {L"Partial", L"Everybody"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_language = c.language;
        s_region = c.region;
        HFrame panel = Panel();
        const Shown shown = Entries(panel);
        // Only the file's leading entries are compared here; dated and weekly entries may follow
        // them.
        ASSERT_GE(shown.headers.size(), c.file.size());
        EXPECT_EQ(c.file, std::vector<std::wstring>(shown.headers.begin(), shown.headers.begin() + c.file.size()));
        // Exactly the first entry starts expanded.
        for (size_t k = 0; k < shown.expanded.size(); ++k)
            EXPECT_EQ(k == 0 ? 1u : 0u, shown.expanded[k]) << k;
        FrDestroy(panel);
    }
    // The Bad section's token is logged while the file is read and the section is left out.
    EXPECT_TRUE(LogSaw(L"Unknown flag token 'LocMars' in MotD file"));
}

TEST_F(ActMotdPanel, DatedAndWeeklyEntriesFollowTheFile) {
    ConstTableSwap<ConstWeeklyLine> a(ConstWeeklyLineTable(0), linesA);
    ConstTableSwap<ConstWeeklyLine> b(ConstWeeklyLineTable(1), linesB);
    WriteContent(kActMotdFileId, L"[Only]\r\nheader=From the file\r\n");
    // Week 0 begins on 2001-01-01 + 222660 minutes (Monday 2001-06-04,
    // 15:00): rotation A's value 12 and B's 28. Week 1: 130 and 9; week
    // 28: 130 and 6, which has no line here.
    static const struct {
        const char* name;
        uint64_t when;
        std::vector<std::wstring> headers;
    } kCases[] = {
        {"week 0, in no season", FileTimeOf(2001, 6, 4, 15, 1), {L"From the file", L"#500", L"#600"}},
        {"week 1", FileTimeOf(2001, 6, 11, 16, 0), {L"From the file", L"#502", L"#602"}},
        {"December 20, 2001", FileTimeOf(2001, 12, 20, 12, 0), {L"From the file", L"#99859", L"#502"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The panel reads the time from this value when it is built.
        s_fileTime = c.when;
        HFrame panel = Panel();
        const Shown shown = Entries(panel);
        EXPECT_EQ(c.headers, shown.headers);
        FrDestroy(panel);
    }
}

// No content is written, so only the weekly lines appear, and the first of them starts expanded.
TEST_F(ActMotdPanel, WithoutFileTheBuiltInEntriesStillShow) {
    ConstTableSwap<ConstWeeklyLine> a(ConstWeeklyLineTable(0), linesA);
    ConstTableSwap<ConstWeeklyLine> b(ConstWeeklyLineTable(1), linesB);
    s_fileTime = FileTimeOf(2001, 6, 4, 15, 1);
    HFrame panel = Panel();
    const Shown shown = Entries(panel);
    EXPECT_EQ((std::vector<std::wstring>{L"#500", L"#600"}), shown.headers);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), shown.expanded);
}

TEST_F(ActMotdPanel, StaysEmptyWhileTheRegionIsUnknown) {
    WriteContent(kActMotdFileId, File());
    // A failed region query leaves the list empty and the panel fully transparent.
    s_queryResult = -1;
    HFrame panel = Panel();
    EXPECT_TRUE(Entries(panel).headers.empty());
    EXPECT_EQ(0.0f, FrGetAlpha(panel));
    // The server's hello reports the region: the panel fills.
    s_queryResult = 0;
    s_region = 0;
    // The server-value event makes the panel build its list now that the region is known.
    PostWord(kGcEvtServerValue, 0);
    EXPECT_EQ(L"Partial", Entries(panel).headers.at(0));
}

TEST_F(ActMotdPanel, HeaderAndButtonToggleTheBody) {
    WriteContent(kActMotdFileId, File());
    HFrame panel = Panel();
    HFrame list = ActMotdGetList(panel);
    HFrame first = CtlFrameListGetItem(list, 0), second = CtlFrameListGetItem(list, 1);
    ASSERT_TRUE(first && second);
    HFrame body = FrGetChild(second, kActMotdEntryChildBody);
    EXPECT_FALSE(FrIsShown(body));
    // The button opens the body and plays a sound, and a link notification from the header closes
    // it again. Throughout, the first entry stays expanded.
    FrNotify(FrGetChild(second, kActMotdEntryChildButton), kCtlBtnNotifyClicked);
    EXPECT_TRUE(FrIsShown(body));
    EXPECT_TRUE(Called("UiPlaySound"));
    FrNotify(FrGetChild(second, kActMotdEntryChildHeader), kCtlTextMlNotifyLink, 0);
    EXPECT_FALSE(FrIsShown(body));
    ActMotdEntryState s;
    ASSERT_TRUE(ActMotdGetEntry(first, &s));
    EXPECT_EQ(1u, s.expanded);
}

TEST_F(ActMotdPanel, LinkWithoutSchemeOpensAsHttps) {
    WriteContent(kActMotdFileId, File());
    HFrame panel = Panel();
    HFrame list = ActMotdGetList(panel);
    HFrame everybody = CtlFrameListGetItem(list, 1);
    ASSERT_TRUE(everybody);
    for (int i = 0; i < 4; ++i)
        TextCacheTick(32);
    FrLayoutAll();
    FrNotify(FrGetChild(everybody, kActMotdEntryChildBody), kCtlTextMlNotifyLink, 1);
    EXPECT_TRUE(Called("UiRequestUrlW https://www.example.com"));
}

// The region from the authentication server itself: the double's hello
// carries it (its script's server value).
class ActMotdServer : public ActMotdPanel {
protected:
    std::unique_ptr<AuthServerDouble> auth;
    bool started = false;

    void SetUp() override {
        ActMotdPanel::SetUp();
        context->flags = kEvtCtxMain;
        ASSERT_TRUE(MsgServerKeySet(sizeof kTestServerKeyBlob, kTestServerKeyBlob));
        // Only the region query is replaced by the real one, so the region comes from the double's
        // hello.
        ActAccountGetServices()->queryRegion = ActAccountRealServices().queryRegion;
    }
    void TearDown() override {
        if (started) {
            GcApiShutdown();
            EvtRunPosted(context);
        }
        auth.reset();
        MsgServerKeySet(0, nullptr);
        ActMotdPanel::TearDown();
    }
    void Start(uint32_t region) {
        AuthServerDouble::Script script;
        // The double reports this value in its hello, and the client reads it as the region.
        script.serverValue = region;
        auth = std::make_unique<AuthServerDouble>(script);
        ExeNetAddr server = auth->Address();
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&server)));
        started = true;
    }
    // Posted events and flushes until the hello is in (bounded).
    bool WaitForHello() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int32_t value = 0;
        // The read fails until the hello has arrived. Events and flushes keep the connection
        // moving, for up to 20 seconds.
        while (GcGetServerValue(&value) != 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            EvtRunPosted(context);
            GcApiFlush(16, 16);
            Sleep(1);
        }
        return true;
    }
};

TEST_F(ActMotdServer, RegionFromTheServersHello) {
    WriteContent(kActMotdFileId, File());
    s_language = 3;
    // Before the hello the region query fails: the panel stays empty.
    HFrame early = Panel();
    EXPECT_TRUE(Entries(early).headers.empty());
    FrDestroy(early);
    Start(2);
    ASSERT_TRUE(WaitForHello());
    HFrame panel = Panel();
    const Shown shown = Entries(panel);
    ASSERT_GE(shown.headers.size(), 3u);
    // Region 2 with language 3 satisfies the exact flags as well, so all three file sections lead
    // the list.
    EXPECT_EQ((std::vector<std::wstring>{L"Exact", L"Partial", L"Everybody"}),
              std::vector<std::wstring>(shown.headers.begin(), shown.headers.begin() + 3));
}

}  // namespace
