/*
 * Tests the concise-mode offer dialog on ActAccountFixture. Clicking either answer clears the
 * offer flag, stores the chosen concise flag, posts one notification and closes the dialog. The
 * shell's service table points at this dialog's procedure. A long intro text makes the measured
 * dialog taller without making it wider, while a long button caption widens it. Offer creates
 * child 7 and lays it out before each check.
 */
#include "ActAccountTestSupport.h"
#include "ActConcise.h"
#include "FrRect.h"
#include "PrApi.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "TextApi.h"
#include "UiRootLocal.h"

namespace {

class ActConcise : public ActAccountFixture {
protected:
    HFrame Offer() {
        HFrame offer = FrCreate(parent, 0, 7, ActConciseOfferProc, 0, nullptr);
        FrLayoutAll();
        return offer;
    }
    // Keeps only notification codes from 6 upward sent by the given frame, in the order they
    // arrived.
    std::vector<uint32_t> Heard(HFrame from) const {
        std::vector<uint32_t> out;
        for (const CtlTest::Note& n : notes)
            if (n.frame == from && n.code >= 6)
                out.push_back(n.code);
        return out;
    }
};

TEST_F(ActConcise, EitherAnswerSwitchesTheOfferOff) {
    static const struct {
        const char* name;
        int32_t button;
        uint32_t concise;
        uint32_t notification;
    } kCases[] = {
        {"concise", kActConciseChildConcise, 1, 6},
        {"full", kActConciseChildFull, 0, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrSetFlag(kActConcisePrefOffer, 1);
        // The concise flag starts as the opposite of the expected answer, so the check proves the
        // click wrote it.
        PrSetFlag(kActConcisePrefConcise, 1 - c.concise);
        notes.clear();
        HFrame offer = Offer();
        EXPECT_TRUE(FrTestStyle(offer, 0x30));
        FrNotify(FrGetChild(offer, c.button), kCtlBtnNotifyClicked);
        EXPECT_EQ(0u, PrGetFlag(kActConcisePrefOffer));
        EXPECT_EQ(c.concise, PrGetFlag(kActConcisePrefConcise));
        EXPECT_EQ(std::vector<uint32_t>{c.notification}, Heard(offer));
        // Passes when the dialog is either already gone or in the middle of being destroyed.
        EXPECT_TRUE(!FrIsValid(offer) || FrIsDestroying(offer));
        FrLayoutAll();
    }
}

TEST_F(ActConcise, TheScreenManagerOpensThisDialog) {
    // The screen manager makes its child 7 from this procedure, and only
    // while flag 37 is set (its own tests hold the flag's part).
    EXPECT_EQ(FrProc(ActConciseOfferProc), UiShellRealServices().procs.accountOffer);
}

TEST_F(ActConcise, LongTextsWidenTheDialog) {
    HFrame offer = Offer();
    Vec2 narrow = {};
    FrMeasure(&narrow, offer, {0, 0});
    EXPECT_GE(narrow.x, 400.0f);
    // A long explanation is broken into lines at the dialog's width: the
    // dialog grows taller, not wider.
    std::wstring words;
    for (int i = 0; i < 40; ++i)
        words += L"several words ";
    CtlTextMlSetText(FrGetChild(offer, kActConciseChildIntro), TextEncodeStringArgs(8, 7, words.c_str(), 0));
    for (int i = 0; i < 4; ++i)
        TextCacheTick(32);
    FrLayoutAll();
    Vec2 tall = {};
    FrMeasure(&tall, offer, {0, 0});
    // Forty repeats of the phrase wrap inside the fixed width, so the width measures the same and
    // only the height grows.
    EXPECT_EQ(narrow.x, tall.x);
    EXPECT_GT(tall.y, narrow.y);
    // A caption longer than 400 units widens it.
    const std::wstring caption(60, L'W');
    // A caption of 60 'W' characters must push the width past the starting width by more than 100
    // units.
    FrSend(FrGetChild(offer, kActConciseChildConcise), kCtlBtnSetEncoded, TextEncodeStringArgs(8, 7, caption.c_str(), 0));
    for (int i = 0; i < 4; ++i)
        TextCacheTick(32);
    FrLayoutAll();
    Vec2 wide = {};
    FrMeasure(&wide, offer, {0, 0});
    EXPECT_GT(wide.x, narrow.x + 100);
}

}  // namespace
