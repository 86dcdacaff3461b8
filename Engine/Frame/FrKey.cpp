/*
 * Routes key, character and input-method events to frames. A key down picks its target from the
 * focus frame and the registrations for the key and for its mapped action, then records a KeyPress
 * on both the key's KeyDown entry and the target frame, so the release reaches the same frame
 * under the same code whatever changes meanwhile. Each registration sits on two lists: the frame's
 * own and its code's node (or s_chars). Focus moves through SetFocus, which tells the old frame
 * before the new one and lets the old one's handler override. The frame lifecycle hooks below
 * remove a frame from these lists, the modal stack and the focus before it is freed.
 */
#include "FrKey.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include <cstddef>
#include <cstring>
#include <new>

// One registration of a frame for a key or action code, or (code
// kCharCode) for every typed character.
struct FrKeyRegistration {
    uint32_t code;
    // Key registrations always carry kFrKeyRegistered (FrKeyRegister adds it); the character
    // registration keeps the caller's flags as given.
    uint32_t flags;
    FrFrame* frame;
    // Joins frame->keys.registrations; a character registration is reached through
    // frame->keys.character instead.
    ListLink frameLink;
    // Joins the code's CodeNode list, or s_chars for a character registration.
    ListLink codeLink;
};

namespace {

// Also passed to Wins as the key for characters, so the F1 to F12 rule never applies to them.
constexpr uint32_t kCharCode = 0xffffffffu;

// The registrations of one code; nodes live to the end of the process.
struct CodeNode {
    uint32_t code;
    List registrations{int32_t(offsetof(FrKeyRegistration, codeLink))};
    HashLink link;
};

// The delivery of a held key to one frame: its release goes there too.
struct KeyPress {
    uint32_t code;   // the key or action code the frame got
    uint32_t flags;  // of the registration that won, 0 for the focus frame
    FrFrame* frame;
    // In the KeyDown's presses; FreePress unlinks it from both lists.
    ListLink keyLink;
    ListLink frameLink;
};

// A key that is down, with the deliveries made for it.
struct KeyDown {
    uint32_t key;
    // KeyDownEvent adds at most one press per entry, and none when no frame was eligible; the
    // entry then still swallows the key's release.
    List presses{int32_t(offsetof(KeyPress, keyLink))};
    HashLink link;
};

// Main event context only.
Hash<CodeNode> s_codes;
List s_chars(int32_t(offsetof(FrKeyRegistration, codeLink)));
// Set up at the first key down; a bucket count of zero means not yet set up.
Hash<KeyDown> s_down;
// Null when no frame has the focus.
FrFrame* s_focus;
// The modal frames from the oldest, and the focus each one took over.
Array<FrFrame*> s_modal(64);
Array<FrFrame*> s_savedFocus(64);

FrFrame* Parent(const FrFrame* frame) {
    return frame->relations.parent ? FrFrameOfRelations(frame->relations.parent) : nullptr;
}

// Walks every ancestor up to the root: one not-drawable ancestor is enough to refuse.
bool Focusable(const FrFrame* frame) {
    for (; frame; frame = Parent(frame))
        if (FrStateTest(frame, kFrStateNotDrawable))
            return false;
    return true;
}

// The walk stops after the first window or overlay frame, so a disabled frame above that one does
// not disable it.
bool Enabled(const FrFrame* frame) {
    for (; frame; frame = Parent(frame)) {
        if (FrStateTest(frame, kFrStateDisabled))
            return false;
        if (frame->style & (kFrStyleWindow | kFrStyleOverlay))
            break;
    }
    return true;
}

// A frame counts as inside itself.
bool Inside(const FrFrame* outer, const FrFrame* frame) {
    for (; frame; frame = Parent(frame))
        if (frame == outer)
            return true;
    return false;
}

// Null is never eligible. While a modal scope is open, only frames inside the newest modal frame
// qualify, and the focus frame always does.
bool Eligible(const FrFrame* frame) {
    if (!frame || !Focusable(frame) || !Enabled(frame))
        return false;
    return frame == s_focus || !s_modal.Count() || Inside(s_modal[s_modal.Count() - 1], frame);
}

// The frame's place in the drawing order, -1 when it is not drawn.
int32_t DrawPosition(const FrFrame* frame) {
    // A larger index is later in the draw list; the scan from the end finds the last entry.
    uint32_t count = 0;
    FrFrame* const* list = FrCacheGetDrawList(&count);
    for (uint32_t i = count; i-- > 0;)
        if (list[i] == frame)
            return int32_t(i);
    return -1;
}

struct Candidate {
    FrFrame* frame;
    uint32_t flags;
};

// Whether candidate c takes key code k from the best so far.
bool Wins(const Candidate& b, const Candidate& c, uint32_t k) {
    if (!Eligible(c.frame))
        return false;
    if (!Eligible(b.frame))
        return true;
    uint32_t differ = b.flags ^ c.flags;
    if (k >= kFrKeyF1 && k <= kFrKeyF12 && (differ & kFrKeyRegistered))
        return (c.flags & kFrKeyRegistered) != 0;
    if (differ & kFrKeyPreferred)
        return (c.flags & kFrKeyPreferred) != 0;
    if (b.frame == s_focus)
        return false;
    if (c.frame == s_focus)
        return true;
    if (differ & kFrKeyAnyModifiers)
        return (b.flags & kFrKeyAnyModifiers) != 0;
    // Equal positions keep b, so the earlier list entry wins a tie.
    return DrawPosition(c.frame) > DrawPosition(b.frame);
}

// The held modifiers must equal the needed set exactly. Example: kFrKeyNeedCtrl with Ctrl and
// Shift held gives need Ctrl only, so no match. A registration for Ctrl itself needs the Ctrl bit.
bool Matches(uint32_t code, uint32_t flags, uint32_t modifiers) {
    if (flags & kFrKeyAnyModifiers)
        return true;
    uint32_t need = 0;
    if ((flags & kFrKeyNeedAlt) || code == kFrKeyAlt)
        need |= kEvtModAlt;
    if ((flags & kFrKeyNeedCtrl) || code == kFrKeyCtrl)
        need |= kEvtModCtrl;
    if ((flags & kFrKeyNeedShift) || code == kFrKeyShift)
        need |= kEvtModShift;
    return modifiers == need;
}

CodeNode* FindNode(uint32_t code) {
    return HashFindCode(&s_codes, code);
}

// Creates the node when absent; nodes are never removed.
CodeNode* GetNode(uint32_t code) {
    return HashFindOrAddCode(&s_codes, code, int32_t(offsetof(CodeNode, link)));
}

// The winner among the code's registrations that match the modifiers.
Candidate FindRegistered(uint32_t code, uint32_t modifiers, uint32_t key) {
    Candidate best = {nullptr, 0};
    CodeNode* node = FindNode(code);
    if (!node)
        return best;
    for (auto* r = ListFirstAs<FrKeyRegistration>(&node->registrations); r; r = ListNextAs(&node->registrations, r))
        if (Matches(code, r->flags, modifiers) && Wins(best, {r->frame, r->flags}, key))
            best = {r->frame, r->flags};
    return best;
}

// The links start unlinked; the caller inserts the registration.
FrKeyRegistration* NewRegistration(FrFrame* frame, uint32_t code, uint32_t flags) {
    auto* r = static_cast<FrKeyRegistration*>(MEM_ALLOC(sizeof(FrKeyRegistration), kMemZero));
    r->code = code;
    r->flags = flags;
    r->frame = frame;
    ListLinkConstruct(&r->frameLink, int32_t(offsetof(FrKeyRegistration, frameLink)));
    ListLinkConstruct(&r->codeLink, int32_t(offsetof(FrKeyRegistration, codeLink)));
    return r;
}

void FreeRegistration(FrKeyRegistration* r) {
    ListUnlink(&r->frameLink);
    ListUnlink(&r->codeLink);
    MemFree(r);
}

KeyDown* FindDown(uint32_t key) {
    // Finding before the table is set up would touch an uninitialised table.
    if (!HashBucketCount(&s_down))
        return nullptr;
    return s_down.Find(HashU32(key), [key](const KeyDown* d) { return d->key == key; });
}

void FreePress(KeyPress* press) {
    ListUnlink(&press->keyLink);
    ListUnlink(&press->frameLink);
    MemFree(press);
}

void Send(FrFrame* frame, uint32_t code, const void* record) { FrSendToFrame(frame, code, uintptr_t(record), 0); }

// Tells the event system that nobody else is to see the event.
void Consume(const EvtInfo* info) {
    if (info && info->stop)
        *info->stop = 1;
}

void KeyDownEvent(const EvtInfo* info, uint32_t key, uint32_t repeat, uint32_t modifiers) {
    // When FrMouseOnEscape takes Escape, no KeyDown entry is made, so its release finds nothing
    // and is dropped.
    if (key == kFrKeyEscape && FrMouseOnEscape()) {
        Consume(info);
        return;
    }
    if (!repeat) {
        // A second non-repeat down of a key still held is dropped.
        if (FindDown(key))
            return;
        if (!HashBucketCount(&s_down))
            s_down.Init(int32_t(offsetof(KeyDown, link)), 8, 1024);
        auto* down = new (MEM_ALLOC(sizeof(KeyDown), kMemZero)) KeyDown;
        down->key = key;
        s_down.Insert(down, HashU32(key));
    }
    // With no focus frame the code starts as kFrKeyNone, but the target is then null, so only a
    // registration can win and it sets the code.
    Candidate target = {s_focus, 0};
    uint32_t code = s_focus ? key : kFrKeyNone;
    Candidate reg = FindRegistered(key, modifiers, key);
    if (reg.frame && Wins(target, reg, key)) {
        target = reg;
        code = key;
    }
    // A key mapped to another code lets that action's registrations compete too. Example: F4 (35)
    // mapped to 200: registrations for 35 and for 200 both contend, and the winner gets 35 or 200
    // accordingly.
    if (key < kFrKeyMapCount) {
        uint32_t map[kFrKeyMapCount];
        FrGetKeyMap(kFrKeyMapCount, map);
        if (map[key] != key) {
            reg = FindRegistered(map[key], modifiers, key);
            if (reg.frame && Wins(target, reg, key)) {
                target = reg;
                code = map[key];
            }
        }
    }
    if (!Eligible(target.frame))
        return;
    // Auto-repeats always reach the focus frame, even when it won by registration; other frames
    // need kFrKeyRepeats.
    if (repeat && target.frame != s_focus && !(target.flags & kFrKeyRepeats))
        return;
    // The press is recorded before the send, so a handler that disables or destroys the frame
    // releases the key at once.
    if (!repeat) {
        KeyDown* down = FindDown(key);
        ASSERT(down);
        auto* press = static_cast<KeyPress*>(MEM_ALLOC(sizeof(KeyPress), kMemZero));
        press->code = code;
        press->flags = target.flags;
        press->frame = target.frame;
        ListLinkConstruct(&press->keyLink, int32_t(offsetof(KeyPress, keyLink)));
        ListLinkConstruct(&press->frameLink, int32_t(offsetof(KeyPress, frameLink)));
        ListInsert(&down->presses, press, kListBefore, nullptr);
        ListInsert(&target.frame->keys.pressed, press, kListBefore, nullptr);
    }
    FrKeyMsg msg = {code, repeat, modifiers};
    Send(target.frame, kFrCodeKeyDown.code, &msg);
}

void KeyUpEvent(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    // A release with no entry is ignored, as for an Escape taken by the mouse.
    KeyDown* down = FindDown(key);
    if (!down)
        return;
    // Out of the table first: a handler may press the key again.
    s_down.Remove(down);
    while (auto* press = ListFirstAs<KeyPress>(&down->presses)) {
        FrFrame* frame = press->frame;
        ASSERT(ListIsLinked(&frame->keys.pressed, press));
        FrKeyMsg msg = {press->code, repeat, modifiers};
        // Freed before sending, so ReleaseKeys cannot send this release again from inside the
        // handler.
        FreePress(press);
        Send(frame, kFrCodeKeyUp.code, &msg);
    }
    down->~KeyDown();
    MemFree(down);
}

// Registered frames compete through Wins; a winner consumes the event even when a repeat is
// dropped for lack of kFrKeyRepeats. Otherwise the focus frame may get it without consuming.
void CharEvent(const EvtInfo* info, const EvtCharInfo& c) {
    Candidate best = {nullptr, 0};
    for (auto* r = ListFirstAs<FrKeyRegistration>(&s_chars); r; r = ListNextAs(&s_chars, r))
        if (Wins(best, {r->frame, r->flags}, kCharCode))
            best = {r->frame, r->flags};
    FrCharMsg msg = {c.character, c.repeat, c.modifiers};
    if (best.frame) {
        Consume(info);
        if (!c.repeat || (best.flags & kFrKeyRepeats))
            Send(best.frame, kFrCodeChar.code, &msg);
        return;
    }
    // Only while the key that typed it went to the focus frame.
    if (Eligible(s_focus) && !ListEmpty(&s_focus->keys.pressed))
        Send(s_focus, kFrCodeChar.code, &msg);
}

// The input method's words; false (logged) when the payload is short.
bool Words(const EvtInfo* info, const void* payload, uint32_t count, uint32_t* words) {
    // count words of 4 bytes each.
    if (info->size < count * 4) {
        LogPrintfA(2, "FrOnInputEvent(): input-method event %u of %u bytes is short", info->kind, info->size);
        return false;
    }
    memcpy(words, payload, count * 4);
    return true;
}

void ImeEvent(const EvtInfo* info, const void* payload) {
    // Input-method events go only to the focus frame, and only while it is eligible.
    if (!Eligible(s_focus))
        return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    switch (info->kind) {
    case kEvtImeCandidates:
    case kEvtImeCandidatesChanged: {
        FrImeListMsg msg = {};
        if (!Words(info, payload, 8, msg.words))
            return;
        // The rest starts after the 8 words, 32 bytes in.
        msg.rest = bytes + 32;
        Send(s_focus, info->kind == kEvtImeCandidates ? kFrCodeImeCandidates.code : kFrCodeImeCandidatesChanged.code, &msg);
        break;
    }
    case kEvtImeCandidatesClosed:
        Send(s_focus, kFrCodeImeCandidatesClosed.code, nullptr);
        break;
    case kEvtImeMode: {
        uint32_t words[3];
        if (!Words(info, payload, 3, words))
            return;
        // Word 0 is dropped.
        FrImeModeMsg msg = {words[1], words[2]};
        Send(s_focus, kFrCodeImeModeEvent.code, &msg);
        break;
    }
    case kEvtImeReading: {
        FrImeReadingMsg msg = {};
        if (!Words(info, payload, 4, msg.words))
            return;
        msg.rest = bytes + 16;
        // A zero second word means the reading is closed.
        if (msg.words[1])
            Send(s_focus, kFrCodeImeReading.code, &msg);
        else
            Send(s_focus, kFrCodeImeReadingClosed.code, nullptr);
        break;
    }
    case kEvtImeReadingClosed:
        Send(s_focus, kFrCodeImeReadingClosed.code, nullptr);
        break;
    case kEvtImeState: {
        FrImeStateMsg msg = {};
        if (!Words(info, payload, 3, msg.words))
            return;
        Send(s_focus, kFrCodeImeState.code, &msg);
        break;
    }
    case kEvtImeComposition: {
        // Nine words: the lead, start, end, caret, active, flag, clause
        // count, text bytes and clause bytes; then the text, then the clauses.
        uint32_t words[9];
        if (!Words(info, payload, 9, words))
            return;
        // Checks the text bytes, then the clause bytes, against the bytes after the 36-byte head,
        // with subtractions that cannot wrap. Example: size 50 leaves 14, so text 10 and clauses 4
        // pass and clauses 5 fail.
        uint32_t rest = info->size - 36;
        if (words[7] > rest || words[8] > rest - words[7]) {
            LogPrintfA(2, "FrOnInputEvent(): composition of %u bytes does not hold its text", info->size);
            return;
        }
        FrImeCompositionMsg msg = {};
        // Copies only as many words as msg.words holds; the rest reach the frame as length, second
        // and clauseCount.
        memcpy(msg.words, words, sizeof msg.words);
        msg.text = reinterpret_cast<const uint16_t*>(bytes + 36);
        msg.length = words[7] / 2;
        msg.second = words[6] ? bytes + 36 + words[7] : nullptr;
        msg.clauseCount = words[6];
        Send(s_focus, kFrCodeImeComposition.code, &msg);
        break;
    }
    default:
        break;
    }
}

// True when frame holds the focus afterwards (or, for null, nobody does).
bool SetFocus(FrFrame* frame) {
    if (frame == s_focus)
        return true;
    // A frame on its way out cannot take the focus back.
    if (frame && (!Focusable(frame) || FrStateTest(frame, kFrStateDestroying)))
        return false;
    // Kept because the old focus frame's handler may destroy frame.
    HFrame handle = frame ? frame->chain.handle : 0;
    if (FrFrame* old = s_focus) {
        // Cleared before the message, so a SetFocus from the handler starts from no focus.
        s_focus = nullptr;
        FrStateUpdate(old, 0, kFrStateFocus, 0);
        FrSendToFrame(old, kFrCodeFocus.code, 0, 0);
        // Whatever the old focus's handler decided stands.
        if (s_focus)
            return s_focus == frame;
        // The handler may have destroyed frame; the record must not be touched then.
        if (frame && !FrIsValid(handle))
            return false;
    }
    if (!frame)
        return true;
    s_focus = frame;
    FrStateUpdate(frame, kFrStateFocus, 0, 0);
    FrSendToFrame(frame, kFrCodeFocus.code, 1, 0);
    return true;
}

// Each key the frame holds goes up at once for it.
void ReleaseKeys(FrFrame* frame) {
    // Releases carry repeat 0 and no modifiers; the loop stops when a handler destroys the frame.
    HFrame handle = frame->chain.handle;
    while (auto* press = ListFirstAs<KeyPress>(&frame->keys.pressed)) {
        FrKeyMsg msg = {press->code, 0, 0};
        FreePress(press);
        Send(frame, kFrCodeKeyUp.code, &msg);
        if (!FrIsValid(handle))
            return;
    }
}

// A modal frame that goes hands the focus back to the frame that had it
// when the frame appeared.
void CloseModalScope(FrFrame* frame) {
    // Searches from the newest entry; the saved focus is restored only while it can still take the
    // focus, and a null one clears it.
    uint32_t i = s_modal.Count();
    while (i > 0 && s_modal[i - 1] != frame)
        --i;
    ASSERT(i > 0);
    FrFrame* saved = s_savedFocus[i - 1];
    s_modal.RemoveAt(i - 1);
    s_savedFocus.RemoveAt(i - 1);
    if (!saved || (Focusable(saved) && !FrStateTest(saved, kFrStateDestroying)))
        SetFocus(saved);
}

void FreeRegistrations(FrFrame* frame) {
    while (auto* r = ListFirstAs<FrKeyRegistration>(&frame->keys.registrations))
        FreeRegistration(r);
    if (frame->keys.character) {
        FreeRegistration(frame->keys.character);
        frame->keys.character = nullptr;
    }
}

void ForgetSavedFocus(FrFrame* frame) {
    // So CloseModalScope never hands the focus to a frame that is gone; a cleared entry restores
    // no focus.
    for (FrFrame*& saved : s_savedFocus)
        if (saved == frame)
            saved = nullptr;
}

}  // namespace

// Stale KeyDown entries are freed when no root exists yet.
void FrKeyOnFrameCreate(FrFrame* frame) {
    // A new root is a framework starting afresh: keys held before it made
    // no deliveries that it could release.
    if (!FrGetRoot() && HashBucketCount(&s_down)) {
        while (auto* down = static_cast<KeyDown*>(HashFirst(&s_down))) {
            ASSERT(ListEmpty(&down->presses));
            s_down.Remove(down);
            down->~KeyDown();
            MemFree(down);
        }
    }
    ListInit(&frame->keys.pressed, int32_t(offsetof(KeyPress, frameLink)));
    ListInit(&frame->keys.registrations, int32_t(offsetof(FrKeyRegistration, frameLink)));
    frame->keys.character = nullptr;
}

// Only modal frames open a scope: the old focus is saved at the same index and the focus cleared.
void FrKeyOnSetUp(FrFrame* frame) {
    if (!(frame->style & kFrStyleModal))
        return;
    s_modal.Add(frame);
    s_savedFocus.Add(s_focus);
    SetFocus(nullptr);
}

void FrKeyOnStateChange(FrFrame* frame, uint32_t state, uint32_t changed) {
    // Only state bits that have just been set count here.
    uint32_t arrived = changed & state;
    if (arrived & (kFrStateDisabled | kFrStateDestroying)) {
        HFrame handle = frame->chain.handle;
        ReleaseKeys(frame);
        if (!FrIsValid(handle))
            return;
    }
    if (arrived & kFrStateDestroying) {
        if (frame->style & kFrStyleModal)
            CloseModalScope(frame);
        ForgetSavedFocus(frame);
        if (s_focus == frame)
            SetFocus(nullptr);
    }
    // A change either way in drawability rechecks the focus frame.
    if ((changed & kFrStateNotDrawable) && s_focus && !Focusable(s_focus))
        SetFocus(nullptr);
}

// Both registration kinds and any key presses the frame still holds are freed without messages.
void FrKeyDropRegistrations(FrFrame* frame) {
    FreeRegistrations(frame);
    // Taken up since the frame began to go, with nobody left to tell.
    while (auto* press = ListFirstAs<KeyPress>(&frame->keys.pressed))
        FreePress(press);
}

// Registrations must already be gone. Modal entries are removed without restoring focus, and the
// focus is cleared directly with no focus message.
void FrKeyOnFrameDestroy(FrFrame* frame) {
    ASSERT(ListEmpty(&frame->keys.registrations) && !frame->keys.character);
    ForgetSavedFocus(frame);
    for (uint32_t i = s_modal.Count(); i-- > 0;) {
        if (s_modal[i] == frame) {
            s_modal.RemoveAt(i);
            s_savedFocus.RemoveAt(i);
        }
    }
    if (s_focus == frame)
        s_focus = nullptr;
}

bool FrKeySetFocus(FrFrame* frame) {
    ASSERT(frame);
    return SetFocus(frame);
}

// Mouse buttons act as keys 107 + n; they never repeat and, with no event info, are never
// consumed.
void FrKeyOnMouseButton(uint32_t button, bool down, uint32_t modifiers) {
    if (down)
        KeyDownEvent(nullptr, kFrKeyMouseButton + button, 0, modifiers);
    else
        KeyUpEvent(kFrKeyMouseButton + button, 0, modifiers);
}

void FrKeyOnEvent(const EvtInfo* info, const void* payload) {
    switch (info->kind) {
    case kEvtKeyDown:
    // The event's flag is the repeat count passed on.
    case kEvtKeyUp: {
        ASSERT(info->size >= sizeof(EvtKeyInfo));
        EvtKeyInfo key;
        memcpy(&key, payload, sizeof key);
        if (info->kind == kEvtKeyDown)
            KeyDownEvent(info, key.key, key.flag, key.modifiers);
        else
            KeyUpEvent(key.key, key.flag, key.modifiers);
        break;
    }
    case kEvtChar:
    case kEvtImeChar: {
        ASSERT(info->size >= sizeof(EvtCharInfo));
        EvtCharInfo c;
        memcpy(&c, payload, sizeof c);
        if (info->kind == kEvtChar) {
            CharEvent(info, c);
        } else if (Eligible(s_focus)) {
            FrCharMsg msg = {c.character, c.repeat, c.modifiers};
            Send(s_focus, kFrCodeChar.code, &msg);
        }
        break;
    }
    default:
        ImeEvent(info, payload);
        break;
    }
}

int FrSetFocus(HFrame frame) { return SetFocus(frame ? FrGetRecord(frame) : nullptr) ? 1 : 0; }

HFrame FrGetFocus() { return s_focus ? s_focus->chain.handle : 0; }

int FrIsFocusable(HFrame frame) { return Focusable(FrGetRecord(frame)) ? 1 : 0; }

void FrKeyRegister(HFrame handle, uint32_t code, uint32_t flags) {
    FrFrame* frame = FrGetRecord(handle);
    // Example: a frame with code 5 and kFrKeyNeedCtrl that registers 5 with kFrKeyAnyModifiers
    // ends with that one only; a later kFrKeyNeedShift then returns early.
    uint32_t stored = flags | kFrKeyRegistered;
    List* own = &frame->keys.registrations;
    for (auto* r = ListFirstAs<FrKeyRegistration>(own); r; r = ListNextAs(own, r))
        if (r->code == code && (r->flags == stored || (r->flags & kFrKeyAnyModifiers)))
            return;
    if (flags & kFrKeyAnyModifiers)
        FrKeyUnregister(handle, code, 0xffffffffu);
    FrKeyRegistration* r = NewRegistration(frame, code, stored);
    ListInsert(own, r, kListBefore, nullptr);
    ListInsert(&GetNode(code)->registrations, r, kListBefore, nullptr);
}

// flags ~0 (inside the module only) removes every one of the code.
void FrKeyUnregister(HFrame handle, uint32_t code, uint32_t flags) {
    FrFrame* frame = FrGetRecord(handle);
    List* own = &frame->keys.registrations;
    for (auto* r = ListFirstAs<FrKeyRegistration>(own); r;) {
        auto* next = ListNextAs(own, r);
        // Compared without kFrKeyRegistered, so callers pass the flags they registered with.
        if (r->code == code && (flags == 0xffffffffu || (r->flags & ~kFrKeyRegistered) == flags))
            FreeRegistration(r);
        r = next;
    }
}

void FrKeyUnregisterAll(HFrame handle) { FreeRegistrations(FrGetRecord(handle)); }

void FrCharRegister(HFrame handle, uint32_t flags) {
    FrFrame* frame = FrGetRecord(handle);
    // A frame holds at most one character registration.
    FrCharUnregister(handle);
    FrKeyRegistration* r = NewRegistration(frame, kCharCode, flags);
    frame->keys.character = r;
    ListInsert(&s_chars, r, kListBefore, nullptr);
}

void FrCharUnregister(HFrame handle) {
    FrFrame* frame = FrGetRecord(handle);
    if (frame->keys.character) {
        FreeRegistration(frame->keys.character);
        frame->keys.character = nullptr;
    }
}

// Example: action 200 bound to keys 35 and 60 gives 35 with position 36, then 60 with position 61,
// then 0.
int FrFindKeyAction(uint32_t action, uint32_t* position, uint32_t* key) {
    ASSERT(position && key);
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    for (uint32_t k = *position; k < kFrKeyMapCount; ++k) {
        if (map[k] == action) {
            *key = k;
            *position = k + 1;
            return 1;
        }
    }
    return 0;
}
