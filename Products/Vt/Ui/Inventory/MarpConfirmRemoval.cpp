/*
 * Runs a dialog asking the player to confirm or cancel a removal, built from a parameter that
 * gives two items and a kind. The message uses the kind's text with the name of the second item,
 * or the first when the second is 0. Confirm and Cancel tell the parent the first item and destroy
 * the frame, and closing through the frame also notifies a cancel. Per-frame state lives in a
 * CConfirm kept in the frame's user word; it is allocated on create and freed on destroy, and it
 * also holds a word and a pair that callers store and read back by message.
 */
#include "MarpConfirmRemoval.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrText.h"
#include "ItCli.h"
#include "Mem.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include <algorithm>
#include <iterator>

namespace {

enum : uint32_t {
    kConfirmStyle = 0x24300,
    kCancelStyle = 0x22300,
    kMessageStyle = 0x300,
    kConfirmCaption = 32,
    kCancelCaption = 24,
    kNameFlags = 0xF7,
    kNoText = 0,
};

// By kind; kind 1 has no sentence.
constexpr uint32_t kTexts[] = {78775, kNoText, 79421, 78776, 78777, 78778, 78779, 78779, 78779, 78779};
// There is one text id for each kind.
static_assert(std::size(kTexts) == kMarpConfirmKinds);

struct CConfirm {
    HFrame frame;
    uint32_t itemA, itemB, kind;
    uintptr_t* word;  // allocated on first store
    // Two words, allocated zeroed on the first SetPair.
    uintptr_t* pair;
};

void Create(CConfirm* c, const MarpConfirmRemovalParam* p) {
    // A kind whose text is kNoText, such as kind 1, later fails the assertion in
    // MarpConfirmTextId.
    ASSERT(p && p->itemA && p->kind < kMarpConfirmKinds);
    c->itemA = p->itemA, c->itemB = p->itemB, c->kind = p->kind;
    HFrame confirm = FrCreate(c->frame, kConfirmStyle, kMarpConfirmButton, UiCtlButtonProc,
                              uintptr_t(TextEncodeString(kConfirmCaption)), nullptr);
    HFrame cancel = FrCreate(c->frame, kCancelStyle, kMarpCancelButton, UiCtlButtonProc,
                             uintptr_t(TextEncodeString(kCancelCaption)), nullptr);
    for (HFrame button : {confirm, cancel})
        FrSetHandlerFlags(button, UiCtlButtonProc, kUiBtnMinWidth100, 0);
    HFrame message = FrCreate(c->frame, kMessageStyle, kMarpMessage, CtlTextMlProc, 0, nullptr);
    const uint16_t* name = nullptr;
    // Names the second item when it is set and the first otherwise.
    ItCliBuildItemText(c->itemB ? c->itemB : c->itemA, kNameFlags, 0, 0, &name, nullptr);
    FrSend(message, kCtlTextMlSetText, TextEncodeStringArgs(MarpConfirmTextId(c->kind), 10, name, 0));
}

void Answer(CConfirm* c, FrNotice<uint32_t> notification) {
    // The notification is sent before FrDestroy, and nothing reads c afterward, because the
    // destroy handling deletes it.
    FrNotify(c->frame, notification, c->itemA);
    FrDestroy(c->frame);
}

Vec2 Measured(HFrame frame, int32_t id, Vec2 available) {
    Vec2 size{};
    // A missing child measures as zero.
    if (HFrame child = FrGetChild(frame, id))
        FrMeasure(&size, child, available);
    return size;
}

void Arrange(CConfirm* c, float width, float height) {
    const float line = FrGetFontHeight(c->frame);
    FrRect r = {0, 0, width, height};
    // The message takes the top of the area and cuts its height away, and one font line separates
    // it from the buttons.
    FrDock(FrGetChild(c->frame, kMarpMessage), kFrDockLeft | kFrDockTop | kFrDockCutHeight, &r, nullptr);
    FrRectInset(kFrDockTop, &r, line);
    FrRect kept = r;
    // Cancel first against the right edge, so that confirm stands left of it.
    for (int32_t id : {kMarpCancelButton, kMarpConfirmButton})
        FrDock(FrGetChild(c->frame, id), kFrDockTop | kFrDockRight | kFrDockCutWidth, &r, nullptr);
    const float buttons = std::max(Measured(c->frame, kMarpConfirmButton, {0, 0}).y,
                                   Measured(c->frame, kMarpCancelButton, {0, 0}).y);
    FrRectInset(kFrDockTop, &kept, buttons);
}

void Measure(CConfirm* c, const FrMeasureRecord* m) {
    const Vec2 confirm = Measured(c->frame, kMarpConfirmButton, {0, 0});
    const Vec2 cancel = Measured(c->frame, kMarpCancelButton, {0, 0});
    // For example, with buttons 100 by 24 each, a message 40 high and a font of 16, the width is
    // 200 and the height is 24 + 40 + 16 = 80.
    const float width = confirm.x + cancel.x;
    // The message wraps at the combined width of both buttons.
    const Vec2 message = Measured(c->frame, kMarpMessage, {width, 0});
    *m->size = {width, std::max(confirm.y, cancel.y) + message.y + FrGetFontHeight(c->frame)};
}

}  // namespace

uint32_t MarpConfirmTextId(uint32_t kind) {
    ASSERT(kind < kMarpConfirmKinds && kTexts[kind] != kNoText);
    return kTexts[kind];
}

uintptr_t MarpConfirmRemovalProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x30;
        return FrDefProc(m, w, l);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code: {
        // The kind starts out of range until Create fills it in, and the object is stored in the
        // user word before Create runs.
        auto* c = new CConfirm{m->frame, 0, 0, kMarpConfirmKinds, nullptr, nullptr};
        *m->userData = uintptr_t(c);
        Create(c, reinterpret_cast<const MarpConfirmRemovalParam*>(*FrWParam(kFrCodeCreate, w)));
        return FrDefProc(m, w, l);
    }
    default:
        break;
    }
    // Messages that arrive without an object, before create or after destroy, fall through to the
    // default procedure.
    auto* c = m->userData ? reinterpret_cast<CConfirm*>(*m->userData) : nullptr;
    if (!c)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeCreated.code:
        // The dialog handler with its close box is added only once the frame exists.
        FrAddHandler(m->frame, UiCtlDialogProc, kUiDlgCloseBox);
        return FrDefProc(m, w, l);
    case kFrCodeMayClose.code:
        // Closing through the frame is a cancel.
        FrNotify(m->frame, kMarpConfirmNotifyCancelled, c->itemA);
        return FrDefProc(m, w, l);
    case kFrCodeDestroy.code:
        // The stored word and pair are freed along with the state.
        MemFree(c->word);
        MemFree(c->pair);
        delete c;
        *m->userData = 0;
        return FrDefProc(m, w, l);
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->code == kCtlBtnNotifyClicked.code && n->childId == kMarpConfirmButton) {
            Answer(c, kMarpConfirmNotifyConfirmed);
            return 0;
        }
        if (n->code == kCtlBtnNotifyClicked.code && n->childId == kMarpCancelButton) {
            Answer(c, kMarpConfirmNotifyCancelled);
            return 0;
        }
        return FrDefProc(m, w, l);
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        Arrange(c, laid->clientWidth, laid->clientHeight);
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure.code:
        Measure(c, FrWParam(kFrCodeMeasure, w));
        return FrDefProc(m, w, l);
    case kMarpConfirmGetItem.code:
        *FrLParam(kMarpConfirmGetItem, l) = c->itemA;
        return 0;
    case kMarpConfirmGetWord.code:
        // A read requires an earlier SetWord.
        ASSERT(c->word);
        *FrLParam(kMarpConfirmGetWord, l) = *c->word;
        return 0;
    case kMarpConfirmGetPair.code: {
        ASSERT(c->pair);
        MarpConfirmPair* out = FrLParam(kMarpConfirmGetPair, l);
        out->word[0] = c->pair[0];
        out->word[1] = c->pair[1];
        return 0;
    }
    case kMarpConfirmSetWord.code:
        if (!c->word)
            c->word = static_cast<uintptr_t*>(MEM_ALLOC(sizeof(uintptr_t), kMemZero));
        *c->word = FrWParam(kMarpConfirmSetWord, w);
        return 0;
    case kMarpConfirmSetPair.code: {
        if (!c->pair)
            c->pair = static_cast<uintptr_t*>(MEM_ALLOC(2 * sizeof(uintptr_t), kMemZero));
        const MarpConfirmPair* in = FrWParam(kMarpConfirmSetPair, w);
        c->pair[0] = in->word[0];
        c->pair[1] = in->word[1];
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}
