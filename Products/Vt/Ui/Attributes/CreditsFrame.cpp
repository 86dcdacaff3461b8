/*
 * Shows one chapter's credits in one of two modes. Browsing places a chapter drop list over a
 * scroll view that holds a frame list. Rolling makes the frame list a direct child and scrolls it
 * on each time step. CreditsShowChapter fills the list with one CreditsCategoryProc item per
 * credits line. OnSizeChanged positions the list and sets endOffset. CreditsRollStep advances
 * offset until it passes endOffset and the frame destroys itself.
 */
#include "Credits.h"
#include "ConstChapter.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrApi.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "TextApi.h"
#include "Time.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"

namespace {

constexpr uint32_t kChapters = 5;

class CCreditsFrame : public UiClassWindow {
public:
    uint32_t lastMs = 0;
    float offset = 0;
    float endOffset = 0;

    bool Browsing() const { return FrTestStyle(frame, kCreditsBrowse) != 0; }
    // In browsing mode child 0 is the scroll view, so the list is its content; when rolling, child
    // 0 is the list itself.
    HFrame List() const {
        HFrame child = FrGetChild(frame, 0);
        return Browsing() ? CtlViewGetContent(child) : child;
    }
    void OnCreate(const uintptr_t*) override {
        if (Browsing()) {
            const CtlViewChild list = {0, CtlFrameListProc, 0};
            FrCreate(frame, 0x20000, 0, UiCtlScrollViewProc, uintptr_t(&list), nullptr);
            HFrame chapters = FrCreate(frame, 0x100, 1, UiCtlDropListProc, 0, nullptr);
            // Items carry the chapter number, 1 to kChapters, as their value, and
            // CreditsShowChapter selects index chapter - 1 to match.
            for (uint32_t i = 1; i <= kChapters; ++i)
                CtlDropListAddItem(chapters, TextEncodeString(ConstChapterNameId(i)), i);
            return;
        }
        HFrame list = FrCreate(frame, 0x100, 0, CtlFrameListProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        lastMs = TimeGetMs();
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 1 || n->code != kCtlDropListNotifyChosen.code)
            return;
        FrCodePair pair = {n->wparam, 0};
        FrSend(FrGetChild(frame, 1), kCtlDropListGetValue, &pair);
        CreditsShowChapter(uint32_t(pair.second));
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (Browsing()) {
            FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
            FrDock(FrGetChild(frame, 1), 0x130, &rect, nullptr);
            FrDock(FrGetChild(frame, 0), 0x60, &rect, nullptr);
            return;
        }
        HFrame list = FrGetChild(frame, 0);
        Vec2 m = {0, 0};
        FrMeasure(&m, list, {r->clientWidth, 0});
        // The list is measured at the client width and placed its own height above the top;
        // endOffset is that height plus the client height, so an 800-tall list in a 600-tall frame
        // ends at 1400, about 87.5 seconds at 0.016 units per ms.
        FrSetRect(list, {0, -m.y}, m);
        endOffset = m.y + r->clientHeight;
    }
    void OnTimeStep(const FrTimeStepRecord*) override { CreditsRollStep(); }
    void CreditsRollStep() {
        if (Browsing())
            return;
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond
        // counter.
        offset += float(uint32_t(now - lastMs)) * kCreditsUnitsPerMs;
        lastMs = now;
        if (offset > endOffset) {
            FrDestroy(frame);
            return;
        }
        FrSetScrollOffset(frame, {0, offset});
    }
    void CreditsShowChapter(uint32_t chapter) {
        // Only the browsing layout has the drop list, so rolling frames skip the selection.
        if (HFrame chapters = FrGetChild(frame, 1))
            FrSend(chapters, kCtlDropListSelect, chapter - 1);
        HFrame list = List();
        FrSend(list, kCtlFrameListClear);
        uint32_t cursor = 0;
        while (const ConstChapter::CCreditsLine* line = ConstCreditsNext(chapter, &cursor))
            CtlFrameListAddItem(list, int32_t(cursor), {0, CreditsCategoryProc, uintptr_t(line)});
        FrRequestLayout(frame);
    }
};

}  // namespace

uintptr_t CreditsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCreditsShowChapter.code:
        UiCtlInstanceGetObject<CCreditsFrame>(m)->CreditsShowChapter(FrWParam(kCreditsShowChapter, w));
        return 0;
    case kCreditsGetOffset.code:
        *FrLParam(kCreditsGetOffset, l) = UiCtlInstanceGetObject<CCreditsFrame>(m)->offset;
        return 0;
    default:
        return UiCtlInstance<CCreditsFrame>(m, w, l);
    }
}
