/*
 * Runs the rename dialog as a window class. Creation copies the old name and builds the prompt,
 * the edit box and two buttons, and every edit change re-runs the validation that enables Rename
 * only for a non-empty name that differs from the old one. Rename copies the typed name into
 * sentName, disables the dialog and opens a network wait child, whose presence marks a request
 * under way. The posted answer removes that child and re-enables the dialog, then is matched
 * against oldName and sentName before it notifies the parent, ends silently on a cancel, or shows
 * an error child. Account calls go through a swappable services table.
 */
#include "UiChRename.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GcApi.h"
#include "Log.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include "UiOptions.h"

namespace {

constexpr const char* kSource = "UiChRename";
// Names hold at most 20 wide units; the dialog's buffers keep one more for the terminator, and the
// edit box is capped at 21 so its text fits them.
constexpr uint32_t kNameLength = 20;
constexpr uint32_t kAccountEvents = 66;
constexpr float kButtonMinWidth = 100;
// OnMeasure lays out at the available width capped at this, and an available width of 0 or less
// also takes the cap.
constexpr float kMaxWidth = 450;
constexpr uint32_t kStackFlags = kFrDockTop | kFrDockLeft | kFrDockCutHeight;
constexpr uint32_t kButtonFlags = kFrDockBottom | kFrDockRight | kFrDockCutWidth;

enum : uint32_t {
    kTextCancel = 444,
    kTextConfirm = 445,
    kTextPrompt = 446,
};

// The answer as the account client posts it: the result, then the old and
// the new name.
struct Answer {
    // 0 renamed, 1 cancelled, any other value an error code shown through UiShowRequestError.
    uint32_t result;
    wchar_t oldName[kNameLength];
    wchar_t newName[kNameLength];
};
// A 4-byte result and two 20-unit arrays: 4 + 2 × 40 = 84 with two-byte wchar_t; posted answers
// shorter than this are dropped.
static_assert(sizeof(Answer) == 84);

constexpr CharRenameServices kReal = {GcRenameCharacter, GcCancelRequests};
// Every account call goes through this pointer; CharRenameSetServices stores the given table's
// address, not a copy.
const CharRenameServices* s = &kReal;

// Exact, over at most 20 wide code units.
bool SameName(const wchar_t* a, const wchar_t* b) {
    // Stops at the first differing unit or the first shared terminator, so units after it never
    // count; two names equal in all 20 units match even without a terminator.
    for (uint32_t i = 0; i < kNameLength; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

class CRename : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override { CharRenameCreate(create); }
    // While the dialog is disabled, the validation turns Cancel and Rename off and the edit box
    // follows too.
    void OnEnableChanged(int32_t enabled) override {
        CharRenameValidate();
        if (HFrame edit = Child(kCharRenameChildEdit))
            FrEnable(edit, int(enabled));
    }
    void OnPostedEvent(const FrPostedRecord* posted) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void CharRenameCreate(const uintptr_t* create);
    void CharRenameValidate();
    void CharRenameSend();
    void Typed(wchar_t (&out)[kNameLength + 1]) const;

    // Filled from the creation name and always terminated by its extra zero unit.
    wchar_t oldName[kNameLength + 1] = {};
    wchar_t sentName[kNameLength + 1] = {};  // the new name of the request under way
};

void CRename::CharRenameCreate(const uintptr_t* create) {
    // create[0] holds the address of a const wchar_t*, as the header describes, hence the double
    // dereference.
    const auto* given = reinterpret_cast<const wchar_t* const*>(create[0]);
    ASSERT_AS(given && *given, kSource);
    // A name longer than 20 units is cut at 20; the zeroed buffer keeps it terminated.
    for (uint32_t i = 0; i < kNameLength && (*given)[i]; ++i)
        oldName[i] = (*given)[i];
    FrCreate(frame, 0x222300, kCharRenameChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
             nullptr);
    FrCreate(frame, 0x224300, kCharRenameChildConfirm, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextConfirm)),
             nullptr);
    HFrame edit = FrCreate(frame, 0x300, kCharRenameChildEdit, UiCtlEditProc, 0, nullptr);
    FrSend(edit, kCtlEditSetMaximum, kNameLength + 1);
    FrSetFocus(edit);
    FrCreate(frame, 0x300, kCharRenameChildPrompt, CtlTextProc,
             uintptr_t(TextEncodeStringArgs(kTextPrompt, 7, oldName, 0)), nullptr);
    // Rename starts disabled because the edit box is still empty.
    CharRenameValidate();
    FrRegisterBroadcast(frame, kAccountEvents);
}

void CRename::Typed(wchar_t (&out)[kNameLength + 1]) const {
    // Zeroed first, so a missing edit box or a short copy still leaves a terminated name, empty in
    // the first case.
    for (wchar_t& c : out)
        c = 0;
    if (HFrame edit = Child(kCharRenameChildEdit))
        FrSend(edit, kCtlEditGetTextCode, kNameLength + 1, out);
    // Forces the terminator even when the edit box filled all 21 units.
    out[kNameLength] = 0;
}

void CRename::CharRenameValidate() {
    const int enabled = FrIsEnabled(frame);
    if (HFrame cancel = Child(kCharRenameChildCancel))
        FrEnable(cancel, enabled);
    uint32_t length = 0;
    if (HFrame edit = Child(kCharRenameChildEdit))
        FrSend(edit, kCtlEditGetLength, {}, &length);
    wchar_t typed[kNameLength + 1];
    Typed(typed);
    // Empty or unchanged text keeps Rename off: old Ann, typed Ann gives false; typed Anna gives
    // true.
    const bool changed = length != 0 && !SameName(typed, oldName);
    if (HFrame confirm = Child(kCharRenameChildConfirm))
        FrEnable(confirm, enabled && changed ? 1 : 0);
}

void CRename::CharRenameSend() {
    // Kept so the answer can be matched against it and reported in the result or the error.
    Typed(sentName);
    FrEnable(frame, 0);
    // OnPostedEvent takes this child's presence as the sign that this dialog's request is under
    // way.
    FrCreate(frame, 0, kCharRenameChildWait, UiNetWaitProc, 0, nullptr);
    s->rename(oldName, sentName);
}

void CRename::OnChildNotify(FrNotifyRecord* n) {
    if (n->code != kCtlBtnNotifyClicked.code && n->code != kCtlEditNotifyChanged.code)
        return;
    switch (n->childId) {
    case kCharRenameChildCancel:
        // The parent may destroy the dialog during the notification, so it is destroyed here only
        // while still valid.
        FrNotify(frame, kCharRenameNotifyCancelled);
        if (FrIsValid(frame))
            FrDestroy(frame);
        return;
    case kCharRenameChildConfirm:
        CharRenameSend();
        return;
    case kCharRenameChildEdit:
        CharRenameValidate();
        return;
    // A click or change from the wait child asks the account client to cancel; the dialog stays
    // disabled until that answer is posted.
    case kCharRenameChildWait:
        // The answer comes back cancelled (result 1).
        s->cancel(kCharRenameRequestKind);
        return;
    default:
        return;
    }
}

void CRename::OnPostedEvent(const FrPostedRecord* posted) {
    if (posted->code != kCharRenameEvent || !Child(kCharRenameChildWait))
        return;  // not ours, or no request of this dialog's under way
    // A short or dataless answer is logged and ignored, which leaves the dialog disabled behind
    // the wait child.
    if (posted->size < sizeof(Answer) || !posted->data) {
        LogPrintfA(2, "CharRenameOnResult(): an answer of %u bytes", posted->size);
        return;
    }
    Answer answer;
    MemCopy(&answer, posted->data, sizeof answer);
    FrDestroy(Child(kCharRenameChildWait));
    FrEnable(frame, 1);
    // Both names must match the request sent; a mismatched answer is logged and, whatever its
    // result, goes on to the error path.
    const bool ours = SameName(answer.oldName, oldName) && SameName(answer.newName, sentName);
    if (!ours)
        LogPrintfA(2, "CharRenameOnResult(): the answer names another rename than the one asked for");
    if (ours && answer.result == 0) {
        CharRenameResult result = {};
        MemCopy(result.oldName, oldName, sizeof result.oldName);
        MemCopy(result.newName, sentName, sizeof result.newName);
        FrNotify(frame, kCharRenameNotifyDone, &result);
        if (FrIsValid(frame))
            FrDestroy(frame);
        return;
    }
    if (ours && answer.result == 1)
        return;  // cancelled by the player
    UiErrorRecord record = {};
    record.code = answer.result;
    // The error record names the new name that was asked for.
    MemCopy(record.name, sentName, sizeof sentName);
    // A previous error child is replaced, so at most one shows; the dialog stays open for another
    // try.
    if (HFrame old = Child(kCharRenameChildError))
        FrDestroy(old);
    UiShowRequestError(frame, kCharRenameChildError, kCharRenameEvent, &record);
}

void CRename::OnSizeChanged(const FrLaidOutRecord* r) {
    if (r->clientWidth == 0 || r->clientHeight == 0)
        return;
    const float h = FrGetFontHeight(frame);
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    // Prompt at the top, a gap of one font height, then the edit box; each dock cuts the height it
    // takes from rest.
    FrDock(Child(kCharRenameChildPrompt), kStackFlags, &rest, nullptr);
    FrRectInset(kFrDockTop, &rest, h);
    FrDock(Child(kCharRenameChildEdit), kStackFlags, &rest, nullptr);
    // The buttons side by side along the bottom of what is left, the
    // confirm button at the right.
    for (int32_t id : {kCharRenameChildConfirm, kCharRenameChildCancel}) {
        // Each button is at least 100 wide, and its width is cut from rest, so Cancel sits left of
        // Confirm.
        FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
        FrDock(Child(id), kButtonFlags, &rest, &size);
    }
}

void CRename::OnMeasure(const FrMeasureRecord* m) {
    // For example, an available width of 600 gives 450, 300 gives 300 and 0 gives 450.
    const float width = m->availableWidth > 0 && m->availableWidth < kMaxWidth ? m->availableWidth : kMaxWidth;
    const float h = FrGetFontHeight(frame);
    FrRect rest = {0, 0, width, m->availableHeight};
    Vec2 stack = {0, 0};
    FrDockMeasure(Child(kCharRenameChildPrompt), kStackFlags, &rest, &stack, nullptr);
    FrRectInsetAccumulate(kFrDockTop, &rest, h, &stack);
    FrDockMeasure(Child(kCharRenameChildEdit), kStackFlags, &rest, &stack, nullptr);
    // The buttons are measured in a separate full-width row, so their width is compared with the
    // stack's rather than added to it.
    FrRect row = {0, 0, width, m->availableHeight};
    Vec2 buttons = {0, 0};
    for (int32_t id : {kCharRenameChildConfirm, kCharRenameChildCancel}) {
        FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
        FrDockMeasure(Child(id), kButtonFlags, &row, &buttons, &size);
    }
    // Width is the wider part and height the sum, matching OnSizeChanged, where the buttons sit
    // below the stack.
    m->size->x = buttons.x > stack.x ? buttons.x : stack.x;
    m->size->y = stack.y + buttons.y;
}

}  // namespace

uintptr_t CharRenameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes at or above kFrFirstControlCode return 0; the rest go to the CRename instance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CRename>(m, w, l);
}

void CharRenameSetServices(const CharRenameServices* services) { s = services ? services : &kReal; }
