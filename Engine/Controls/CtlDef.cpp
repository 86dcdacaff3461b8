/*
 * Moves the keyboard focus between controls inside dialog-like frames and keeps it inside a
 * dialog. Tab and Shift+Tab on a control, and a dialog's activation, click or own focus, all go
 * through CtlDefFindTabStop. It walks the frame tree depth first, children before parents, wraps
 * at the nearest dialog and focuses the first tab stop it meets. The dialog procedure also passes
 * enable changes down its tree, and both procedures then hand every message on to FrDefProc.
 */
#include "CtlDef.h"
#include "CtlDump.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"

namespace {

constexpr const char* kSource = "CtlDef";

// Shift alone; any other modifier makes Tab something else's key.
constexpr uint32_t kShiftOnly = 0x4;

bool IsDialog(HFrame frame) { return FrHasHandler(frame, CtlDefDialogProc) != 0; }

bool IsTabStop(HFrame frame) {
    return FrHasHandler(frame, CtlDefControlProc) && FrIsEnabledInTree(frame) && FrIsFocusable(frame) &&
           FrTestStyle(frame, kCtlStyleTabStop);
}

struct Walk {
    HFrame start;
    bool backward;
    bool ended;     // the walk came round to the start, or found a stop
    HFrame found;
};

HFrame FirstChild(HFrame frame, bool backward) {
    return FrGetChildByOrder(frame, backward ? kFrLastChild : kFrFirstChild, 0);
}

HFrame Sibling(HFrame parent, HFrame frame, bool backward) {
    return FrGetChildByOrder(parent, backward ? kFrPrevChild : kFrNextChild, frame);
}

// Children before their parent, so that a container's controls come before
// the container. circle: meeting the start frame means the walk came round.
void SearchSubtree(Walk* walk, HFrame p, bool circle) {
    // Reaching the start again ends the walk with found still 0; this is how a full circle without
    // a tab stop stops.
    if (circle && p == walk->start) {
        walk->ended = true;
        return;
    }
    for (HFrame child = FirstChild(p, walk->backward); child; child = Sibling(p, child, walk->backward)) {
        SearchSubtree(walk, child, true);
        if (walk->ended)
            return;
    }
    // The frame itself is tested only after all its children. The first hit sets the focus at once
    // and ends the walk.
    if (IsTabStop(p)) {
        FrSetFocus(p);
        walk->found = p;
        walk->ended = true;
    }
}

bool HasDialogAncestor(HFrame frame) {
    for (HFrame p = FrGetParent(frame); p; p = FrGetParent(p))
        if (IsDialog(p))
            return true;
    return false;
}

// The first tab stop from the dialog's first child; 0 when it has none.
HFrame FocusFirstTabStop(HFrame dialog) {
    HFrame first = FrGetChildByOrder(dialog, kFrFirstChild, 0);
    return first ? CtlDefFindTabStop(first, 0) : 0;
}

void EnableChildren(HFrame frame, uintptr_t enable) {
    for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(frame, kFrNextChild, child)) {
        // A skipped child's subtree is skipped with it, because the recursion below is never
        // reached for it.
        if (FrTestStyle(child, kCtlStyleNoEnable))
            continue;
        FrEnable(child, int(enable));
        // Code 12 may have destroyed it.
        if (!FrIsValid(child))
            return;
        EnableChildren(child, enable);
    }
}

}  // namespace

// Example, forward from B among a dialog's children A, B, C with kCtlTabSkipStart: C's subtree is
// searched first. C has no next sibling and its parent is the dialog, so the walk wraps to A.
// After A it reaches B, the start, and returns 0 if none of them was a stop.
HFrame CtlDefFindTabStop(HFrame start, uint32_t flags) {
    Walk walk = {start, (flags & kCtlTabBackward) != 0, false, 0};
    // Without kCtlTabSkipStart, the start's own subtree is searched first, the start itself
    // included.
    if (!(flags & kCtlTabSkipStart)) {
        SearchSubtree(&walk, start, false);
        if (walk.ended)
            return walk.found;
    }
    HFrame r = start;
    for (;;) {
        HFrame s = FrGetParent(r);
        if (!s)
            return 0;
        HFrame next = Sibling(s, r, walk.backward);
        if (!next) {
            // Outside a dialog the walk climbs to the parent and continues among the parent's
            // siblings. A frame without a parent ends it with 0, so there is no wrapping without a
            // dialog ancestor.
            if (!IsDialog(s)) {
                r = s;
                continue;
            }
            // In a dialog, running off the end of its children wraps to its first child, or its
            // last when going backward.
            next = FirstChild(s, walk.backward);
        }
        SearchSubtree(&walk, next, true);
        if (walk.ended)
            return walk.found;
        r = next;
    }
}

uintptr_t CtlDefControlProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeBoxRequest.code:
        // The control draws its own background.
        if (FrWParam(kFrCodeBoxRequest, w)->kind == 0)
            return 0;
        break;
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = FrDefBoxProc;
        break;
    case kFrCodeCreate.code:
        ASSERT_AS(FrHasHandler(m->frame, CtlDefControlProc), kSource);
        break;
    case kFrCodeKeyDown.code: {
        auto* key = FrWParam(kFrCodeKeyDown, w);
        // Tab acts only inside a dialog, and only with no modifier or Shift alone. In every case
        // the key still goes on to FrDefProc.
        if (key->code != kCtlKeyTab || !HasDialogAncestor(m->frame))
            break;
        if (key->modifiers == 0)
            CtlDefFindTabStop(m->frame, kCtlTabSkipStart);
        else if (key->modifiers == kShiftOnly)
            CtlDefFindTabStop(m->frame, kCtlTabSkipStart | kCtlTabBackward);
        break;
    }
    case kFrCodeMouseDown.code:
        if (FrWParam(kFrCodeMouseDown, w)->button == 0 && (m->style & kCtlStyleTabStop))
            FrSetFocus(m->frame);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t CtlDefDialogProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeActivate.code:
    case kFrCodeMouseDown.code:
        // Activation counts only when w is nonzero, while a click always counts. Focus that is
        // already inside the dialog is left where it is.
        if ((m->code == kFrCodeMouseDown.code || w) && !FrIsDescendant(m->frame, FrGetFocus()))
            FocusFirstTabStop(m->frame);
        break;
    case kFrCodeCreate.code:
        ASSERT_AS(FrHasHandler(m->frame, CtlDefDialogProc), kSource);
        break;
    case kFrCodeEnable.code:
        EnableChildren(m->frame, w);
        break;
    case kFrCodeFocus.code:
        // When the dialog itself gets the focus (w == 1), it hands it to its first tab stop. If
        // there is none and the focus is still on the dialog, the focus is cleared.
        if (w == 1 && !FocusFirstTabStop(m->frame) && FrGetFocus() == m->frame)
            FrSetFocus(0);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// The base of every control and of every dialog: a frame that a more
// specific kind does not describe still shows as one or the other.
static const bool s_controlDescribed = FrDumpDescribe(CtlDefControlProc, "CtlControl", false, nullptr);
static const bool s_dialogDescribed = FrDumpDescribe(CtlDefDialogProc, "CtlDialog", false, nullptr);
