/*
 * Drives a bar of weapon-set slots. The bar frame owns a Bar record with the confirmed set and any
 * set still waiting on the server, and it creates one child slot for each set whose preference
 * flag is on. Clicks, select messages and cycle messages all go through Select, which lights the
 * chosen slot at once, marks it pending and sends the request. The confirm or refuse broadcast
 * then commits or rolls back, and relights every slot through TellSlots. Each slot keeps its own
 * Slot record, animates its highlight on time steps until it reaches its target, and reports its
 * items and key label through its get-state message.
 */
#include "GmWeaponBar.h"
#include "PrApi.h"
#include "ChCliCommand.h"
#include "ItCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kSource = "GmWeaponBar";
constexpr float kBase = 52.0f;  // the slot art's own size
// Fraction of a cell by which neighbouring slots overlap. A run of n cells spans n - 0.25 * (n -
// 1) cells, so 2 cells span 1.75.
constexpr float kOverlap = 0.25f;
// Highlight of an inactive slot; an active slot animates up to 1.
constexpr float kHighlightLow = 0.75f;
constexpr float kHighlightRate = 2.0f;  // per second
// Key action bound to set 0. Set s uses action 129 + s, which is how GmWeaponLabelKey finds its
// key.
constexpr uint32_t kKeyActionFirst = 129;

enum : uint32_t {
    kEventConfirmed = 0x100000E7,  // {inventory, set}
    kEventRefused = 0x100000E8,
    kEventSetItems = 0x100000E9,   // {inventory, set}
    kEventItemChanged = 0x10000172,
    kEventPrefFlag = 0x1000013F,   // const PrChange*
};

// current is the confirmed set. pending is the requested set while the server has not answered, or
// kGmWeaponNoSet when nothing is waiting.
struct Bar {
    uint32_t current;
    uint32_t pending;
};
// scale is the laid-out size divided by the 52-unit art. highlight runs from 0.75 to 1. labelKey
// starts at ~0u and afterwards holds the bound key, or kFrKeyMapCount when no key is bound.
struct Slot {
    uint32_t set;
    uint32_t active;
    float scale;
    float highlight;
    uint32_t weapon, offHand;
    uint32_t labelKey;
};

// Reads the record that a create handler stored in the frame's user data. It asserts if the record
// is missing or was already freed and zeroed by destroy.
template <class T>
T* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<T*>(*m->userData);
}

// A set has a slot only while its preference flag kGmWeaponPrefFirst + set is non-zero.
bool Enabled(uint32_t set) { return PrGetFlag(kGmWeaponPrefFirst + set) != 0; }

// The slot gets child id kGmWeaponSlotBase + set and a name of "Slot" followed by set + 1. The set
// is passed as the create parameter, which GmWeaponSlotProc reads back.
HFrame CreateSlot(HFrame bar, uint32_t set) {
    wchar_t name[8];
    swprintf(name, 8, L"Slot%u", set + 1);
    return FrCreate(bar, 0, kGmWeaponSlotBase + int32_t(set), GmWeaponSlotProc, set, name);
}

// Sends kEventConfirmed directly to every existing slot, with the set in the second word, the same
// layout the broadcast uses. The slot whose set matches turns active and every other slot turns
// inactive.
void TellSlots(HFrame bar, uint32_t set) {
    uint32_t words[2] = {0, set};
    for (uint32_t i = 0; i < kGmWeaponSets; ++i)
        if (HFrame slot = FrGetChild(bar, kGmWeaponSlotBase + int32_t(i)))
            FrSendMessage(slot, kEventConfirmed, uintptr_t(words), 0);
}

void Select(HFrame frame, Bar* b, uint32_t set) {
    // Only our own slots, keys 129 to 132 and the cycling reach here.
    ASSERT_AS(set < kGmWeaponSets, kSource);
    // A click while a request is pending, or on a disabled set, does nothing, so at most one
    // request is in flight.
    if (b->pending != kGmWeaponNoSet || !Enabled(set))
        return;
    // For a new set the slot is lit before the answer comes. If the server refuses, kEventRefused
    // relights the current set.
    if (set != b->current) {
        TellSlots(frame, set);  // the new slot lights up at once
        b->pending = set;
        ChCliSelectWeaponSet(set);
    } else {
        ChCliSend34();  // the client checks the controlled agent itself
    }
}

// Starts from the confirmed set, or from the inventory's active set when none is known, and walks
// forward or backward to the next enabled set, wrapping around.
void Cycle(HFrame frame, Bar* b, bool forward) {
    uint32_t start = b->current != kGmWeaponNoSet ? b->current : ItCliGetActiveWeaponSet();
    start %= kGmWeaponSets;
    for (uint32_t set = start;;) {
        // Going backward adds kGmWeaponSets - 1 instead of subtracting 1, so the unsigned value
        // never wraps below zero. With four sets, 0 steps back to 3.
        set = (set + (forward ? 1 : kGmWeaponSets - 1)) % kGmWeaponSets;
        // Arriving back at the start after a full turn means no other set is enabled, so nothing
        // is selected. The starting set is never chosen here.
        if (set == start)
            return;
        if (Enabled(set)) {
            Select(frame, b, set);
            return;
        }
    }
}

// Slots are placed by set index, so a disabled set leaves its cell empty rather than closing up
// the grid.
void Arrange(HFrame frame, float w, float h) {
    GmWeaponGrid grid;
    GmWeaponBarGrid(w, h, &grid);
    for (uint32_t i = 0; i < kGmWeaponSets; ++i)
        if (HFrame slot = FrGetChild(frame, kGmWeaponSlotBase + int32_t(i))) {
            float x, y;
            GmWeaponBarSlotPosition(&grid, h, i, &x, &y);
            FrSetRect(slot, {x, y}, {grid.cell, grid.cell});
        }
}

// ---- Slots -------------------------------------------------------------------

// The bar can come before the character's inventory does.
void RefreshItems(Slot* s) {
    // Both ids are cleared first, so a slot shows no items while the inventory is absent instead
    // of keeping old ids.
    s->weapon = s->offHand = 0;
    if (ItCliHasPlayerInventory())
        ItCliGetWeaponSet(s->set, &s->weapon, &s->offHand);
}

void RefreshLabel(Slot* s) { s->labelKey = GmWeaponLabelKey(s->set); }

// Moves highlight toward 1 when active, or toward 0.75 when not, at 2 per second, clamped onto the
// target. With steps of 0.05 s, 0.75 rises to 0.85, then 0.95, then 1.0. The clamp makes the ==
// test reliable, and hitting the target stops the time-step broadcasts until the next
// kEventConfirmed.
void Animate(HFrame frame, Slot* s, float seconds) {
    float target = s->active ? 1.0f : kHighlightLow;
    float step = kHighlightRate * seconds;
    s->highlight = s->active ? std::min(target, s->highlight + step) : std::max(target, s->highlight - step);
    if (s->highlight == target)
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
}

}  // namespace

// Chooses 1, 2 or 4 columns, whichever has d*d/4 (0.25, 1 or 4) closest to w/h; ties go to fewer
// columns. It then takes the largest cell that fits both ways once overlaps are counted. For 200
// by 100, the errors 1.75, 1 and 2 pick 2 columns. With 2 rows, each way spans 1.75 cells, so cell
// = min(114.3, 57.1) = 57.1 and the bar is 100 by 100.
void GmWeaponBarGrid(float w, float h, GmWeaponGrid* out) {
    ASSERT(out);
    *out = {kGmWeaponSets, 1, 0.0f, 0.0f, 0.0f};
    // A zero height would divide by zero, so the grid keeps a single row of all sets with zero
    // sizes.
    if (h == 0.0f)
        return;
    uint32_t best = 1;
    float bestError = INFINITY;
    for (uint32_t d : {1u, 2u, 4u}) {
        float error = std::fabs(w / h - float(d * d) / 4.0f);
        if (error < bestError)
            best = d, bestError = error;
    }
    out->columns = best, out->rows = kGmWeaponSets / best;
    float across = float(out->columns) - kOverlap * float(out->columns - 1);
    float down = float(out->rows) - kOverlap * float(out->rows - 1);
    out->cell = std::min(w / across, h / down);
    out->width = out->cell * across;
    out->height = out->cell * down;
}

// Cells advance by 0.75 of a cell. Sets fill each row from left to right. Row 0 has its far edge
// at h, and each later row moves back by one step. With cell 57.1 and 2 columns, set 3 sits at x
// 42.9, y h - 100.
void GmWeaponBarSlotPosition(const GmWeaponGrid* grid, float h, uint32_t set, float* x, float* y) {
    ASSERT(grid && x && y && set < kGmWeaponSets);
    const float step = (1.0f - kOverlap) * grid->cell;
    *x = float(set % grid->columns) * step;
    *y = h - step * float(set / grid->columns) - grid->cell;
}

// Maps a key code to a label cell: 49 to 57 give 0 to 8, 48 and 95 give 9, 96 to 104 give 0 to 8,
// 32 to 43 give 10 to 21, and anything else gives 24. For example, key 51 gives 2.
uint32_t GmWeaponLabelCell(uint32_t key) {
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key == 48 || key == 95)
        return 9;
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key >= 32 && key <= 43)
        return key - 32 + 10;
    return 24;
}

// Returns the first key in the map that is bound to the set's action, or kFrKeyMapCount when no
// key is bound.
uint32_t GmWeaponLabelKey(uint32_t set) {
    ASSERT(set < kGmWeaponSets);
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    for (uint32_t key = 0; key < kFrKeyMapCount; ++key)
        if (map[key] == kKeyActionFirst + set)
            return key;
    return kFrKeyMapCount;
}

uintptr_t GmWeaponBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate: {
        // The record is zeroed, then current is taken from the inventory client, so the bar starts
        // with the set already in use lit.
        auto* b = static_cast<Bar*>(MemAlloc(sizeof(Bar), kMemZero, kSource, __LINE__));
        b->current = ItCliGetActiveWeaponSet();
        b->pending = kGmWeaponNoSet;
        *m->userData = reinterpret_cast<uintptr_t>(b);
        // Confirm and refuse arrive as broadcasts. The preference-flag broadcast lets slots be
        // added or removed at run time.
        for (uint32_t code : {uint32_t(kEventPrefFlag), uint32_t(kEventConfirmed), uint32_t(kEventRefused)})
            FrRegisterBroadcast(m->frame, code);
        FrMouseSetFlags(m->frame, 0, ~0u);
        for (uint32_t set = 0; set < kGmWeaponSets; ++set)
            if (Enabled(set))
                CreateSlot(m->frame, set);
        // Slots are created inactive; this lights the current one.
        TellSlots(m->frame, b->current);
        break;
    }
    case kFrCodeDestroy:
        MemFree(Object<Bar>(m));
        *m->userData = 0;
        break;
    case kFrCodeChildNotify: {
        auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        // Code 6 is what a slot sends on a left press, with its set as wparam. The id range check
        // keeps other children out.
        if (n->childId >= kGmWeaponSlotBase && n->childId < kGmWeaponSlotBase + int32_t(kGmWeaponSets) &&
            n->code == 6)
            Select(m->frame, Object<Bar>(m), uint32_t(n->wparam));
        break;
    }
    case kFrCodeLaidOut: {
        auto* r = reinterpret_cast<const FrLaidOutRecord*>(w);
        Arrange(m->frame, r->clientWidth, r->clientHeight);
        break;
    }
    case kFrCodeMeasure: {
        auto* r = reinterpret_cast<const FrMeasureRecord*>(w);
        GmWeaponGrid grid;
        GmWeaponBarGrid(r->availableWidth, r->availableHeight, &grid);
        *r->size = {grid.width, grid.height};
        return 0;
    }
    case kGmWeaponBarSelect:
        Select(m->frame, Object<Bar>(m), uint32_t(w));
        return 0;
    case kGmWeaponBarCycle:
        Cycle(m->frame, Object<Bar>(m), w != 0);
        return 0;
    case kGmWeaponBarGetState: {
        Bar* b = Object<Bar>(m);
        *reinterpret_cast<GmWeaponBarState*>(l) = {b->current, b->pending};
        return 1;
    }
    case kEventConfirmed: {
        // The set comes from the server: one above 3 only ends the wait.
        Bar* b = Object<Bar>(m);
        uint32_t set = reinterpret_cast<const uint32_t*>(w)[1];
        // A confirm for some other set leaves current unchanged. pending is cleared in every case,
        // so new clicks work again.
        if (set == b->pending && set < kGmWeaponSets) {
            b->current = set;
            TellSlots(m->frame, set);
        }
        b->pending = kGmWeaponNoSet;
        return 0;
    }
    case kEventRefused: {
        Bar* b = Object<Bar>(m);
        b->pending = kGmWeaponNoSet;
        // Undoes the lighting that Select applied before the answer.
        TellSlots(m->frame, b->current);
        return 0;
    }
    case kEventPrefFlag: {
        auto* change = reinterpret_cast<const PrChange*>(w);
        // Flags outside the weapon range belong to other preferences and are ignored.
        if (change->index < kGmWeaponPrefFirst || change->index >= kGmWeaponPrefFirst + kGmWeaponSets)
            return 0;
        uint32_t set = change->index - kGmWeaponPrefFirst;
        HFrame slot = FrGetChild(m->frame, kGmWeaponSlotBase + int32_t(set));
        if (change->value && !slot) {
            CreateSlot(m->frame, set);
            // A new slot starts inactive, so the current set is relit.
            TellSlots(m->frame, Object<Bar>(m)->current);
        } else if (!change->value && slot) {
            FrDestroy(slot);
        }
        FrRequestLayout(m->frame);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}

uintptr_t GmWeaponSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate: {
        auto* s = static_cast<Slot*>(MemAlloc(sizeof(Slot), kMemZero, kSource, __LINE__));
        *s = {uint32_t(*reinterpret_cast<const uintptr_t*>(w)), 0, 1.0f, kHighlightLow, 0, 0, ~0u};
        ASSERT_AS(s->set < kGmWeaponSets, kSource);
        *m->userData = reinterpret_cast<uintptr_t>(s);
        FrMouseSetFlags(m->frame, 8, 0);
        for (uint32_t code : {uint32_t(kEventItemChanged), uint32_t(kEventSetItems), uint32_t(kFrCodeKeyMapChanged)})
            FrRegisterBroadcast(m->frame, code);
        RefreshItems(s);
        RefreshLabel(s);
        break;
    }
    case kFrCodeDestroy:
        MemFree(Object<Slot>(m));
        *m->userData = 0;
        break;
    case kFrCodeLaidOut: {
        auto* r = reinterpret_cast<const FrLaidOutRecord*>(w);
        // For example, a 39-unit cell gives scale 0.75.
        Object<Slot>(m)->scale = std::min(r->clientWidth, r->clientHeight) / kBase;
        break;
    }
    case kFrCodeHitClient: {
        // Only the drawn square hits: it grows with the highlight about
        // its centre.
        auto* hit = reinterpret_cast<const FrHitRecord*>(w);
        Slot* s = Object<Slot>(m);
        float size = s->scale * s->highlight * kBase;
        float offset = (1.0f - s->highlight) * s->scale * kBase * 0.5f;
        *hit->result = hit->x > offset && hit->x < offset + size && hit->y > offset && hit->y < offset + size;
        return 0;
    }
    case kFrCodeMouseDown:
        // Only button 0 selects. The bar receives the press as notification code 6.
        if (reinterpret_cast<const FrMouseMsg*>(w)->button == 0)
            FrNotifyParent(m->frame, 6, Object<Slot>(m)->set, 0);
        break;
    case kFrCodeTimeStep:
        Animate(m->frame, Object<Slot>(m), reinterpret_cast<const FrTimeStepRecord*>(w)->smoothed);
        break;
    case kFrCodeKeyMapChanged:
        RefreshLabel(Object<Slot>(m));
        break;
    case kEventConfirmed: {
        Slot* s = Object<Slot>(m);
        s->active = reinterpret_cast<const uint32_t*>(w)[1] == s->set;
        FrSetPriority(m->frame, s->active ? 1 : 0);
        // Registering starts the animation. Animate unregisters once highlight reaches its target,
        // on the very first step if it is already there.
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        return 0;
    }
    case kEventSetItems: {
        Slot* s = Object<Slot>(m);
        // Only the slot named by the event reloads its items.
        if (reinterpret_cast<const uint32_t*>(w)[1] == s->set)
            RefreshItems(s);
        return 0;
    }
    case kEventItemChanged:
        // The event is registered but ignored here.
        return 0;
    case kGmWeaponSlotGetState: {
        Slot* s = Object<Slot>(m);
        *reinterpret_cast<GmWeaponSlotState*>(l) = {s->set,       s->active,   s->scale,
                                                    s->highlight, s->labelKey, GmWeaponLabelCell(s->labelKey),
                                                    s->weapon,    s->offHand};
        return 1;
    }
    }
    return FrDefProc(m, w, l);
}
