/*
 * The single-line text edit: it keeps a zero-terminated text with a caret and an anchor, passes
 * typed, pasted and set text through per-style character rules, handles the editing and clipboard
 * keys, mouse selection and focus, and shows a placeholder hint whose encoded source is decoded
 * again when the language changes. CtlEditProc sends frame messages to free functions here and to
 * CtlEditData's virtual operations. A multi-line style builds its object through
 * CtlEditCreateMulti, and input-method, paint and measure work goes through the functions declared
 * below. Each change to the text ends in CtlEditNormalise, which filters again, trims to the
 * maximum and publishes text and selection, and then in Refresh. s_imeFocus is the one piece of
 * state shared across edits.
 */
#include "CtlEdit.h"
#include "CtlDump.h"
#include "CharClass.h"
#include "CtlDef.h"
#include "CtlEditLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Mem.h"
#include "Str.h"
#include <algorithm>
#include <limits>
#include <new>

namespace {

// Source tag passed to every assertion in this file.
constexpr const char* kSource = "CtlEdit";
// Serves both as the broadcast the hint registers for in SetHint and as the message code that
// CtlEditProc hands to HintLanguage.
constexpr uint32_t kCodeLanguage = 64;

// Key codes of the engine's key table.
enum : uint32_t {
    kKeyCapsLock = 5,
    kKeyEscape = 9,
    kKeyBackspace = 18,
    kKeyDelete = 19,
    kKeyEnter = 20,
    kKeyTab = 22,
    kKeyEnd = 23,
    kKeyHome = 24,
    kKeyLeft = 29,
    kKeyRight = 30,
    kKeyA = 65,
    kKeyC = 67,
    kKeyV = 86,
    kKeyX = 88,
    kKeyPadEnter = 105,
};

enum : uint32_t {
    kModAlt = 0x1,
    kModCtrl = 0x2,
    kModShift = 0x4,
};

// ASCII whitespace only (tab through carriage return, and space); word moves and the collapse rule
// both rely on it.
bool IsSpace(uint32_t c) { return (c >= 9 && c <= 13) || c == 32; }
bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The rules that look at the neighbours, so that a change anywhere may
// change what the filter makes of other characters.
constexpr uint32_t kContextRules = kCtlEditLower | kCtlEditUpper | kCtlEditCollapse;

// Needs a non-null, zero-terminated string; the count leaves out the terminator.
uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Absolute difference without unsigned underflow; gives the selection's length from caret and
// anchor in either order.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The edit that holds the input method.
HFrame s_imeFocus = 0;

// Drops the cached content and size so that the next layout and paint are redone; called after
// every visible change.
void Refresh(HFrame frame) {
    FrClearContent(frame);
    FrInvalidateSize(frame);
}

}  // namespace

// Returns the character to store, or 0 to drop it. Control characters and DEL become a space,
// except a newline in a multi-line edit. Lower and Upper together give title case: a letter is
// upper-cased at the start or after whitespace, otherwise lower-cased, so "hELLO wORLD" becomes
// "Hello World".
uint32_t CtlEditFilterChar(uint32_t style, uint32_t c, uint32_t previous, uint32_t next) {
    if ((c < 32 || c == 127) && !(c == 10 && (style & kCtlEditMultiLine)))
        c = 32;
    if (IsAsciiLetter(c)) {
        const uint32_t rule = style & (kCtlEditLower | kCtlEditUpper);
        if (rule == (kCtlEditLower | kCtlEditUpper))
            c = (previous == 0 || IsSpace(previous)) ? CharToUpperAscii(c) : CharToLowerAscii(c);
        else if (rule == kCtlEditLower)
            c = CharToLowerAscii(c);
        else if (rule == kCtlEditUpper)
            c = CharToUpperAscii(c);
    }
    // When none of these filters is set, only the control-character and case rules above apply.
    constexpr uint32_t kFilters =
        kCtlEditNoBreaks | kCtlEditNoSpace | kCtlEditCollapse | kCtlEditLetters | kCtlEditDigits;
    if (!(style & kFilters))
        return c;
    if ((style & kCtlEditNoBreaks) && c == 10)
        return 0;
    if ((style & kCtlEditNoSpace) && IsSpace(c))
        return 0;
    // A space is dropped at the start, after whitespace, or before whitespace. In "a  b" the first
    // space has a following space and goes; the second has 'a' kept before it and 'b' after it, so
    // it stays. A space at the very end survives, since the next value is then 0.
    if ((style & kCtlEditCollapse) && IsSpace(c)) {
        if (previous == 0 || IsSpace(previous) || IsSpace(next))
            return 0;
        // A single space between words stays whatever the classes allow.
        return 32;
    }
    // When both classes are set, a character passes if it is either a name letter or an ASCII
    // digit.
    if (style & (kCtlEditLetters | kCtlEditDigits)) {
        const bool letter = (style & kCtlEditLetters) && CharIsNameLetter(c);
        const bool digit = (style & kCtlEditDigits) && c >= '0' && c <= '9';
        if (!letter && !digit)
            return 0;
    }
    return c;
}

// ---- the object's text model --------------------------------------------

const wchar_t* CtlEditData::DisplayText(Array<wchar_t>* stars) const {
    // Returns only the decoded part of the placeholder, which starts after the encoded source.
    if (PlaceholderShowing())
        return placeholder.Data() + placeholderStart;
    // The caller's buffer is rebuilt on each call with one star per character plus a 0, so
    // positions match the real text.
    if (style & kCtlEditPassword) {
        stars->Clear();
        for (uint32_t i = 0; i < Length(); ++i)
            stars->Add(L'*');
        stars->Add(0);
        return stars->Data();
    }
    return text.Data();
}

// The room counts the selection as free, because typing or pasting replaces it, and text.Count()
// includes the terminator. For example, maximum 10, "abcd" (count 5) and 2 selected give 10 + 2 -
// 5 = 7. The int64 sum keeps a negative result from wrapping, and it is clamped to 0.
uint32_t CtlEditData::Room() const {
    const int64_t room = int64_t(maximum) + Distance(caret, anchor) - int64_t(text.Count());
    return room > 0 ? uint32_t(room) : 0;
}

namespace {

// The object pointer stored in userData by Create; it must be set before any message that uses it.
CtlEditData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlEditData*>(*m->userData);
}

}  // namespace

// The input-method part (CtlEditIme.cpp).
void CtlEditPublishText(CtlEditData* data);
void CtlEditPublishSelection(CtlEditData* data);
void CtlEditCompleteComposition(CtlEditData* data);
void CtlEditImeOpen(CtlEditData* data);
void CtlEditImeClose(CtlEditData* data, bool notify);
uintptr_t CtlEditImeEvent(CtlEditData* data, uint32_t code, uintptr_t wparam);
// The multi-line edit (CtlEditMulti.cpp).
CtlEditData* CtlEditCreateMulti(HFrame frame, uint32_t style);
// The display part (CtlEditPaint.cpp).
uint32_t CtlEditNearestBoundary(CtlEditData* data, const wchar_t* display, uint32_t length, float x);
void CtlEditShowCapsLock(CtlEditData* data, bool show);
bool CtlEditCapsLockOn();
void CtlEditArrange(CtlEditData* data, const FrLaidOutRecord* record);
void CtlEditBox(CtlEditData* data, const FrBoxRequest* request);
void CtlEditMeasure(CtlEditData* data, const FrMeasureRecord* record);

// onlyContext skips the pass unless a rule that looks at neighbours is set, because without one a
// local change cannot alter other characters. Nothing is filtered while composing. The loop
// compacts in place: previous is the last kept character and next is the original following one,
// up to the terminator. Caret and anchor move back once for each dropped character before them.
// For example, " ab" with the caret at 3 under Collapse|Letters loses its leading space, and the
// caret becomes 2.
void CtlEditNormalise(CtlEditData* data, bool onlyContext, bool changed) {
    bool filtered = false;
    if (!data->composing && (!onlyContext || (data->style & kContextRules))) {
        filtered = true;
        Array<wchar_t>& text = data->text;
        const uint32_t length = data->Length();
        uint32_t kept = 0, caretBack = 0, anchorBack = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t previous = kept ? text[kept - 1] : 0;
            const uint32_t next = text[i + 1];
            const uint32_t c = CtlEditFilterChar(data->style, text[i], previous, next);
            if (!c) {
                caretBack += data->caret > i;
                anchorBack += data->anchor > i;
                continue;
            }
            text[kept++] = wchar_t(c);
        }
        text[kept] = 0;
        text.SetCount(kept + 1);
        data->caret -= caretBack;
        data->anchor -= anchorBack;
    }
    bool cut = false;
    // The composition's selected characters are left out of the count. maximum includes the
    // terminator, so maximum 5 keeps at most 4 characters.
    const uint32_t effective = data->text.Count() - (data->composing ? Distance(data->caret, data->anchor) : 0);
    if (data->maximum < effective) {
        const uint32_t keep = data->maximum - 1;
        if (keep < data->Length()) {
            data->text[keep] = 0;
            data->text.SetCount(keep + 1);
        }
        data->caret = std::min(data->caret, keep);
        data->anchor = std::min(data->anchor, keep);
        cut = true;
    }
    // Publishing happens only when something was filtered, cut or reported as changed.
    if (!filtered && !cut && !changed)
        return;
    CtlEditPublishText(data);
    CtlEditPublishSelection(data);
}

namespace {

// The range never reaches the terminator, because to is at most Length().
void EraseRange(CtlEditData* data, uint32_t from, uint32_t to) {
    ASSERT_AS(from <= to && to <= data->Length(), kSource);
    data->text.RemoveRange(from, to - from);
}

// tail includes the terminator. It is moved from the end backwards, so the overlapping shift does
// not overwrite characters before they are copied.
void InsertAt(CtlEditData* data, uint32_t at, const wchar_t* chars, uint32_t n) {
    ASSERT_AS(at <= data->Length(), kSource);
    Array<wchar_t>& text = data->text;
    const uint32_t tail = text.Count() - at;
    text.Grow(n);
    for (uint32_t i = tail; i-- > 0;)
        text[at + n + i] = text[at + i];
    for (uint32_t i = 0; i < n; ++i)
        text[at + i] = chars[i];
}

// Does nothing for an empty selection. Otherwise the caret and anchor collapse to the lower end,
// and the text is normalised and refreshed before the caller goes on.
void EraseSelection(CtlEditData* data) {
    if (data->caret == data->anchor)
        return;
    const uint32_t low = std::min(data->caret, data->anchor), high = std::max(data->caret, data->anchor);
    EraseRange(data, low, high);
    data->caret = data->anchor = low;
    CtlEditNormalise(data, true, true);
    Refresh(data->frame);
}

// Skips the rest of the word and then the whitespace after it. In "ab  cd", index 0 gives 4, the
// start of the next word.
uint32_t WordEnd(const CtlEditData* data, uint32_t i) {
    const uint32_t n = data->Length();
    while (i < n && !IsSpace(data->text[i]))
        ++i;
    while (i < n && IsSpace(data->text[i]))
        ++i;
    return i;
}

// Skips whitespace to the left and then the word. In "ab  cd", 6 gives 4, and 4 gives 0.
uint32_t WordStart(const CtlEditData* data, uint32_t i) {
    while (i > 0 && IsSpace(data->text[i - 1]))
        --i;
    while (i > 0 && !IsSpace(data->text[i - 1]))
        --i;
    return i;
}

}  // namespace

// The order matters: the read-only and room checks come first, so a full field with a selection
// still takes a key. The character is filtered against its neighbours at the caret before the
// composition is completed and the selection erased. It is then inserted, and the text is
// normalised, refreshed and notified.
void CtlEditTyped(CtlEditData* data, uint32_t character) {
    if (data->readOnly)
        return;
    CtlEditShowCapsLock(data, false);
    if (!data->Room())
        return;
    const uint32_t previous = data->caret ? data->text[data->caret - 1] : 0;
    const uint32_t next = data->text[data->caret];
    const uint32_t c = CtlEditFilterChar(data->style, character, previous, next);
    if (!c)
        return;
    CtlEditCompleteComposition(data);
    EraseSelection(data);
    const wchar_t w = wchar_t(c);
    InsertAt(data, data->caret, &w, 1);
    data->caret = data->anchor = data->caret + 1;
    CtlEditNormalise(data, true, true);
    Refresh(data->frame);
    FrNotify(data->frame, kCtlEditNotifyChanged);
}

namespace {

// Password text is never copied. While the hint shows, the hint's decoded text is copied instead.
// Otherwise the selection goes into a temporary zero-terminated copy.
void Copy(CtlEditData* data) {
    if (data->style & kCtlEditPassword)
        return;
    if (data->PlaceholderShowing()) {
        CharClipboardSetText(data->placeholder.Data() + data->placeholderStart);
        return;
    }
    if (data->caret == data->anchor)
        return;
    const uint32_t low = std::min(data->caret, data->anchor), high = std::max(data->caret, data->anchor);
    Array<wchar_t> part(128);
    part.AddRange(data->text.Data() + low, high - low);
    part.Add(0);
    CharClipboardSetText(part.Data());
}

// Returns whether a selection existed, so that the caller notifies a change only then.
bool Cut(CtlEditData* data) {
    if (data->readOnly)
        return false;
    Copy(data);
    const bool some = data->caret != data->anchor;
    EraseSelection(data);
    return some;
}

// The composition is completed before the room is measured, so the limit sees the final text.
bool Paste(CtlEditData* data) {
    if (data->readOnly || (data->style & kCtlEditNoPaste))
        return false;
    CtlEditCompleteComposition(data);
    const uint32_t room = data->Room();
    if (!room)
        return false;
    // The capacity counts the clipboard text's 0 on top of the room.
    Array<wchar_t> pasted(128);
    // Asking for at most room + 1 cuts the clipboard text to what fits.
    CharClipboardGetText(room + 1, &pasted);
    // An empty clipboard changes nothing and reports false.
    const uint32_t n = pasted.Empty() ? 0 : WideLength(pasted.Data());
    if (!n)
        return false;
    EraseSelection(data);
    InsertAt(data, data->caret, pasted.Data(), n);
    data->caret = data->anchor = data->caret + n;
    // A full filter pass, not only the context rules, because pasted characters have not been
    // filtered one by one.
    CtlEditNormalise(data, false, true);
    Refresh(data->frame);
    return true;
}

}  // namespace

// ---- the virtual operations of the single-line edit ---------------------

void CtlEditData::SetText(const wchar_t* newText) {
    // Replaces the whole text and puts the caret at its end. Passing changed as true publishes
    // even when no filter or cut applies.
    ASSERT_AS(newText, kSource);
    const uint32_t n = WideLength(newText);
    text.Clear();
    text.AddRange(newText, n);
    text.Add(0);
    caret = anchor = n;
    CtlEditCompleteComposition(this);
    CtlEditNormalise(this, false, true);
    Refresh(frame);
}

// A new single-line edit starts unscrolled.
void CtlEditData::AfterCreation() { FrSetScrollOffset(frame, {0, 0}); }

// The point is taken relative to the scroll. At or left of the edge, or while the hint shows, it
// maps to 0; right of the client width it maps to the end. Otherwise it goes to the nearest
// boundary in the displayed text, which uses stars for a password so that widths match. Only the
// caret moves; callers decide the anchor.
bool CtlEditData::HitTest(Vec2 point) {
    uint32_t to;
    const float x = point.x - scroll;
    if (PlaceholderShowing() || x <= 0)
        to = 0;
    else if (point.x > clientWidth)
        to = Length();
    else {
        Array<wchar_t> stars(128);
        const wchar_t* display = DisplayText(&stars);
        to = CtlEditNearestBoundary(this, display, WideLength(display), x);
    }
    const bool moved = to != caret;
    caret = to;
    return moved;
}

void CtlEditData::KeyCommand(const FrKeyMsg* key) {
    // The handle is kept because a notification may destroy the frame; FrIsValid is checked before
    // the moved path touches it.
    const HFrame self = frame;
    const bool ctrl = key->modifiers & kModCtrl, shift = key->modifiers & kModShift;
    bool moved = false;
    switch (key->code) {
    case kKeyCapsLock:
        CtlEditShowCapsLock(this, CtlEditCapsLockOn());
        Refresh(frame);
        return;
    case kKeyEscape:
        FrNotify(self, kCtlEditNotifyEscape);
        return;
    case kKeyBackspace:
    case kKeyDelete:
        if (readOnly)
            return;
        if (caret != anchor)
            EraseSelection(this);
        else if (key->code == kKeyBackspace && caret > 0) {
            EraseRange(this, caret - 1, caret);
            anchor = --caret;
        } else if (key->code == kKeyDelete && caret < Length())
            EraseRange(this, caret, caret + 1);
        CtlEditNormalise(this, true, true);
        Refresh(frame);
        FrNotify(self, kCtlEditNotifyChanged);
        return;
    case kKeyEnter:
    case kKeyPadEnter:
        FrNotify(self, kCtlEditNotifyEnter);
        return;
    case kKeyTab:
        FrNotify(self, kCtlEditNotifyTab);
        return;
    case kKeyEnd:
    case kKeyHome:
        caret = key->code == kKeyEnd ? Length() : 0;
        if (!shift)
            anchor = caret;
        moved = true;
        break;
    // Ctrl moves by word. A selection without Shift collapses to its left end instead of stepping.
    // Shift keeps the anchor, so the selection grows.
    case kKeyLeft:
        if (ctrl)
            caret = WordStart(this, caret);
        else if (caret != anchor && !shift)
            caret = std::min(caret, anchor);
        else if (caret > 0)
            --caret;
        if (!shift)
            anchor = caret;
        moved = true;
        break;
    case kKeyRight:
        if (ctrl)
            caret = WordEnd(this, caret);
        else if (caret != anchor && !shift)
            caret = std::max(caret, anchor);
        else if (caret < Length())
            ++caret;
        if (!shift)
            anchor = caret;
        moved = true;
        break;
    // Ctrl+A selects everything, with the caret at the end.
    case kKeyA:
        if (!ctrl)
            return;
        caret = Length();
        anchor = 0;
        moved = true;
        break;
    case kKeyC:
        if (ctrl)
            Copy(this);
        return;
    case kKeyV:
        if (ctrl && Paste(this))
            FrNotify(self, kCtlEditNotifyChanged);
        return;
    case kKeyX:
        if (ctrl && Cut(this))
            FrNotify(self, kCtlEditNotifyChanged);
        return;
    default:
        return;
    }
    // Reached only from the movement cases that break out of the switch; the others have already
    // returned.
    if (moved && FrIsValid(self)) {
        Refresh(frame);
        CtlEditPublishSelection(this);
    }
}

// While composing, a press only completes the composition. A double click selects the word around
// the current caret, not around the press point. A plain press sets the anchor too, unless Shift
// extends the selection.
void CtlEditData::MousePress(const FrMouseMsg* mouse) {
    if (composing) {
        CtlEditCompleteComposition(this);
        return;
    }
    if (mouse->button != 0)
        return;
    pressPoint = {mouse->x, mouse->y};
    if (mouse->doubleClick) {
        anchor = WordStart(this, caret);
        caret = WordEnd(this, caret);
    } else {
        HitTest(pressPoint);
        if (!(mouse->modifiers & kModShift))
            anchor = caret;
    }
    Refresh(frame);
    CtlEditPublishSelection(this);
}

// ---- the procedure ------------------------------------------------------

namespace {

// Runs before creation: the base procedure is set, conflicting style flags are asserted against,
// and every edit becomes a tab stop.
void ClassQuery(const FrCreateRecord* record) {
    *record->base = CtlDefControlProc;
    uint32_t& style = *record->style;
    ASSERT_AS(!((style & kCtlEditIme) && (style & kCtlEditPassword)), kSource);
    ASSERT_AS(!(style & kCtlEditCollapse) || (style & (kCtlEditLetters | kCtlEditDigits)), kSource);
    ASSERT_AS(!((style & kCtlEditCollapse) && (style & kCtlEditNoSpace)), kSource);
    style |= kCtlEditTabStop;
}

// The multi-line style gets its object from CtlEditCreateMulti; otherwise the object is
// constructed in MEM_ALLOC memory. Destroy runs the destructor and MemFree on either kind.
void Create(const FrMessage* m) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    CtlEditData* data = (m->style & kCtlEditMultiLine)
                            ? CtlEditCreateMulti(m->frame, m->style)
                            : new (MEM_ALLOC(sizeof(CtlEditData), 0)) CtlEditData(m->frame, m->style);
    *m->userData = reinterpret_cast<uintptr_t>(data);
}

// The input method is closed without notifying, and the IME focus is cleared if it was this frame,
// before the object is freed.
void Destroy(const FrMessage* m) {
    CtlEditData* data = Object(m);
    CtlEditImeClose(data, false);
    if (s_imeFocus == m->frame)
        s_imeFocus = 0;
    data->~CtlEditData();
    MemFree(data);
    *m->userData = 0;
}

// On gain, the whole text is selected unless the edit is read-only or keeps its selection. The
// gain notification may destroy the frame, so validity is checked before opening the input method.
// On loss, closing the input method may also destroy it, hence the check.
void Focus(CtlEditData* data, bool gained) {
    const HFrame self = data->frame;
    if (gained) {
        s_imeFocus = self;
        CtlEditShowCapsLock(data, CtlEditCapsLockOn());
        if (!data->readOnly && !(data->style & kCtlEditKeepSelection)) {
            data->anchor = 0;
            data->caret = data->Length();
        }
        Refresh(self);
        FrNotify(self, kCtlEditNotifyFocusGained);
        if (FrIsValid(self) && (data->style & kCtlEditIme))
            CtlEditImeOpen(data);
        return;
    }
    CtlEditImeClose(data, true);
    if (!FrIsValid(self))
        return;
    s_imeFocus = 0;
    CtlEditShowCapsLock(data, false);
    if (!(data->style & kCtlEditKeepSelection))
        data->anchor = data->caret;
    Refresh(self);
    FrNotify(self, kCtlEditNotifyFocusLost);
}

// Dragging needs button bit 1 and no composition. Moves within a tiny squared distance of the
// press point are ignored. Only the caret follows the mouse, so the anchor from the press extends
// the selection.
void MouseMove(CtlEditData* data, const FrMouseMsg* mouse) {
    if (data->composing || !(mouse->pressed & 1))
        return;
    const float dx = mouse->x - data->pressPoint.x, dy = mouse->y - data->pressPoint.y;
    if (dx * dx + dy * dy <= 1.1920929e-7f)
        return;
    data->HitTest({mouse->x, mouse->y});
    Refresh(data->frame);
    CtlEditPublishSelection(data);
}

// The encoded hint is stored widened, with its 0, as the source part of placeholder.
// placeholderStart stays -1 until a decoded text arrives, and the edit registers for the language
// broadcast to decode it again. A null or empty hint clears it.
void SetHint(const FrMessage* m, CtlEditData* data, const uint16_t* encoded) {
    data->placeholderStart = -1;
    data->placeholder.Clear();
    if (!encoded || !encoded[0]) {
        Refresh(m->frame);
        return;
    }
    uint32_t n = 0;
    while (encoded[n])
        ++n;
    wchar_t* out = data->placeholder.Grow(n + 1);
    for (uint32_t i = 0; i <= n; ++i)
        out[i] = wchar_t(encoded[i]);
    FrDecodeText(m->frame, encoded, 0);
    FrRegisterBroadcast(m->frame, kCodeLanguage);
}

// placeholder holds the source, a 0, the decoded text and a 0. With a 3-word source and the
// decoded text "Name", the count is 9 and this returns 4, which becomes placeholderStart.
uint32_t HintSourceCount(const CtlEditData* data) {
    uint32_t n = 0;
    while (n < data->placeholder.Count() && data->placeholder[n])
        ++n;
    return n < data->placeholder.Count() ? n + 1 : n;
}

// Only slot 0 applies, and only while a hint exists. Any earlier decoded part is cut off before
// the new one is appended. A refresh follows only when the text is empty.
void HintDecoded(const FrMessage* m, CtlEditData* data, const FrDecodedText* decoded) {
    if (decoded->slot != 0 || data->placeholder.Empty())
        return;
    data->placeholder.SetCount(HintSourceCount(data));
    data->placeholderStart = int32_t(data->placeholder.Count());
    data->placeholder.AddRange(decoded->text, WideLength(decoded->text));
    data->placeholder.Add(0);
    if (!data->Length())
        Refresh(m->frame);
}

// On a language change the decoded part is removed and hidden by -1. The stored source, terminator
// included, is narrowed back to 16-bit words and decoded again.
void HintLanguage(const FrMessage* m, CtlEditData* data) {
    if (data->placeholder.Empty())
        return;
    const uint32_t n = HintSourceCount(data);
    data->placeholder.SetCount(n);
    data->placeholderStart = -1;
    Array<uint16_t> source(n);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->placeholder[i]);
    FrDecodeText(m->frame, words, 0);
}

// Unchanged values cause no work. New ones are copied and only the content is cleared; the size is
// kept.
void SetHighlight(const FrMessage* m, CtlEditData* data, const CtlEditHighlight* highlight) {
    ASSERT_AS(highlight, kSource);
    const uint32_t count = highlight->count;
    const uint32_t* values = highlight->values;
    ASSERT_AS(values || !count, kSource);
    bool same = count == data->highlight.Count();
    for (uint32_t i = 0; same && i < count; ++i)
        same = values[i] == data->highlight[i];
    if (same)
        return;
    data->highlight.Clear();
    data->highlight.AddRange(values, count);
    FrClearContent(m->frame);
}

uintptr_t ControlCode(const FrMessage* m, CtlEditData* data, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlEditGetReadOnly.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlEditGetReadOnly, l) = data->readOnly;
        break;
    case kCtlEditGetTextCode.code: {
        ASSERT_AS(l && w, kSource);
        auto* out = FrLParam(kCtlEditGetTextCode, l);
        // Copies at most the given size. Under Collapse a trailing space that the filter let
        // through is removed, matching kCtlEditGetLength.
        StrCopyW(out, data->text.Data(), FrWParam(kCtlEditGetTextCode, w));
        if (data->style & kCtlEditCollapse) {
            const uint32_t n = WideLength(out);
            if (n && IsSpace(out[n - 1]))
                out[n - 1] = 0;
        }
        break;
    }
    case kCtlEditGetLength.code: {
        ASSERT_AS(l, kSource);
        uint32_t n = data->Length();
        if ((data->style & kCtlEditCollapse) && n && IsSpace(data->text[n - 1]))
            --n;
        *FrLParam(kCtlEditGetLength, l) = n;
        break;
    }
    case kCtlEditSetHighlight.code:
        SetHighlight(m, data, FrWParam(kCtlEditSetHighlight, w));
        break;
    case kCtlEditSetMaximum.code:
        // Must be nonzero. It counts the terminator, and trimming runs only when the text is now
        // too long; changed is false, so publishing follows only from filtering or a cut.
        ASSERT_AS(w, kSource);
        data->maximum = FrWParam(kCtlEditSetMaximum, w);
        if (data->text.Count() > data->maximum) {
            CtlEditNormalise(data, true, false);
            Refresh(m->frame);
        }
        break;
    case kCtlEditSetReadOnly.code:
        data->readOnly = FrWParam(kCtlEditSetReadOnly, w);
        CtlEditCompleteComposition(data);
        Refresh(m->frame);
        break;
    case kCtlEditSetHint.code:
        SetHint(m, data, FrWParam(kCtlEditSetHint, w).words);
        break;
    case kCtlEditSetSelection.code: {
        auto* pair = FrWParam(kCtlEditSetSelection, w);
        // Both indices must be below Count(), that is at most Length().
        ASSERT_AS(pair && pair->first < data->text.Count() && pair->second < data->text.Count(), kSource);
        data->caret = uint32_t(pair->first);
        data->anchor = uint32_t(pair->second);
        Refresh(m->frame);
        CtlEditPublishSelection(data);
        break;
    }
    case kCtlEditSetTextCode.code:
        data->SetText(FrWParam(kCtlEditSetTextCode, w));
        break;
    case kCtlEditTextRequest.code:
        FrDrawTextRequest(m->frame, FrWParam(kCtlEditTextRequest, w));
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

// Box requests return 0 without FrDefProc; every other message ends in FrDefProc. Control codes
// are handled only once the object exists.
uintptr_t CtlEditProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeBoxRequest.code:
        // Every box is the edit's own, also the kinds that draw nothing.
        CtlEditBox(Object(m), FrWParam(kFrCodeBoxRequest, w));
        return 0;
    case kFrCodeChar.code:
        CtlEditTyped(Object(m), FrWParam(kFrCodeChar, w)->character);
        break;
    case kFrCodePreCreate.code:
        ClassQuery(FrWParam(kFrCodePreCreate, w));
        break;
    case kFrCodePaint.code:
        Object(m)->Paint(FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeCreate.code:
        Create(m);
        break;
    case kFrCodeCreated.code:
        Object(m)->AfterCreation();
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        ASSERT_AS(insets, kSource);
        // The edit asks for 4 units on each of its four sides.
        insets[0] = insets[1] = insets[2] = insets[3] = 4.0f;
        break;
    }
    case kFrCodeImeCandidates.code:
    case kFrCodeImeCandidatesClosed.code:
    case kFrCodeImeCandidatesChanged.code:
    case kFrCodeImeModeEvent.code:
    case kFrCodeImeReadingClosed.code:
    case kFrCodeImeReading.code:
    case kFrCodeImeState.code:
    case kFrCodeImeComposition.code:
        CtlEditImeEvent(Object(m), m->code, w);
        break;
    case kFrCodeKeyDown.code: {
        auto* key = FrWParam(kFrCodeKeyDown, w);
        // Keys with Alt are left to FrDefProc.
        if (!(key->modifiers & kModAlt))
            Object(m)->KeyCommand(key);
        break;
    }
    case kFrCodeFocus.code:
        Focus(Object(m), w != 0);
        break;
    case kFrCodeMouseDown.code:
        Object(m)->MousePress(FrWParam(kFrCodeMouseDown, w));
        break;
    case kFrCodeMouseMove.code:
        MouseMove(Object(m), FrWParam(kFrCodeMouseMove, w));
        break;
    case kFrCodeMouseWheel.code:
        Object(m)->MouseWheel(FrWParam(kFrCodeMouseWheel, w));
        break;
    case kFrCodeChildNotify.code:
        Object(m)->ChildNotify(FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeLaidOut.code:
        CtlEditArrange(Object(m), FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        CtlEditMeasure(Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        Refresh(m->frame);
        break;
    case kFrCodeTextDecoded.code:
        HintDecoded(m, Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kCodeLanguage:
        HintLanguage(m, Object(m));
        break;
    default:
        if (m->code >= kFrFirstControlCode && m->userData && *m->userData)
            ControlCode(m, Object(m), w, l);
        break;
    }
    return FrDefProc(m, w, l);
}

// The edit that last gained focus; 0 after it loses focus or is destroyed.
HFrame CtlEditImeFocus() { return s_imeFocus; }

// The buffer and a nonzero size are required; the copy is bounded by size.
void CtlEditGetText(HFrame frame, wchar_t* buffer, uint32_t size) {
    ASSERT_AS(buffer && size, kSource);
    FrSend(frame, kCtlEditGetTextCode, size, buffer);
}

void CtlEditSetText(HFrame frame, const wchar_t* text) {
    ASSERT_AS(text, kSource);
    FrSend(frame, kCtlEditSetTextCode, text);
}

// The dump reads what the field draws: a password shows as its stars.
static void DumpEditText(uintptr_t word, Array<wchar_t>* out) {
    Array<wchar_t> stars{64};
    for (const wchar_t* c = reinterpret_cast<const CtlEditData*>(word)->DisplayText(&stars); *c; ++c)
        out->Add(*c);
}
// Registers the dump reader when statics are initialised; the stored result only makes the call
// run.
static const bool s_editDescribed = FrDumpDescribe(CtlEditProc, "CtlEdit", false, DumpEditText);
