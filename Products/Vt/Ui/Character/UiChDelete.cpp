/*
 * Runs the confirm dialog for deleting a character. It keeps its own copy of the character's name
 * in the frame's user-data word, from create until destroy. It builds a prompt, an edit box and
 * Delete and Cancel buttons. Delete stays disabled until the typed text, once normalised, equals
 * that name. Either button tells the parent and then closes the dialog.
 */
#include "UiChDelete.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmName.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"

namespace {

constexpr const char* kSource = "UiChDelete";
constexpr uint32_t kNameLength = 20;
constexpr uint32_t kTypedCapacity = 64;  // the edit box holds no more
constexpr float kTextWidth = 300, kButtonWidth = 120, kMinWidth = 240;
constexpr uint32_t kFont = 8;

enum : uint32_t {
    kTextCancel = 24,
    kTextDelete = 448,
    kTextPrompt = 469,
};

// The stored copy of the name. It is only valid between the create and destroy messages, which set
// and clear the word.
const wchar_t* NameOf(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<const wchar_t*>(*m->userData);
}

void Create(const FrMessage* m) {
    const wchar_t* name = NameOf(m);
    HFrame frame = m->frame;
    FrSetFont(frame, kFont);
    FrCreate(frame, 0x300, kCharDeleteChildText, CtlTextProc, uintptr_t(TextEncodeStringArgs(kTextPrompt, 7, name, 0)),
             nullptr);
    // The edit box's maximum equals the capacity of the buffer that Check reads into, so typed
    // text fits with room for its terminator.
    HFrame edit = FrCreate(frame, 0x2C300, kCharDeleteChildEdit, UiCtlEditProc, 0, nullptr);
    FrSend(edit, kCtlEditSetMaximum, kTypedCapacity);
    HFrame remove = FrCreate(frame, 0x24300, kCharDeleteChildDelete, UiCtlButtonProc,
                             uintptr_t(TextEncodeString(kTextDelete)), nullptr);
    // Delete starts disabled; only Check turns it on, once the text matches.
    FrEnable(remove, 0);
    FrCreate(frame, 0x22300, kCharDeleteChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
             nullptr);
    FrSetFocus(edit);
}

// Typed text goes through the same normalisation as a new character's
// name, so that the player need not match its case and spacing exactly.
void Check(const FrMessage* m) {
    HFrame frame = m->frame;
    wchar_t typed[kTypedCapacity] = {};
    FrSend(FrGetChild(frame, kCharDeleteChildEdit), kCtlEditGetTextCode, kTypedCapacity, typed);
    // Forces a terminator in case the edit box filled the whole buffer.
    typed[kTypedCapacity - 1] = 0;
    NameValidate(typed);
    // Compared against the stored name as it was given, so a name that normalisation would alter
    // can never be matched.
    FrEnable(FrGetChild(frame, kCharDeleteChildDelete), StrCompareW(typed, NameOf(m)) == 0 ? 1 : 0);
}

template <class W>
void Notify(const FrMessage* m, FrNotice<W> code, std::type_identity_t<W> wparam = {}) {
    HFrame frame = m->frame;
    FrNotify(frame, code, wparam);
    // The parent may destroy the dialog while handling the notice, so the frame is checked before
    // destroying it here.
    if (FrIsValid(frame))
        FrDestroy(frame);
}

constexpr uint32_t kStackFlags = kFrDockTop | kFrDockLeft | kFrDockCutHeight;
constexpr uint32_t kEditFlags = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;
constexpr uint32_t kButtonFlags = kFrDockBottom | kFrDockRight | kFrDockCutWidth;

// A zero-sized client area is skipped. Each font-height inset leaves the gap that Measure counts
// after the prompt and after the edit box.
void Layout(HFrame frame, const FrLaidOutRecord* r) {
    if (r->clientWidth == 0 || r->clientHeight == 0)
        return;
    const float h = FrGetFontHeight(frame);
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    FrDock(FrGetChild(frame, kCharDeleteChildText), kStackFlags, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, h);
    FrDock(FrGetChild(frame, kCharDeleteChildEdit), kEditFlags, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, h);
    // Both buttons dock bottom-right, each at least the button width. Cancel is docked first and
    // Delete after it.
    for (int32_t id : {kCharDeleteChildCancel, kCharDeleteChildDelete}) {
        FrDockSize size = {kFrDockWidthAtLeast, kButtonWidth, 0, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, id), kButtonFlags, &rest, &size);
    }
}

// The width is the widest child, but never under the minimum. The height matches Layout. For
// example, a prompt 40 high, an edit box 20 high, a font 10 high and buttons 24 high give
// 40+10+20+10+24 = 104.
void Measure(HFrame frame, const FrMeasureRecord* m) {
    const float h = FrGetFontHeight(frame);
    float width = kMinWidth, height = 0, tallest = 0;
    for (int32_t id : {kCharDeleteChildText, kCharDeleteChildEdit}) {
        Vec2 size = {0, 0};
        FrMeasure(&size, FrGetChild(frame, id), {kTextWidth, 0});
        width = size.x > width ? size.x : width;
        height += size.y + h;
    }
    for (int32_t id : {kCharDeleteChildDelete, kCharDeleteChildCancel}) {
        Vec2 size = {0, 0};
        FrMeasure(&size, FrGetChild(frame, id), {kButtonWidth, 0});
        width = size.x > width ? size.x : width;
        tallest = size.y > tallest ? size.y : tallest;
    }
    m->size->x = width;
    m->size->y = height + tallest;
}

}  // namespace

uintptr_t CharDeleteProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        // The name pointer passed in at creation must be present. Its contents are copied when the
        // create message arrives.
        ASSERT_AS(record->userData, kSource);
        *record->base = CtlDefDialogProc;
        *record->baseUserData = 0;
        return 0;
    }
    case kFrCodeCreate.code: {
        // The name is the dialog's own from here on, in the chain entry's word.
        ASSERT_AS(w && m->userData, kSource);
        const auto* given = reinterpret_cast<const wchar_t*>(*FrWParam(kFrCodeCreate, w));
        ASSERT_AS(given, kSource);
        // The buffer is zero-filled with one spare character, so a copy of at most kNameLength
        // characters always ends in 0. Longer names are cut at that length.
        wchar_t* copy = static_cast<wchar_t*>(MEM_ALLOC((kNameLength + 1) * sizeof(wchar_t), kMemZero));
        for (uint32_t i = 0; i < kNameLength && given[i]; ++i)
            copy[i] = given[i];
        *m->userData = uintptr_t(copy);
        Create(m);
        break;
    }
    case kFrCodeDestroy.code:
        // Frees the copy made at create and clears the word, so NameOf asserts if it is used
        // afterwards.
        if (m->userData) {
            MemFree(reinterpret_cast<void*>(*m->userData));
            *m->userData = 0;
        }
        break;
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kCharDeleteChildEdit && n->code == kCtlEditNotifyChanged.code) {
            Check(m);
            // Handled notices return here without reaching the default procedure.
            return 0;
        }
        if (n->childId == kCharDeleteChildDelete && n->code == kCtlBtnNotifyClicked.code) {
            Notify(m, kCharDeleteNotifyConfirmed, NameOf(m));
            return 0;
        }
        if (n->childId == kCharDeleteChildCancel && n->code == kCtlBtnNotifyClicked.code) {
            Notify(m, kCharDeleteNotifyCancelled);
            return 0;
        }
        break;
    }
    case kFrCodeLaidOut.code:
        Layout(m->frame, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        Measure(m->frame, FrWParam(kFrCodeMeasure, w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
