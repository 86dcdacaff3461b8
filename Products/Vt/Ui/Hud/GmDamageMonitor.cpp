/*
 * Shows the skills that recently damaged the player. It keeps one list entry per skill, each with
 * an animated icon, a name and a hit count. The monitor hears damage broadcasts, turns each one
 * into a GmDamageHit, and either merges it into the entry for that skill, adds an entry while the
 * height allows, or reuses a free or the oldest entry. Each entry ages on every draw update, fades
 * after kGmDamageShownSeconds, and marks itself free by clearing its skill once nearly
 * transparent. On layout the monitor destroys entries beyond what its height holds.
 */
#include "FrCodes.h"
#include "GmDamage.h"
#include "GmEffectFloater.h"
#include "GmHelpGuide.h"
#include "GmCtlSkImage.h"
#include "GmTipSkill.h"
#include "UiIcon.h"
#include "ConstSkill.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrTip.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "Log.h"
#include "Mem.h"
#include "Random.h"
#include "TextApi.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "GmDamageMonitor";
constexpr uint32_t kTextCount = 0xD817;
constexpr uint32_t kTextColour = 0xFFFF8080;  // blue, green, red, alpha {128, 128, 255, 255}
constexpr uint32_t kFont = 7;
constexpr uint32_t kTextEffects = 16;
constexpr float kIcon = 32.0f;
constexpr float kFadeSeconds = 0.25f;
// The alpha below which a fading entry clears its skill, so that Hit treats it as free.
constexpr float kFreeBelow = 0.05f;
constexpr float kCountMinWidth = 25.0f;
constexpr float kNameMinWidth = 100.0f;

// The last non-zero client size from layout. nextId numbers new list items from 0.
struct Monitor {
    float width, height;
    int32_t nextId;
};
// age counts seconds since the last SetContent. skill 0 marks the entry as free. iconSlot is the
// cell of icons that the skill's icon is drawn into.
struct Entry {
    float age;
    uint32_t count;
    uint32_t iconSlot;
    HFrameImageList icons;  // owned
    uint32_t amount;
    uint32_t skill;
};
constexpr uint32_t kIconImages = 10;
constexpr uint32_t kTipLeft = 10, kTipRight = 12;

template <class T>
T* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<T*>(*m->userData);
}

// Half the font height of padding plus the 32-unit icon. Example: font height 16 gives 40.
float EntryHeight(HFrame frame) { return FrGetFontHeight(frame) * 0.5f + kIcon; }

// Near the right screen edge the icons go right and the texts to their left.
bool Mirrored(HFrame entry) {
    HFrame list = FrGetParent(entry);
    HFrame window = list ? FrGetParent(list) : 0;
    if (!window)
        return false;
    Vec2 size{}, right{};
    FrGetPlacementInfo(window, nullptr, &size, nullptr, nullptr);
    FrScreenToFrame(&right, window, {size.x, 0.0f}, 0);
    Vec2 screen;
    FrGetScreenSize(&screen);
    return right.x > screen.x * 0.75f;
}

HFrame Text(HFrame entry, uint32_t style, int32_t id) {
    HFrame t = FrCreate(entry, style, id, CtlTextProc, 0, nullptr);
    FrSetFont(t, kFont);
    FrSend(t, kCtlTextSetColour, &kTextColour);
    FrSend(t, kCtlTextSetEffects, kTextEffects);
    FrMouseSetFlags(t, 0, ~0u);
    return t;
}

// Count text: text id kTextCount with the hit count as its one numeric argument.
void ShowCount(HFrame frame, const Entry* e) {
    HFrame count = FrGetChild(frame, kGmDamageChildCount);
    FrSend(count, kCtlTextSetEncoded, TextEncodeStringArgs(kTextCount, 1, e->count, 0));
}

// Wobble generator state shared by every entry, so consecutive new icons get different wobbles.
uint32_t s_wobble = 1;

// The skill's icon drawn into the entry's image slot, as a one-quad model
// over the unit square (the caller closes it); null when the list has no
// page for it.
HGrModel IconModel(Entry* e) {
    UiIconSetSkillCell(e->icons, e->iconSlot, e->skill, 0);
    Vec2 size{}, origin{};
    HHandle material = FrImageListGetImage(e->icons, e->iconSlot, &size, &origin);
    if (!material)
        return nullptr;
    HGrModel model = GmCtlSkImageBuildQuad({0.0f, 0.0f, 1.0f, 1.0f}, material, origin, size);
    HandleClose(material);
    return model;
}

// Restores full opacity and resets the age, then replaces the icon floater with a fresh one so the
// pop-in plays again. The floater's size keys run from 8 to 48 and settle at 32 over 0.1 s. The
// tooltip side follows Mirrored.
void SetContent(HFrame frame, Entry* e, const GmDamageHit* hit) {
    FrFade(frame, 1.0f, 1.0f, kFadeSeconds, kFrFadeFromStart);
    e->age = 0.0f;
    e->amount = hit->amount, e->skill = hit->skill;
    // The icon floater pops in, wobbles and settles.
    static const GmEffectFloaterKey kFade[1] = {{0.0f, 0, {1.0f, 1.0f}}};
    static const GmEffectFloaterKey kSize[3] = {
        {0.0f, 0, {8.0f, 8.0f}}, {0.05f, 2, {48.0f, 48.0f}}, {0.1f, 2, {32.0f, 32.0f}}};
    GmEffectFloaterKey wobble[10];
    GmDamageWobble(&s_wobble, wobble);
    HGrModel model = IconModel(e);
    GmEffectFloaterRecord record{uintptr_t(model), {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f},
                                 {{kFade, 1}, {wobble, 10}, {kSize, 3}}};
    if (HFrame old = FrGetChild(frame, kGmDamageChildIcon))
        FrDestroy(old);
    HFrame icon = FrCreate(frame, 0x100, kGmDamageChildIcon, GmEffectFloaterProc, uintptr_t(&record), nullptr);
    HandleCloseIfSet(model);  // the floater holds its own
    const GmTipSkillRecord tip = {e->skill, 0, kGmTipSkillOverRanks, 0, 0};
    FrSetTip(icon, 0, GmTipSkillProc, &tip, sizeof tip);
    if (Mirrored(frame))
        FrSetTipPlacement(icon, kTipLeft, kTipRight, {0.0f, 0.0f});
    else
        FrSetTipPlacement(icon, kTipRight, kTipLeft, {0.0f, 0.0f});
    FrMouseSetFlags(icon, 16, ~0u & ~16u);
    HFrame name = FrGetChild(frame, kGmDamageChildName);
    FrSend(name, kCtlTextSetEncoded, TextEncodeString(ConstSkillGet(e->skill)->nameId));
    ShowCount(frame, e);
}

// The age keeps growing while the icon is hovered, but no fade is applied. Once the hover ends, an
// old entry starts fading at once. Clearing the skill stops further fades and frees the entry for
// Hit.
void Age(HFrame frame, Entry* e, float seconds) {
    e->age += seconds;
    HFrame icon = FrGetChild(frame, kGmDamageChildIcon);
    if (icon && FrGetHoverFrame() == icon)
        return;  // kept while the player reads it
    if (e->age > kGmDamageShownSeconds && e->skill) {
        FrFade(frame, 1.0f, 0.0f, kFadeSeconds, 0);
        if (FrGetAlpha(frame) < kFreeBelow)
            e->skill = 0;
    }
    FrClearContent(frame);
}

// A zero-sized layout is ignored. Items are laid along one row from the icon's side, with x = half
// the font height as the gap. Example: width 200 and font height 16 give x 8. The icon takes 40,
// and the count, widened to 25, takes 41 more. The 119 that remain are at least kNameMinWidth, so
// the name shows, clipped to 119.
void ArrangeEntry(HFrame frame, float w, float h) {
    if (w == 0.0f || h == 0.0f)
        return;
    const bool right = Mirrored(frame);
    if (right)
        FrSetTipPlacement(frame, kTipRight, kTipRight, {-kIcon, 0.0f});
    else
        FrSetTipPlacement(frame, kTipLeft, kTipLeft, {kIcon, 0.0f});
    const float x = FrGetFontHeight(frame) * 0.5f;
    float left = 0.0f, rightEdge = w, bottom = x, top = h;
    float mid = (bottom + top) * 0.5f;
    if (HFrame icon = FrGetChild(frame, kGmDamageChildIcon))
        FrSetRect(icon, {right ? rightEdge - kIcon : left, top - kIcon}, {kIcon, kIcon});
    (right ? rightEdge : left) += right ? -(x + kIcon) : x + kIcon;
    HFrame count = FrGetChild(frame, kGmDamageChildCount);
    Vec2 s{};
    FrMeasure(&s, count, {0.0f, 0.0f});
    s.x = std::max(s.x, kCountMinWidth);
    FrSetRect(count, {right ? rightEdge - s.x : left, mid - s.y * 0.5f}, s);
    (right ? rightEdge : left) += right ? -(s.x + 2.0f * x) : s.x + 2.0f * x;
    HFrame name = FrGetChild(frame, kGmDamageChildName);
    if (rightEdge - left >= kNameMinWidth) {
        FrMeasure(&s, name, {0.0f, 0.0f});
        s.x = std::min(s.x, rightEdge - left);
        FrSetRect(name, {right ? rightEdge - s.x : left, mid - s.y * 0.5f}, s);
        FrShow(name, 1);
    } else {
        FrShow(name, 0);
    }
}

HFrame EntryList(HFrame window) { return FrGetChild(window, kGmDamageChildList); }

// A hit on a skill already listed adds its amount, refreshes the entry and raises its count.
// Otherwise the first free entry is reused. A new entry is added only when none is free and one
// more fits the height. Failing that, the entry with the largest age is reused.
void Hit(HFrame window, Monitor* mon, const GmDamageHit* hit) {
    if (!hit || !hit->skill)
        return;
    // The skill id comes from the server.
    if (hit->skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmDamageMonitorProc(): skill %u has no row", hit->skill);
        return;
    }
    GmHelpGuideNoteSkill(hit->skill);
    HFrame list = EntryList(window);
    HFrame free = 0, oldest = 0;
    float oldestAge = -1.0f;
    uint32_t entries = 0;
    for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e; e = FrGetChildByOrder(list, kFrNextChild, e)) {
        ++entries;
        GmDamageHit had{};
        FrSend(e, kGmDamageEntryGetHit, {}, &had);
        if (had.skill == hit->skill) {
            GmDamageHit sum{had.amount + hit->amount, hit->skill};
            FrSend(e, kGmDamageEntrySet, &sum);
            FrSend(e, kGmDamageEntryCountUp);
            return;
        }
        if (!had.skill && !free)
            free = e;
        float age = 0.0f;
        FrSend(e, kGmDamageEntryGetAge, {}, &age);
        if (age > oldestAge)
            oldest = e, oldestAge = age;
    }
    if (!free && mon->height >= EntryHeight(window) * float(entries + 1)) {
        CtlFrameListAddItem(list, mon->nextId++, {0, GmDamageEntryProc, uintptr_t(hit)});
        return;
    }
    HFrame reuse = free ? free : oldest;
    if (!reuse)
        return;
    // The reset puts the count back to 1 and hides it before the new hit's content is set.
    FrSend(reuse, kGmDamageEntryReset);
    FrSend(reuse, kGmDamageEntrySet, hit);
}

}  // namespace

// The first offsets are in -16..15 per axis. Each later key flips their sign and scales them by
// 0.75 to 1.20. Example: offset 6 with draw 3 becomes -6 * 0.9 = -5.4. Key 0 is at time 0, and
// each later key follows 0.05 s after with interpolation 2.
void GmDamageWobble(uint32_t* state, GmEffectFloaterKey keys[10]) {
    ASSERT(state && keys);
    RandomMinStd g{*state, *state};
    float offset[2];
    for (float& o : offset)
        o = float(int32_t(RandomNextParkMiller(&g) % 32) - 16);
    for (uint32_t k = 0; k < 10; ++k) {
        if (k)
            for (float& o : offset)
                o = -o * (0.75f + 0.05f * float(RandomNextParkMiller(&g) % 10));
        keys[k] = {k ? 0.05f : 0.0f, k ? 2u : 0u, {16.0f + offset[0], 16.0f + offset[1]}};
    }
    *state = g.state;
}

// The creation parameter is the GmDamageHit that Hit passed to CtlFrameListAddItem. The count text
// is hidden until a second hit raises the count to 2.
uintptr_t GmDamageEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* e = static_cast<Entry*>(MemAlloc(sizeof(Entry), kMemZero, kSource, __LINE__));
        e->count = 1;
        // The list comes with its cells ready; the icon takes the first.
        e->icons = UiIconCreateImageList(kIconImages, 0);
        e->iconSlot = 0;
        *m->userData = reinterpret_cast<uintptr_t>(e);
        Text(m->frame, 0x100, kGmDamageChildName);
        FrShow(Text(m->frame, 0x8101, kGmDamageChildCount), 0);
        SetContent(m->frame, e, reinterpret_cast<const GmDamageHit*>(*FrWParam(kFrCodeCreate, w)));
        // Draw updates drive Age with the frame's elapsed seconds.
        FrRegisterBroadcast(m->frame, kFrCodeDrawUpdate);
        FrMouseSetFlags(m->frame, 0, ~0u);
        break;
    }
    case kFrCodeDestroy.code: {
        Entry* e = Object<Entry>(m);
        HandleCloseIfSet(e->icons);
        MemFree(e);
        *m->userData = 0;
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        ArrangeEntry(m->frame, r->clientWidth, r->clientHeight);
        break;
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {-1.0f, EntryHeight(m->frame)};
        return 0;
    }
    case kFrCodeDrawUpdate:
        Age(m->frame, Object<Entry>(m), *FrWParam(kFrEvtDrawUpdate, w));
        break;
    case kGmDamageEntryReset.code:
        Object<Entry>(m)->count = 1;
        FrShow(FrGetChild(m->frame, kGmDamageChildCount), 0);
        return 0;
    case kGmDamageEntryGetAge.code:
        *FrLParam(kGmDamageEntryGetAge, l) = Object<Entry>(m)->age;
        return 0;
    case kGmDamageEntryGetHit.code: {
        Entry* e = Object<Entry>(m);
        *FrLParam(kGmDamageEntryGetHit, l) = {e->amount, e->skill};
        return 0;
    }
    case kGmDamageEntryCountUp.code: {
        Entry* e = Object<Entry>(m);
        ++e->count;
        ShowCount(m->frame, e);
        FrShow(FrGetChild(m->frame, kGmDamageChildCount), 1);
        return 0;
    }
    case kGmDamageEntrySet.code:
        SetContent(m->frame, Object<Entry>(m), FrWParam(kGmDamageEntrySet, w));
        return 0;
    case kGmDamageEntryGetCount.code:
        *FrLParam(kGmDamageEntryGetCount, l) = Object<Entry>(m)->count;
        return 0;
    }
    return FrDefProc(m, w, l);
}

// The Entry list is child kGmDamageChildList, sized to the whole client area on each non-zero
// layout.
uintptr_t GmDamageMonitorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* mon = static_cast<Monitor*>(MemAlloc(sizeof(Monitor), kMemZero, kSource, __LINE__));
        *m->userData = reinterpret_cast<uintptr_t>(mon);
        FrRegisterBroadcast(m->frame, kAvEventDamageTaken.code);
        HFrame list = FrCreate(m->frame, 0, kGmDamageChildList, CtlFrameListProc, 0, nullptr);
        FrMouseSetFlags(list, 0, ~0u);
        FrMouseSetFlags(m->frame, 0, ~0u);
        break;
    }
    case kFrCodeDestroy.code:
        MemFree(Object<Monitor>(m));
        *m->userData = 0;
        break;
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        Monitor* mon = Object<Monitor>(m);
        if (r->clientWidth == 0.0f || r->clientHeight == 0.0f)
            break;
        mon->width = r->clientWidth, mon->height = r->clientHeight;
        HFrame list = EntryList(m->frame);
        FrSetRect(list, {0.0f, 0.0f}, {mon->width, mon->height});
        // Entries past what the height holds go from the end.
        uint32_t keep = uint32_t(std::floor(mon->height / EntryHeight(m->frame))) + 1, n = 0;
        for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e;) {
            HFrame next = FrGetChildByOrder(list, kFrNextChild, e);
            if (++n > keep)
                FrDestroy(e);
            e = next;
        }
        break;
    }
    case kAvEventDamageTaken.code:
        // A null event payload is ignored. The event's points become the hit's amount.
        if (const AvCharDamageEvent* e = FrWParam(kAvEventDamageTaken, w)) {
            const GmDamageHit hit = {e->points, e->skill};
            Hit(m->frame, Object<Monitor>(m), &hit);
        }
        return 0;
    }
    return FrDefProc(m, w, l);
}
