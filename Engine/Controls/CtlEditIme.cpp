/*
 * Routes the edit's input-method traffic through a table of operations, s_ops, which starts as the
 * system functions and can be swapped with CtlEditSetImeOps. Opening the input method publishes
 * the text and selection. Closing cancels any composition, destroys the candidate and reading
 * child windows, records mode 0 and resizes the edit. CtlEditImeEvent takes the input method's
 * messages: a composition replaces the edit's text, candidate and reading messages create or fill
 * child windows 1 and 2, and state and mode messages move the caret or change the mode.
 * CtlEditPlaceImeWindows stacks those windows from imeAnchor, which the paint code sets, and then
 * reports a rectangle to the system.
 */
#include "CtlEdit.h"
#include "Ctf.h"
#include "CtlEditLocal.h"
#include "CtlIme.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrRect.h"
#include "GrDevice.h"
#include "Ime.h"
#include "OsInput.h"
#include <algorithm>

// The edit's side of the input method: opening and closing it with the
// focus, the composition that lives inside the text, and the reading and
// candidate windows placed at the caret.

HFrame CtlEditImeFocus();
void CtlEditNormalise(CtlEditData* data, bool onlyContext, bool changed);

namespace {

// Child ids of the candidate and reading windows. The multi-line edit's scroll bar is child 0 and
// the Caps Lock warning is child 3, so these ids do not collide with them.
constexpr uint32_t kCandidatesChild = 1;
constexpr uint32_t kReadingChild = 2;
constexpr uint32_t kWindowStyle = 0x120;

// Commands reach the device only when one exists; otherwise they are dropped without a call.
void SystemCommand(uint32_t operation, uint32_t argument) {
    if (GrDeviceExists())
        GrDeviceImeCommand(HGrDevice{}, operation, argument, nullptr);
}
void SystemRecordMode(uint32_t state, uint32_t mode) { EvtSetImeMode(state, mode); }
// A nonzero down presses Page Down; zero presses Page Up.
void SystemPressPage(uint32_t down) {
    if (down)
        OsInputPressPageDown();
    else
        OsInputPressPageUp();
}

// The entries are positional, so they must stay in the order of CtlEditImeOps' fields.
const CtlEditImeOps kSystemOps = {SystemCommand, ImeSetText, ImeSetComposition, ImeSetCompositionTsf,
                                  SystemRecordMode, SystemPressPage};
// The table in use now. It starts as a copy of the system table.
CtlEditImeOps s_ops = kSystemOps;

// The shims speak for the edit that holds the input method, and only for
// edits that use it.
bool Speaks(const CtlEditData* data) {
    return CtlEditImeFocus() == data->frame && (data->style & kCtlEditIme);
}

}  // namespace

// A null table restores the system functions. Any other table is copied by value.
void CtlEditSetImeOps(const CtlEditImeOps* ops) { s_ops = ops ? *ops : kSystemOps; }

const CtlEditImeOps& CtlEditImeOpsNow() { return s_ops; }

// The count passed includes the terminating 0, because Count holds one more than Length.
void CtlEditPublishText(CtlEditData* data) {
    if (Speaks(data))
        s_ops.setText(data->text.Data(), data->text.Count());
}

// The selection is reported as caret, caret, anchor. With no selection all three values are equal.
void CtlEditPublishSelection(CtlEditData* data) {
    if (Speaks(data))
        s_ops.setSelection(data->caret, data->caret, data->anchor);
}

// Commits a running composition only for the focused edit while its input method is open. Unlike
// Speaks, this does not test the kCtlEditIme style.
void CtlEditCompleteComposition(CtlEditData* data) {
    if (CtlEditImeFocus() == data->frame && data->imeOpen && data->composing)
        s_ops.command(kCtlImeComplete, 0);
}

// The open command and the mode record are sent only once. Repeated calls just republish the text
// and selection, which resyncs the input method after the text changes.
void CtlEditImeOpen(CtlEditData* data) {
    if (!data->imeOpen) {
        data->imeOpen = 1;
        s_ops.command(kCtlImeOpen, 0);
        s_ops.recordMode(data->imeState, 5);
    }
    CtlEditPublishText(data);
    CtlEditPublishSelection(data);
}

// The composition is cancelled and its clauses dropped before the windows are destroyed. Then the
// method is closed and mode 0 recorded. Clearing imeMode removes the paint indent, so the content
// is cleared and the size invalidated.
void CtlEditImeClose(CtlEditData* data, bool notify) {
    if (!data->imeOpen)
        return;
    const HFrame self = data->frame;
    if (data->composing) {
        data->composing = 0;
        data->clauses.Clear();
        s_ops.command(kCtlImeCancel, 0);
    }
    if (HFrame candidates = FrGetChild(self, kCandidatesChild)) {
        FrDestroy(candidates);
        s_ops.command(kCtlImeCloseCandidates, 0);
    }
    if (HFrame reading = FrGetChild(self, kReadingChild))
        FrDestroy(reading);
    data->imeOpen = 0;
    s_ops.command(kCtlImeClose, 0);
    data->imeMode = 0;
    s_ops.recordMode(data->imeState, 0);
    FrClearContent(self);
    FrInvalidateSize(self);
    if (notify)
        FrNotify(self, kCtlEditNotifyChanged);
}

// Places the reading window first and the candidate window after it. Each is measured at its
// natural size, its x is clamped into the client width, and imeAnchor.x then moves past it.
// Example: clientWidth 300, anchor x 280 and a window 60 wide give x 240.
void CtlEditPlaceImeWindows(CtlEditData* data) {
    const HFrame self = data->frame;
    bool any = false;
    for (uint32_t id : {kReadingChild, kCandidatesChild}) {
        HFrame window = FrGetChild(self, id);
        if (!window)
            continue;
        any = true;
        Vec2 size = {0, 0};
        FrMeasure(&size, window, {0, 0});
        const float x = std::clamp(data->imeAnchor.x, 0.0f, std::max(0.0f, data->clientWidth - size.x));
        FrSetRect(window, {x, data->imeAnchor.y - size.y}, size);
        data->imeAnchor.x += size.x;
    }
    // The system rectangle is sent only when at least one window exists and this edit holds the
    // input method.
    if (!any || !Speaks(data))
        return;
    // The system wants the rectangle in pixels from the top of the window.
    Vec2 edit = {0, 0}, root = {0, 0};
    FrGetPlacementInfo(self, nullptr, &edit, nullptr, nullptr);
    FrGetScreenSize(&root);
    Vec2 topLeft = {0, 0}, bottomRight = {0, 0};
    FrScreenToFrame(&topLeft, self, {data->imeAnchor.x, edit.y}, 0);
    FrScreenToFrame(&bottomRight, self, {edit.x, data->imeAnchor.y}, 0);
    // Dividing by the UI scale gives pixels, and subtracting y from the screen height counts y
    // down from the top. Only the last y is rounded; the other values are truncated.
    const float scale = FrGetUiScale();
    s_ops.setRect(int32_t(topLeft.x / scale), int32_t((root.y - topLeft.y) / scale), int32_t(bottomRight.x / scale),
                  int32_t((root.y - bottomRight.y) / scale + 0.5f));
}

namespace {

// The input method's record is outside input: its indices are cut to its
// text, and clauses that do not lie in it are dropped.
void TakeComposition(CtlEditData* data, const FrImeCompositionMsg* record) {
    // record->length counts the terminating 0, so one character less is copied, and copying also
    // stops at an embedded 0. Example: length 4 with three letters copies three.
    const uint32_t length = (record->text && record->length) ? record->length - 1 : 0;
    data->text.Clear();
    for (uint32_t i = 0; i < length && record->text[i]; ++i)
        data->text.Add(wchar_t(record->text[i]));
    data->text.Add(0);
    const uint32_t n = data->Length();
    // Caret and anchor are cut to the new length. composing and imeCursor are taken as they come.
    data->caret = std::min(record->words[0], n);
    data->anchor = std::min(record->words[1], n);
    data->composing = record->words[3];
    data->imeCursor = record->words[4];
    data->clauses.Clear();
    auto* clauses = static_cast<const uint32_t*>(record->second);
    // Clauses arrive as triples of start, end and attribute. A triple is kept only when start <=
    // end <= length, so an empty clause at the very end survives.
    for (uint32_t i = 0; clauses && i < record->clauseCount; ++i) {
        const CtlEditClause c = {clauses[3 * i], clauses[3 * i + 1], clauses[3 * i + 2]};
        if (c.start <= c.end && c.end <= n)
            data->clauses.Add(c);
    }
}

// Returns the existing child window, or creates one with the proc from the parts query. The owner
// can answer kCtlEditImeParts to change the procs. A null proc means no window, and 0 is returned.
HFrame Window(CtlEditData* data, uint32_t id) {
    HFrame window = FrGetChild(data->frame, id);
    if (window)
        return window;
    CtlEditImeParts parts = CtlEditImeDefaultParts();
    FrSend(data->frame, kCtlEditImeParts, &parts);
    FrProc proc = id == kCandidatesChild ? parts.candidates : parts.reading;
    return proc ? FrCreate(data->frame, kWindowStyle, int32_t(id), proc, 0, nullptr) : 0;
}

// The input method's candidate words, in the candidate window's record.
CtlImeCandList CandidatesOf(const FrImeListMsg* m) {
    return {m->words[0], m->words[1], m->words[2], m->words[3], m->words[4], m->words[5], m->words[6], m->words[7],
            static_cast<const wchar_t*>(m->rest)};
}

}  // namespace

uintptr_t CtlEditImeEvent(CtlEditData* data, uint32_t code, uintptr_t w) {
    const HFrame self = data->frame;
    // Candidate contents go only to a window that already exists, while the changed and reading
    // messages create their window first. The closed messages destroy them.
    switch (code) {
    case kFrCodeImeCandidates.code:
        if (HFrame window = FrGetChild(self, kCandidatesChild)) {
            const CtlImeCandList list = CandidatesOf(FrWParam(kFrCodeImeCandidates, w));
            FrSend(window, kCtlImeCandContents, &list);
        }
        break;
    case kFrCodeImeCandidatesClosed.code:
        if (HFrame window = FrGetChild(self, kCandidatesChild))
            FrDestroy(window);
        break;
    case kFrCodeImeCandidatesChanged.code:
        if (HFrame window = Window(data, kCandidatesChild)) {
            const CtlImeCandList list = CandidatesOf(FrWParam(kFrCodeImeCandidatesChanged, w));
            FrSend(window, kCtlImeCandContents, &list);
        }
        break;
    case kFrCodeImeReading.code:
        if (HFrame window = Window(data, kReadingChild)) {
            const FrImeReadingMsg* reading = FrWParam(kFrCodeImeReading, w);
            const CtlImeReadingList list = {reading->words[0], reading->words[1], reading->words[2],
                                            reading->words[3], static_cast<const wchar_t*>(reading->rest)};
            FrSend(window, kCtlImeReadingContents, &list);
        }
        break;
    case kFrCodeImeReadingClosed.code:
        if (HFrame window = FrGetChild(self, kReadingChild))
            FrDestroy(window);
        break;
    // Repaints only when the state or mode actually differs, since the mode drives the indent and
    // the indicator.
    case kFrCodeImeModeEvent.code: {
        auto* mode = FrWParam(kFrCodeImeModeEvent, w);
        if (mode->word1 != data->imeState || mode->mode != data->imeMode) {
            data->imeState = mode->word1;
            data->imeMode = mode->mode;
            FrClearContent(self);
            FrInvalidateSize(self);
        }
        break;
    }
    // The record gives caret, start and end, each cut to the length. The anchor is the far end
    // from the caret. Example: caret 2, start 2, end 5 gives anchor 5; caret 5 gives anchor 2.
    case kFrCodeImeState.code: {
        auto* state = FrWParam(kFrCodeImeState, w);
        const uint32_t n = data->Length();
        const uint32_t caret = std::min(state->words[0], n), start = std::min(state->words[1], n),
                       end = std::min(state->words[2], n);
        data->caret = caret;
        data->anchor = caret == end ? start : end;
        FrClearContent(self);
        FrInvalidateSize(self);
        break;
    }
    // Ignored for read-only edits and while imeMode is 0. Otherwise the whole text is replaced,
    // normalised, redrawn and reported to the owner.
    case kFrCodeImeComposition.code:
        if (data->readOnly || !data->imeMode)
            break;
        TakeComposition(data, FrWParam(kFrCodeImeComposition, w));
        CtlEditNormalise(data, true, false);
        FrClearContent(self);
        FrInvalidateSize(self);
        FrNotify(self, kCtlEditNotifyChanged);
        break;
    default:
        break;
    }
    return 0;
}
