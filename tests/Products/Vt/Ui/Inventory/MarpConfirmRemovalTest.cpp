/*
 * Checks the removal-confirmation dialog: which sentence each kind uses, which item the sentence
 * names, the notification sent on confirm, cancel or close, and the creator's words the dialog
 * stores and returns. The fixture gives items 40 and 41 different name texts so a test can tell
 * which item was named. Expected builds the sentence from the item client's name builder and the
 * text encoder; Message reads the same sentence back from the dialog's message child.
 */
#include "PvpTestSupport.h"
#include "CtlTextMl.h"
#include "MarpConfirmRemoval.h"

namespace {

struct MarpConfirm : GmItemsTest {
    HFrame parent = 0;
    PvpTest::PrefsForDialogs prefs;
    void SetUp() override {
        GmItemsTest::SetUp();
        prefs.Start();
        parent = MakeParent();
        // Two items named apart.
        for (uint32_t id : {40u, 41u}) {
            // The 162 record sets up the item's looks, then the 164 record gives it its name text;
            // both are needed before the item client can build a name.
            ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
            ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, 1});
            r.Text(4, TextEncodeString(id == 40 ? 600 : 601));
            ItCliOnMsg164(r.Data(), nullptr);
        }
    }
    void TearDown() override {
        FrDestroy(parent);
        prefs.Stop();
        GmItemsTest::TearDown();
    }
    // The parameter block lives only on this call's stack, so the later queries in the tests
    // depend on the dialog keeping its own copy of a, b and kind.
    HFrame Open(uint32_t a, uint32_t b, uint32_t kind) {
        const MarpConfirmRemovalParam param = {a, b, kind};
        return FrCreate(parent, 0, 80, MarpConfirmRemovalProc, uintptr_t(&param), nullptr);
    }
    // Zero characters, such as a terminator, are skipped so the result compares with Expected,
    // which stops at the first zero.
    static Words Message(HFrame dialog) {
        Array<wchar_t> text;
        FrSend(FrGetChild(dialog, kMarpMessage), kCtlTextMlGetSource, {}, &text);
        Words words;
        for (wchar_t c : text)
            if (c)
                words.push_back(uint16_t(c));
        return words;
    }
    static Words Expected(uint32_t textId, uint32_t item) {
        const uint16_t* name = nullptr;
        // The item's name is passed as argument 10 of the sentence, the same way the dialog is
        // expected to format it.
        ItCliBuildItemText(item, 0xF7, 0, 0, &name, nullptr);
        const uint16_t* text = TextEncodeStringArgs(textId, 10, name, 0);
        Words words;
        for (const uint16_t* c = text; *c; ++c)
            words.push_back(*c);
        return words;
    }
};

TEST(MarpConfirmText, KindsShareTheirSentences) {
    // Indexed by kind; kinds 6 to 9 share one sentence, and kind 1 is checked separately because
    // it exits the process.
    const uint32_t texts[] = {78775, 0, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779};
    for (uint32_t kind = 0; kind < 10; ++kind)
        if (kind != 1)
            EXPECT_EQ(texts[kind], MarpConfirmTextId(kind)) << kind;
}

TEST(MarpConfirmTextDeathTest, KindOneHasNoSentence) {
    EXPECT_EXIT(MarpConfirmTextId(1), testing::ExitedWithCode(1), "MarpConfirmRemoval\\.cpp");
}

// The sentence names item B when it is given; both answers carry item A.
TEST_F(MarpConfirm, NamesItemBAndAnswersWithItemA) {
    // With a second item given, kind 7 names item 41, not item 40.
    HFrame dialog = Open(40, 41, 7);
    EXPECT_EQ(Expected(78779, 41), Message(dialog));
    EXPECT_NE(Expected(78779, 40), Message(dialog));
    // Confirming destroys the dialog, and the notice carries item A, not the item the sentence
    // named.
    Click(FrGetChild(dialog, kMarpConfirmButton));
    EXPECT_FALSE(FrGetChild(parent, 80));
    EXPECT_EQ((std::vector<GmHeard>{{80, kMarpConfirmNotifyConfirmed.code, {40}}}), TakeHeard());

    dialog = Open(40, 41, 2);
    EXPECT_EQ(Expected(79421, 41), Message(dialog));
    Click(FrGetChild(dialog, kMarpCancelButton));
    EXPECT_FALSE(FrGetChild(parent, 80));
    EXPECT_EQ((std::vector<GmHeard>{{80, kMarpConfirmNotifyCancelled.code, {40}}}), TakeHeard());

    // With b at 0 the sentence falls back to naming item A.
    dialog = Open(40, 0, 0);
    EXPECT_EQ(Expected(78775, 40), Message(dialog));
    FrDestroy(dialog);
}

// Closing through the frame is a cancel.
TEST_F(MarpConfirm, ClosingAnswersLikeCancel) {
    HFrame dialog = Open(41, 0, 9);
    // Clears anything heard while opening, so only the close is checked.
    TakeHeard();
    FrClose(dialog);
    EXPECT_EQ((std::vector<GmHeard>{{80, kMarpConfirmNotifyCancelled.code, {41}}}), TakeHeard());
    // Closing may already have destroyed the frame, so it is destroyed here only if still valid.
    if (FrIsValid(dialog))
        FrDestroy(dialog);
}

// What the creator keeps in the dialog comes back unchanged.
TEST_F(MarpConfirm, KeepsTheCreatorsWords) {
    HFrame dialog = Open(40, 0, 3);
    uint32_t item = 0;
    FrSend(dialog, kMarpConfirmGetItem, {}, &item);
    EXPECT_EQ(40u, item);
    FrSend(dialog, kMarpConfirmSetWord, 0xABCD);
    const MarpConfirmPair pair = {{7, 0x12345678}};
    FrSend(dialog, kMarpConfirmSetPair, &pair);
    uintptr_t word = 0;
    FrSend(dialog, kMarpConfirmGetWord, {}, &word);
    const MarpConfirmPair back = FrAsk(dialog, kMarpConfirmGetPair);
    EXPECT_EQ(0xABCDu, word);
    EXPECT_EQ(7u, back.word[0]);
    EXPECT_EQ(0x12345678u, back.word[1]);
    FrDestroy(dialog);
}

}  // namespace
