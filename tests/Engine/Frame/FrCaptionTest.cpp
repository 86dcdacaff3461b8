/*
 * Tests caption and shortcut texts on frames, the language change and the font size, with texts
 * given as encoded string ids that the text cache decodes from one in-memory string file. The
 * fixture writes that file with "Close" at id 40 and "Esc" at id 41 and leaves it not ready, so
 * every decode waits until Arrive marks it ready and ticks the cache. Until then a test can see
 * empty texts and count the pending requests at the text system. The proc hook counts whole-frame
 * paints and records each code 64 broadcast, together with the watched frame's caption at that
 * moment.
 */
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "File.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <string>

// Nonclient texts and the language change, on a text context of their own
// whose one string file a test may hold back.
namespace {

using namespace FrTest;

// Number of entries written into the served string file; ids 40 and 41 fall inside it.
constexpr uint32_t kStrings = 256;
constexpr uint32_t kFileId = 7001;

using namespace TestTextFile;

class FrCaption : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    uint32_t paints = 0;     // code 8 with every layer
    std::vector<std::pair<uintptr_t, uintptr_t>> languages;  // code 64
    // The watched frame's caption read inside the code 64 handler, so a test sees which text the
    // frame held when the broadcast arrived; it stays empty while watched is 0.
    std::wstring captionAt64;
    HFrame watched = 0;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        // One letter for each of the kProcCount behaviours plus the terminator; each behaviour is
        // reset to its default and then given its letter.
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
            if (m->code == kFrCodePaint.code && reinterpret_cast<const FrPaintInfo*>(w)->layers == kFrAllLayers)
                ++paints;
            if (m->code == kFrEvtLanguage.code) {
                const FrLanguageRecord* record = FrWParam(kFrEvtLanguage, w);
                languages.push_back({record->language, record->flag});
                captionAt64 = watched ? FrGetCaption(watched) : L"";
            }
        };
        ServeOneFile(kFileId, kStrings);
        StringFileWriter w;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 40)
                w.Packed(L"Close");
            else if (id == 41)
                w.Packed(L"Esc");
            else
                w.Empty();
        }
        // The file's bytes are served but not ready, which keeps every decode request pending
        // until Arrive.
        s_file = {w.Bytes(), false};
        // Started before FrInitialize and finished after FrShutdown, so the check covers every
        // frame the framework makes in the test.
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        // Drops the calls recorded while the framework started, so tests see only their own.
        s_calls.clear();
    }
    void TearDown() override {
        // The hooks capture this; clearing them first keeps any message sent during FrShutdown
        // away from test state.
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        // Runs after FrShutdown and before the file operations are reset, so decodes a test left
        // waiting are served in teardown.
        Arrive();
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    // Makes the held-back file available and ticks the text cache, which delivers every decode
    // queued so far.
    static void Arrive() {
        s_file.ready = true;
        TextCacheTick(32);
    }
    static uint32_t PendingAtTheTextSystem() { return TextContextGet()->decoder.requests.Count(); }
    // A frame that shows, painted once so that nothing waits.
    HFrame Shown(int32_t id) {
        HFrame f = FrCreate(0, 0, id, P, 0, nullptr);
        FrSetRect(f, {10, 10}, {100, 50});
        FrLayoutAll();
        // One content update does the frame's first whole-frame paint, so a later paint count
        // holds only repaints.
        FrContentUpdate(0.02f);
        return f;
    }
};

// While its decode waits a text reads as empty and an update paints nothing; once the file arrives
// both texts resolve, and the next update repaints the frame exactly once.
TEST_F(FrCaption, TextsAreEmptyUntilDecodedThenTheFrameIsPaintedAgain) {
    HFrame f = Shown(1);
    paints = 0;
    FrSetCaption(f, TextEncodeString(40));
    FrSetCaptionShortcut(f, TextEncodeString(41));
    EXPECT_STREQ(L"", FrGetCaption(f));
    EXPECT_STREQ(L"", FrGetCaptionShortcut(f));
    FrContentUpdate(0.02f);
    EXPECT_EQ(0u, paints);
    Arrive();
    EXPECT_STREQ(L"Close", FrGetCaption(f));
    EXPECT_STREQ(L"Esc", FrGetCaptionShortcut(f));
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, paints);
    // Another frame has neither text.
    EXPECT_STREQ(L"", FrGetCaption(Shown(2)));
}

TEST_F(FrCaption, ANewTextReplacesTheOldAndItsPendingDecode) {
    HFrame f = Shown(1);
    FrSetCaption(f, TextEncodeString(41));
    FrSetCaption(f, TextEncodeString(40));
    // The request for id 41 was replaced by the one for id 40, so a single request is pending.
    EXPECT_EQ(1u, PendingAtTheTextSystem());
    Arrive();
    EXPECT_STREQ(L"Close", FrGetCaption(f));
    FrSetCaption(f, TextEncodeString(41));
    EXPECT_STREQ(L"Esc", FrGetCaption(f));  // cached: at once
}

// Three requests are pending: f's caption, f's shortcut and g's caption. Destroying f takes away
// its two and leaves g's one.
TEST_F(FrCaption, ADestroyedFrameCancelsBothDecodes) {
    HFrame f = Shown(1);
    HFrame g = Shown(2);
    FrSetCaption(f, TextEncodeString(40));
    FrSetCaptionShortcut(f, TextEncodeString(41));
    FrSetCaption(g, TextEncodeString(41));
    ASSERT_EQ(3u, PendingAtTheTextSystem());
    FrDestroy(f);
    EXPECT_EQ(1u, PendingAtTheTextSystem());
    Arrive();
    EXPECT_STREQ(L"Esc", FrGetCaption(g));
}

// A language change decodes every caption again from its source: the old
// display text does not stay in front of the new one.
TEST_F(FrCaption, LanguageChangeDecodesTheCaptionsAgainBeforeCode64) {
    HFrame f = Shown(1);
    watched = f;
    FrRegisterBroadcast(f, kFrCodeLanguage);
    FrSetCaption(f, TextEncodeString(40));
    // Changing the language while the decode is pending still leaves just one request.
    FrSetLanguage(3, 1);  // while the first decode is pending
    EXPECT_EQ(1u, PendingAtTheTextSystem());
    Arrive();
    EXPECT_STREQ(L"Close", FrGetCaption(f));
    paints = 0;
    FrSetLanguage(3, 1);
    // With the file ready, the caption is decoded again before code 64 is sent, so the handler
    // already reads the new text.
    EXPECT_EQ(L"Close", captionAt64);
    EXPECT_STREQ(L"Close", FrGetCaption(f));
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, paints);
    ASSERT_EQ(2u, languages.size());
    EXPECT_EQ(3u, languages[1].first);
    EXPECT_EQ(0u, languages[1].second);
}

// In these four cases bit 0 of the flags skips the reset of the font language and the layout, and
// bit 1 gives the word 1 in code 64.
TEST_F(FrCaption, LanguageFlagsChooseWhetherFontsAndLayoutAreReset) {
    static const struct {
        uint32_t flags;
        bool reset;
        uintptr_t word;
    } kCases[] = {{1, false, 0}, {2, true, 1}, {3, false, 1}, {0, true, 0}};
    HFrame f = Shown(1);
    FrRegisterBroadcast(f, kFrCodeLanguage);
    uint32_t language = 5;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        // The font language goes back to 0 and the layout is run, so a reset shows up as the new
        // language and as the frame queued again for layout.
        FrFontSetLanguage(0);
        FrLayoutAll();
        languages.clear();
        // Each case uses a new language, 6 through 9.
        FrSetLanguage(++language, c.flags);
        EXPECT_EQ(c.reset ? language : 0u, FrFontGetLanguage());
        EXPECT_EQ(c.reset, ListLinkIsLinked(&FrGetRecord(f)->rect.queueLink));
        ASSERT_EQ(1u, languages.size());
        EXPECT_EQ(language, languages[0].first);
        EXPECT_EQ(c.word, languages[0].second);
    }
}

// Below level 0 each level makes the layout 10 % smaller, so the screen
// holds more layout units.
TEST_F(FrCaption, FontSizeSetsTheLevelTheScreenSizeAndTheLayout) {
    HFrame f = Shown(1);
    Vec2 before;
    FrGetScreenSize(&before);
    // Level -2 is two steps of 10 %, which gives a factor of 0.8, so each side of the screen
    // becomes before / 0.8 layout units.
    FrSetFontSize(-2);
    EXPECT_EQ(-2, FrGetFontSize());
    EXPECT_EQ(-2, FrFontGetSizeLevel());
    Vec2 after;
    FrGetScreenSize(&after);
    EXPECT_NEAR(before.x / 0.8f, after.x, 0.01f);
    EXPECT_NEAR(before.y / 0.8f, after.y, 0.01f);
    // The change of level queues the frame for layout again.
    EXPECT_TRUE(ListLinkIsLinked(&FrGetRecord(f)->rect.queueLink));
    FrSetFontSize(0);
    FrGetScreenSize(&after);
    EXPECT_NEAR(before.x, after.x, 0.01f);
    EXPECT_EQ(0, FrIsFontSizeAuto());
}

// Passing null as the caption text ends the process with code 1 and a message naming
// FrNonclient.cpp. The setup runs inside the death test's own block.
TEST(FrCaptionDeathTest, NullText) {
    EXPECT_EXIT(
        {
            PropContext* props = PropContextCreate(kPropInteractive);
            ExeThreadSetSlots(props);
            FrInitialize(nullptr);
            FrSetCaption(FrCreate(0, 0, 1, P, 0, nullptr), nullptr);
        },
        testing::ExitedWithCode(1), "FrNonclient.cpp");
}

}  // namespace
