#include "FrCodes.h"
#include "UiCountdown.h"
#include "UiCtlDialog.h"
#include "UiOptionsTestSupport.h"
#include "DlgMsg.h"
#include "EncodedWords.h"
#include "FrTimer.h"
#include "TextApi.h"

namespace {

// The parent keeps its children's notifications, the spy on top of the
// dialog the texts it is given.
std::vector<uint32_t> s_notes;
std::vector<Words> s_texts;

uintptr_t ParentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The framework's own notices (created, measured, destroyed) left out.
    if (m->code == kFrCodeChildNotify.code && reinterpret_cast<const FrNotifyRecord*>(w)->code > kFrNotifyPressed.code)
        s_notes.push_back(reinterpret_cast<const FrNotifyRecord*>(w)->code);
    return FrDefProc(m, w, l);
}
uintptr_t SpyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kDlgMsgSetText.code)
        s_texts.push_back(WordsOf(reinterpret_cast<const uint16_t*>(w)));
    return FrDefProc(m, w, l);
}

struct Countdown : UiOptionsFixture {
    HFrame parent = 0;
    Words message;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        s_notes.clear();
        s_texts.clear();
        parent = FrCreate(0, 0, 3, ParentProc, 0, nullptr);
        message = WordsOf(TextEncodeString(1373));
    }
    void TearDown() override {
        if (FrIsValid(parent))
            FrDestroy(parent);
        UiOptionsFixture::TearDown();
    }
    HFrame Open(uint32_t seconds) {
        HFrame dialog = FrCreate(parent, 0, 8, UiCountdownProc, uintptr_t(message.data()), nullptr);
        FrAddHandler(dialog, UiCtlDialogProc, 0);
        FrAddHandler(dialog, SpyProc, 0);
        UiCountdownStart(dialog, seconds);
        return dialog;
    }
    Words Shown(uint32_t left) const {
        return WordsOf(TextEncodeStringArgs(1416, 10, message.data(), 1, left, 0));
    }
};

}  // namespace

// All the seconds show at once, then one fewer each second, and the parent
// hears 9 after the last one.
TEST_F(Countdown, CountsDownAndTimesOut) {
    HFrame dialog = Open(15);
    // The caller's text is copied: a change of its buffer changes nothing.
    Words original = message;
    message.assign(message.size(), 0);
    message = original;
    Draw(16);
    ASSERT_EQ(1u, s_texts.size());
    EXPECT_EQ(Shown(15), s_texts[0]);
    for (uint32_t left = 14; left >= 1; --left) {
        SCOPED_TRACE(left);
        Draw(1000);
        ASSERT_EQ(16 - left, s_texts.size());
        EXPECT_EQ(Shown(left), s_texts.back());
        EXPECT_TRUE(s_notes.empty());
        EXPECT_TRUE(FrIsValid(dialog));
    }
    Draw(1000);
    EXPECT_EQ(Shown(0), s_texts.back());
    EXPECT_EQ(std::vector<uint32_t>{kUiCountdownTimedOut.code}, s_notes);
    EXPECT_FALSE(FrIsValid(dialog) && !FrIsDestroying(dialog));
}

// A tick that comes late by more than the seconds left ends the count-down
// at once.
TEST_F(Countdown, LateTickEndsAtOnce) {
    static const struct {
        uint32_t seconds;
        uint32_t lateMs;
        bool ended;
        uint32_t left;
    } kCases[] = {{5, 7000, true, 0}, {5, 5000, true, 0}, {5, 3000, false, 2}, {15, 14400, false, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.lateMs << " ms");
        s_texts.clear();
        s_notes.clear();
        HFrame dialog = Open(c.seconds);
        Draw(16);
        Draw(c.lateMs);
        ASSERT_EQ(2u, s_texts.size());
        EXPECT_EQ(Shown(c.left), s_texts.back());
        EXPECT_EQ(c.ended, !s_notes.empty());
        if (!c.ended)
            FrDestroy(dialog);
    }
}

// The box's own buttons still reach the parent; closing it early frees the
// text and the record without a tick ever coming.
TEST_F(Countdown, ButtonsPassToTheParent) {
    HFrame dialog = Open(15);
    Draw(16);
    FrNotify(dialog, kDlgMsgNotifyButton6);
    EXPECT_EQ(std::vector<uint32_t>{kDlgMsgNotifyButton6.code}, s_notes);
    FrDestroy(dialog);
    Draw(2000);
    EXPECT_EQ(1u, s_texts.size());
}
