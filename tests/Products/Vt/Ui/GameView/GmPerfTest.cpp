#include "GmPerf.h"
#include "FrCodes.h"
#include "FrText.h"
#include "UiFrameTest.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <new>
#include <string>
#include <vector>

// The performance display over doubles of its timer and of the figures it
// reads; its two texts come from a string file in memory that shows the
// arguments.
namespace {

constexpr uint32_t kStringFile = 7130, kStrings = 0x748 + 1;

std::vector<std::string> s_timers;
float s_cpu;
std::vector<std::string> s_graph;  // what the graph was made with and given
const HGrPerfGraph kGraph = reinterpret_cast<HGrPerfGraph>(uintptr_t(0x6770));

std::string Narrow(const wchar_t* w) { return std::string(w, w + wcslen(w)); }

const GmPerfServices kDoubles = {
    [](EvtHandler, uint32_t, float seconds) { s_timers.push_back("start " + std::to_string(int(seconds))); },
    [](EvtHandler, uint32_t) { s_timers.push_back("cancel"); },
    [](uint32_t counter, uint32_t kind) { return counter * 100 + kind; },
    [](uint32_t meter) { return meter == 0 ? 300u : 700u; },
    [] { return s_cpu; },
    [](uint32_t kind) { return kind == 3 ? 3u * 1048576 : kind * 10; },
    [](const wchar_t* title, uint32_t count, const wchar_t* const* names, const uint32_t* colours,
       const float range[2]) {
        std::string line = Narrow(title);
        for (uint32_t i = 0; i < count; ++i) {
            char colour[16];
            snprintf(colour, sizeof colour, " %08X", colours[i]);
            line += " [" + Narrow(names[i]) + colour + "]";
        }
        s_graph.push_back(line + " " + std::to_string(int(range[0])) + " " + std::to_string(int(range[1])));
        return kGraph;
    },
    [](HGrPerfGraph, const float* values) {
        std::string line = "values";
        for (int i = 0; i < 5; ++i)
            line += " " + std::to_string(int(values[i]));
        s_graph.push_back(line);
    },
    [](HGrPerfGraph) { s_graph.push_back("close"); },
};

struct GmPerf : UiFrameTest {
    void SetUp() override {
        UiFrameTest::SetUp();
        TestTextFile::StartStrings(kStringFile, {{0x45B, L"%num1% %num2% %num3%"}, {0x748, L"%str1%=%str2%"}},
                                   kStrings);
        s_timers.clear();
        s_graph.clear();
        s_cpu = 0;
        GmPerfSetServices(&kDoubles);
    }
    void TearDown() override {
        TestTextFile::StopStrings(TestTextFile::s_fileId);
        GmPerfSetServices(nullptr);
        UiFrameTest::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    static HFrame Display() { return FrCreate(0, 0, 7, GmPerfDisplayProc, 0, L"Perf"); }
};

// Displays share one graph and one refresh timer: the first makes them, the
// last ends them.
TEST_F(GmPerf, DisplaysShareTheGraphAndTheTimer) {
    HFrame first = Display();
    EXPECT_EQ(kGraph, GmPerfGetGraph());
    EXPECT_EQ((std::vector<std::string>{"start 0"}), s_timers) << "the first refresh at once";
    HFrame second = Display();
    EXPECT_EQ(1u, s_graph.size());
    EXPECT_EQ(1u, s_timers.size());
    FrDestroy(first);
    EXPECT_EQ(kGraph, GmPerfGetGraph());
    EXPECT_EQ(1u, s_timers.size()) << "the second display keeps the timer";
    FrDestroy(second);
    EXPECT_FALSE(GmPerfGetGraph());
    EXPECT_EQ((std::vector<std::string>{"start 0", "cancel"}), s_timers);
    EXPECT_EQ("close", s_graph.back());
    EXPECT_EQ(0u, GmPerfDisplayCount());
}

// The graph: five sound series in their colours (bytes blue, green, red,
// alpha), 0 to 100; each frame before the render adds the sound counters,
// the memory in megabytes.
TEST_F(GmPerf, TheGraphTakesTheSoundCountersBeforeEachRender) {
    HFrame display = Display();
    ASSERT_EQ(1u, s_graph.size());
    EXPECT_EQ("Sounds [Sounds FF00FF00] [Streams FFFFFF40] [Scripts FF8080FF] [Memory FFFF0000] "
              "[Cache Misses FFFF00FF] 0 100",
              s_graph[0]);
    float seconds = 0.02f;
    FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
    EXPECT_EQ("values 0 10 20 3 40", s_graph.back());
    FrDestroy(display);
}

// The refresh: the two graphics counters, the larger byte rate and the
// server's CPU share as a percentage with two decimals (the numbers shown
// with the text system's grouping); every display gets
// the figures, and the refresh starts its next run.
TEST_F(GmPerf, RefreshShowsTheFiguresOnEveryDisplay) {
    HFrame a = Display(), b = Display();
    s_cpu = 0.1234f;
    s_timers.clear();
    GmPerfRefresh(nullptr, nullptr);
    TextCacheTick(32);
    for (HFrame display : {a, b})
        EXPECT_EQ(std::wstring(L"1,202 403 700 SrvCpu=12.34%"), GmPerfGetText(display));
    EXPECT_EQ((std::vector<std::string>{"start 1"}), s_timers);
    FrDestroy(a);
    FrDestroy(b);
}

// A change of language or scale shows the current figures again at once,
// without waiting for the next refresh.
TEST_F(GmPerf, ALanguageChangeDecodesTheFiguresAgain) {
    HFrame display = Display();
    s_cpu = 0.5f;
    GmPerfRefresh(nullptr, nullptr);
    TextCacheTick(32);
    ASSERT_EQ(std::wstring(L"1,202 403 700 SrvCpu=50.00%"), GmPerfGetText(display));
    // The strings of another language: the same figures, other words.
    StringFileWriter writer;
    for (uint32_t id = 0; id < kStrings; ++id) {
        if (id == 0x45B)
            writer.Packed(L"%num3%");
        else if (id == 0x748)
            writer.Packed(L"/%str2%");
        else
            writer.Empty();
    }
    TestTextFile::s_file = {writer.Bytes(), true};
    TestTextFile::s_fileId = kStringFile + 2;
    wchar_t name[4];
    FileIdToName(kStringFile + 2, name);
    const wchar_t* files[] = {name};
    TextCacheSetFiles(1, 1, files);
    TextSetLanguage(1);
    const FrLanguageRecord language = {1, 0};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &language);
    TextCacheTick(32);
    EXPECT_EQ(std::wstring(L"700/50.00%"), GmPerfGetText(display));
    FrDestroy(display);
    TextSetLanguage(0);
}

}  // namespace
