/*
 * Builds and shows the account's unlock credits as one formatted text, one entry per credit group
 * that has credits available. VnAccountFeaturesText formats each available group through
 * GroupText, wraps the group tied to the page's points kind in colour markup, and joins the
 * entries with pair, list and last templates inside a frame template. CVnFeaturesSummary owns a
 * single multi-line text child and a points kind, and rebuilds the text in Refresh. The proc
 * refreshes when the kind changes or an account counter broadcast arrives, and answers an is-empty
 * query without needing the instance.
 */
#include "VnLocal.h"
#include "ConstAccount.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

// The account's unlock credits on the unlock pages, the group that would
// pay for the page's selection highlighted. The page hides it while the
// account has no credits.

namespace {

constexpr uint32_t kTextNothing = 3, kTextNone = 100298;
constexpr uint32_t kTextGroup = 1065, kTextFrame = 1066, kTextPair = 1067, kTextList = 1068, kTextLast = 1069;
constexpr uint32_t kTextLiteral = 8;

// Formats one group as its available credit count plus its feature name, using kTextNothing when
// the name id is kTextNone; only the highlighted group gets the open and close literals around it.
const uint16_t* GroupText(uint32_t group, uint32_t highlighted) {
    const uint32_t name = ConstAccountFeatureNameId(VnCreditGroupFeature(group));
    const uint16_t* text = TextEncodeStringArgs(kTextGroup, 1, VnCreditGroupAvailable(group), 10,
                                                TextEncodeString(name == kTextNone ? kTextNothing : name), 0);
    if (group != highlighted)
        return text;
    const uint16_t* open = TextEncodeStringArgs(kTextLiteral, 7, L"<c=@Quest>", 0);
    const uint16_t* close = TextEncodeStringArgs(kTextLiteral, 7, L"</c>", 0);
    return TextEncodeConcat(TextEncodeConcat(open, text), close);
}

class CVnFeaturesSummary : public UiClassWindow {
public:
    // The text child must exist before Refresh, because Text() asserts on it.
    void OnCreate(const uintptr_t*) override {
        ASSERT(FrTestStyle(frame, kVnFeaturesSummaryStyle));
        FrCreate(frame, 0x300, kVnFeaturesSummaryChildText, CtlTextMlProc, 0, nullptr);
        Refresh();
        FrRegisterBroadcast(frame, kAcctCliEventCounter.code);
    }
    // The text child fills the whole client area.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Text(), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { FrGetChildRect(frame, m); }

    HFrame Text() const {
        HFrame text = FrGetChild(frame, kVnFeaturesSummaryChildText);
        ASSERT(text);
        return text;
    }
    void Refresh() {
        ASSERT(FrTestStyle(frame, kVnFeaturesSummaryStyle));
        CtlTextMlSetText(Text(), VnAccountFeaturesText(kind));
    }

    // Starts as none and changes only through kVnFeaturesSummarySetKind.
    uint32_t kind = kVnPointsKindNone;
};

}  // namespace

const uint16_t* VnAccountFeaturesText(uint32_t pointsKind) {
    const uint32_t highlighted = VnCreditGroupOfKind(pointsKind);
    const uint16_t* texts[kVnCreditGroups] = {};
    uint32_t count = 0;
    // Counts down from kVnCreditGroups - 1 so the unsigned test never wraps, which puts the
    // highest-numbered available group first: with groups 0 and 2 available, texts = {g2, g0}.
    for (uint32_t group = kVnCreditGroups; group-- > 0;)
        if (VnCreditGroupAvailable(group))
            texts[count++] = GroupText(group, highlighted);
    const uint16_t* all = nullptr;
    if (count == 0) {
        all = TextEncodeString(kTextNothing);
    } else if (count == 1) {
        all = texts[0];
    } else if (count == 2) {
        all = TextEncodeStringArgs(kTextPair, 10, texts[0], 11, texts[1], 0);
    } else {
        // With count 4 this builds Last(t2, t3), then List(t1, …), then List(t0, …), so each
        // earlier entry is prepended to the joined tail.
        all = TextEncodeStringArgs(kTextLast, 10, texts[count - 2], 11, texts[count - 1], 0);
        for (uint32_t i = count - 2; i-- > 0;)
            all = TextEncodeStringArgs(kTextList, 10, texts[i], 11, all, 0);
    }
    // Even the no-credits case is wrapped in the frame template.
    return TextEncodeStringArgs(kTextFrame, 10, all, 0);
}

uintptr_t VnAccountFeaturesSummaryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kVnFeaturesSummaryIsEmpty.code: {
        ASSERT(l);
        // Stops at the first available group; writes 1 only when none has credits.
        uint32_t any = 0;
        for (uint32_t group = 0; group < kVnCreditGroups && !any; ++group)
            any = VnCreditGroupAvailable(group);
        *FrLParam(kVnFeaturesSummaryIsEmpty, l) = any ? 0 : 1;
        break;
    }
    case kVnFeaturesSummarySetKind.code: {
        auto* self = UiCtlInstanceGetObject<CVnFeaturesSummary>(m);
        // Refreshes only on a real change of kind.
        if (self->kind != FrWParam(kVnFeaturesSummarySetKind, w)) {
            self->kind = FrWParam(kVnFeaturesSummarySetKind, w);
            self->Refresh();
        }
        break;
    }
    case kAcctCliEventCounter.code:
        UiCtlInstanceGetObject<CVnFeaturesSummary>(m)->Refresh();
        break;
    default:
        // Only codes below kFrFirstControlCode go to the instance; the cases handled above also
        // fall through to FrDefProc.
        if (m->code < kFrFirstControlCode)
            return UiCtlInstance<CVnFeaturesSummary>(m, w, l);
        break;
    }
    return FrDefProc(m, w, l);
}
