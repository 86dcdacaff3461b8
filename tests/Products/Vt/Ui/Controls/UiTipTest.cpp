/*
 * Tests tooltip frames of two kinds. UiTipTextProc shows an encoded string given at creation.
 * UiTipSourceProc asks a UiTipSource, made by the factory named in its creation record, for its
 * text, and builds the text again when the source answers a message nonzero. The fixture serves a
 * string file whose ids 1 to 3 hold text, starts the framework on a 1280 x 960 window and shuts it
 * down in reverse order. TestSource and MakeSource write what they are asked into the static
 * Probe, which SetUp resets. ChildProbe fixes the markup child's measured answer so that the tip's
 * own size can be predicted.
 */
#include "FrCodes.h"
#include "ChCli.h"
#include "UiTip.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTip.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

using namespace TestTextFile;

constexpr uint32_t kStrings = 8;
constexpr uint32_t kFileId = 7102;
enum : uint32_t { kFirst = 1, kSecond = 2, kLong = 3 };

// What the test source was asked and what it answers.
struct Probe {
    int made = 0;
    int destroyed = 0;
    int texts = 0;
    // The word the next GetText encodes. MakeSource sets it from the record, and tests change it
    // to see whether the text is fetched again.
    uint32_t textId = kFirst;
    std::vector<uint32_t> rebuildOn;  // the codes it answers nonzero
    std::vector<uint32_t> codes;    // its broadcast codes
    std::vector<uint32_t> offered;  // the codes OnMessage saw
    std::vector<uintptr_t> wparams;
};
Probe s_probe;

class TestSource : public UiTipSource {
public:
    ~TestSource() override { ++s_probe.destroyed; }
    const uint16_t* GetText() override {
        ++s_probe.texts;
        return TextEncodeString(s_probe.textId);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        s_probe.offered.push_back(code);
        s_probe.wparams.push_back(wparam);
        // A nonzero answer asks for the text to be rebuilt; this source answers 1 for codes in
        // rebuildOn and 0 for all others.
        return std::count(s_probe.rebuildOn.begin(), s_probe.rebuildOn.end(), code) ? 1 : 0;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override {
        for (uint32_t code : s_probe.codes)
            codes->Add(code);
    }
};

// base comes first so that MakeSource can read the record it is handed back as a SourceRecord.
struct SourceRecord {
    UiTipSourceRecord base;
    uint32_t textId;  // a word of the factory's own
};

UiTipSource* MakeSource(const UiTipSourceRecord* record) {
    ++s_probe.made;
    // This makes the source's first text the word given in the record.
    s_probe.textId = reinterpret_cast<const SourceRecord*>(record)->textId;
    return new TestSource;
}

// Sits on the markup child: the width it is offered, and a fixed answer of
// that width and 30 units.
Vec2 s_offered;
uintptr_t ChildProbe(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code != kFrCodeMeasure.code)
        return FrDefProc(m, w, l);
    auto* r = reinterpret_cast<const FrMeasureRecord*>(w);
    s_offered = {r->availableWidth, r->availableHeight};
    // The default answer is kept as the return value, but the size is overwritten after it, so the
    // child answers the offered width by 30.
    uintptr_t answer = FrDefProc(m, w, l);
    *r->size = {r->availableWidth, 30};
    return answer;
}

class UiTip : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        // Ids 1 to 3 get text and every other id of the kStrings entries is written empty.
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == kFirst)
                writer.Packed(L"first");
            else if (id == kSecond)
                writer.Packed(L"second");
            else if (id == kLong)
                writer.Packed(L"a long text of many words that wraps over more than one line of any tip");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes(), true};
        // Reset for each test, because the probe is static.
        s_probe = Probe();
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
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static HFrame TextOf(HFrame tip) { return FrGetChild(tip, 0); }
    // The encoded words the markup child holds.
    static Words SourceWords(HFrame tip) {
        Array<wchar_t> text;
        CtlTextMlGetSource(TextOf(tip), &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    static HFrame SourceTip(uint32_t style, uint32_t textId) {
        SourceRecord record = {{MakeSource}, textId};
        return FrCreate(0, style, 5, UiTipSourceProc, uintptr_t(&record), nullptr);
    }
};

// The limit by style, lowered to the width on offer; the child's answer is
// the tip's.
TEST_F(UiTip, WrapWidthByStyle) {
    static const struct {
        uint32_t style;
        float available, limit;
    } kCases[] = {
        {kUiTipStyleNarrow, 400, 200}, {kUiTipStyleNarrow, 150, 150}, {kUiTipStyleWide, 800, 600},
        {kUiTipStyleWide, 450, 450},   {0, 1000, 400},                {0, 250, 250},
        {kUiTipStyleNarrow | kUiTipStyleWide, 800, 200},
    };
    // Narrow gives a limit of 200, wide 600, neither 400, and both set give narrow's 200. The
    // limit is lowered to what is on offer less the insets, so narrow at 150 wraps at 150 −
    // across. Both tip kinds must agree.
    for (bool live : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << (live ? "source " : "text ") << c.style << " " << c.available);
            HFrame tip = live ? SourceTip(c.style, kLong)
                              : FrCreate(0, c.style, 5, UiTipTextProc, uintptr_t(TextEncodeString(kLong)), nullptr);
            FrAddHandler(TextOf(tip), ChildProbe, 0);
            // The tooltip look's insets are taken off what is on offer
            // and added to the child's answer.
            float insets[4];
            FrGetInsets(insets, tip);
            const float across = insets[0] + insets[2], down = insets[1] + insets[3];
            // The child answers limit by 30, and the tip adds its insets back: across to the width
            // and down to the height.
            const float limit = std::min(c.limit, c.available - across);
            Vec2 size{};
            FrMeasure(&size, tip, {c.available, 500});
            EXPECT_FLOAT_EQ(limit, s_offered.x);
            EXPECT_FLOAT_EQ(500 - down, s_offered.y);
            EXPECT_FLOAT_EQ(limit + across, size.x);
            EXPECT_FLOAT_EQ(30 + down, size.y);
            FrDestroy(tip);
        }
    }
}

TEST_F(UiTip, TextTipShowsItsText) {
    HFrame owner = FrCreate(0, 0, 1, FrDefBoxProc, 0, nullptr);
    FrSetRect(owner, {100, 100}, {80, 40});
    FrSetTip(owner, kUiTipStyleWide, UiTipTextProc, TextEncodeString(kSecond), 0);
    FrShowTip(owner);
    // The shown tip is the root's last child, and FrShowTip(0) removes it.
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    // Only the style bits under 0x3000 are compared, and they must carry the wide style given to
    // FrSetTip.
    EXPECT_EQ(uint32_t(kUiTipStyleWide), FrTestStyle(tip, 0x3000));
    HFrame text = TextOf(tip);
    ASSERT_NE(0u, text);
    EXPECT_EQ(640u, FrTestStyle(text, 0xFFFFFFFFu) & 0xFFFF);
    EXPECT_EQ(WordsOf(TextEncodeString(kSecond)), SourceWords(tip));
    FrShowTip(0);
    EXPECT_EQ(0u, FrGetChild(0, -1));
    FrDestroy(owner);
}

// Registered codes reach the source as broadcasts; its answer decides
// whether the text is built again.
TEST_F(UiTip, SourceRebuildsOnlyWhenItAsks) {
    // Only these two listed codes may reach the source as broadcasts.
    s_probe.codes = {0x10000066, 0x10000065};
    HFrame tip = SourceTip(0, kFirst);
    EXPECT_EQ(1, s_probe.made);
    EXPECT_EQ(1, s_probe.texts);
    EXPECT_EQ(WordsOf(TextEncodeString(kFirst)), SourceWords(tip));

    s_probe.textId = kSecond;
    s_probe.rebuildOn = {0x10000065};
    s_probe.offered.clear();
    s_probe.wparams.clear();
    // The stat event reaches the source as 0x10000066 with its wparam of 13. That code is not in
    // rebuildOn, so the answer is 0 and GetText is not called again.
    FrBroadcast(kChCliEventStat.code, 13, 0);
    EXPECT_EQ((std::vector<uint32_t>{0x10000066}), s_probe.offered);
    EXPECT_EQ((std::vector<uintptr_t>{13}), s_probe.wparams);
    EXPECT_EQ(1, s_probe.texts);
    EXPECT_EQ(WordsOf(TextEncodeString(kFirst)), SourceWords(tip));

    // The title event arrives as 0x10000065, which the source answers with 1, so the text is
    // fetched a second time and now gives kSecond.
    FrBroadcast(kChCliEventTitle.code, 4, 0);
    EXPECT_EQ(2, s_probe.texts);
    EXPECT_EQ(WordsOf(TextEncodeString(kSecond)), SourceWords(tip));

    // A code it did not list never arrives as a broadcast.
    FrBroadcast(kChCliEventFaction0);
    EXPECT_EQ(0, std::count(s_probe.offered.begin(), s_probe.offered.end(), 0x10000067u));
    FrDestroy(tip);
    // Destroying the tip deletes the source exactly once.
    EXPECT_EQ(1, s_probe.destroyed);
}

TEST_F(UiTip, SourceWithoutCodesHearsOnlyFrameCodes) {
    HFrame tip = SourceTip(0, kFirst);
    s_probe.rebuildOn = {0x10000066, 90};
    s_probe.textId = kSecond;
    // With no codes listed the broadcast is never offered, even though rebuildOn would have
    // answered it.
    FrBroadcast(kChCliEventStat.code, 0, 0);
    EXPECT_EQ(0, std::count(s_probe.offered.begin(), s_probe.offered.end(), 0x10000066u));
    EXPECT_EQ(WordsOf(TextEncodeString(kFirst)), SourceWords(tip));

    s_probe.offered.clear();
    s_probe.wparams.clear();
    // A message sent to the tip itself is offered with its wparam; 90 is in rebuildOn, so the text
    // is rebuilt.
    FrSendMessage(tip, 90, 7, 0);
    // The new text's own notifications from the markup child follow it.
    ASSERT_FALSE(s_probe.offered.empty());
    EXPECT_EQ(90u, s_probe.offered.front());
    EXPECT_EQ(7u, s_probe.wparams.front());
    EXPECT_EQ(WordsOf(TextEncodeString(kSecond)), SourceWords(tip));
    // Creation, destruction and measuring are the tip's own.
    for (uint32_t code : s_probe.offered) {
        SCOPED_TRACE(code);
        EXPECT_NE(4u, code);
        EXPECT_NE(9u, code);
        EXPECT_NE(52u, code);
    }
    Vec2 size{};
    FrMeasure(&size, tip, {300, 300});
    // Measuring the tip never reaches the source.
    EXPECT_EQ(0, std::count(s_probe.offered.begin(), s_probe.offered.end(), 52u));
    FrDestroy(tip);
    // Destroying the tip does not reach it either.
    EXPECT_EQ(0, std::count(s_probe.offered.begin(), s_probe.offered.end(), 11u));
}

// The framework makes and destroys the tip frame; the source lives exactly
// as long.
TEST_F(UiTip, SourceLivesWithTheTipFrame) {
    HFrame owner = FrCreate(0, 0, 1, FrDefBoxProc, 0, nullptr);
    FrSetRect(owner, {100, 100}, {80, 40});
    SourceRecord record = {{MakeSource}, kSecond};
    FrSetTip(owner, kUiTipStyleNarrow, UiTipSourceProc, &record, sizeof record);
    // FrSetTip alone makes no source. Showing the tip creates the frame and the source together,
    // and hiding it destroys both.
    EXPECT_EQ(0, s_probe.made);
    FrShowTip(owner);
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    EXPECT_EQ(1, s_probe.made);
    EXPECT_EQ(0, s_probe.destroyed);
    EXPECT_EQ(WordsOf(TextEncodeString(kSecond)), SourceWords(tip));
    FrShowTip(0);
    EXPECT_EQ(0u, FrGetChild(0, -1));
    EXPECT_EQ(1, s_probe.destroyed);
    FrDestroy(owner);
}

}  // namespace
