/*
 * Builds and runs one player's line in the party roster. CPartyPlayerEntry creates its children on
 * creation: a ready menu only for the local controlled player outside a mission and not observing,
 * a hidden assist button, the status bar, one hero entry per owned hero, and an add-hero list
 * chosen by EvaluateHeroList. Party-client broadcasts then add and remove heroes, move the assist
 * target and toggle presence. Selection goes up as kPtEntryNotifySelect and comes back as
 * kPtEntrySelection. Ready menus and assist buttons draw from image lists shared by all instances.
 */
#include "ConstKey.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmAgentStatus.h"
#include "Handle.h"
#include "HudCodes.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtLocal.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiDrop.h"
#include "UiTip.h"

// One player of the roster: the player's status bar, the heroes under it,
// the local player's ready menu and add-hero list in outposts, and the
// assist button that selects the target the player called. Hero and call
// events come from the server through the party client: a hero event that
// would overfill the seven slots, or name a hero the entry does not show,
// is logged and ignored.

namespace {

constexpr uint32_t kChildStyle = 0x300, kAssistStyle = 32;
constexpr uint32_t kMouseFlags = 0x11;
// Bits of PartyClient::Player::flags read here: present, and ready.
constexpr uint32_t kFlagPresent = 1, kFlagReady = 2;
// mapFlags bit under which no add-hero list is made.
constexpr uint32_t kNoHeroMenus = 0x4000000;
// Ready menu item ids; each item's icon frame keeps its id as user data, which ReadyIconProc maps
// to an image.
constexpr uint32_t kReadyItem = 1, kNotReadyItem = 2;
constexpr uint32_t kReadyText = 65933, kNotReadyText = 68603;
constexpr uint32_t kDockLeftTop = 148, kDockTopRow = 304;

HFrame ChildOf(HFrame frame, int32_t id) { return FrGetChild(frame, id); }

// ---- ready menu art ----

struct ReadyArt {
    HFrameImageList items = nullptr, face = nullptr, glow = nullptr;
};
// Shared by every ready menu and its item icons; filled on kFrCodeFirstUse and closed on
// kFrCodeLastFrame in PtReadyMenuDrawProc, so every painter checks for null lists.
ReadyArt s_ready;

// A ready menu entry's icon (its user data the entry's item id): image 2
// for ready, 1 for not ready, 0 while the entry is disabled.
uintptr_t ReadyIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {23, 23};
        return 0;
    case kFrCodePaint.code: {
        const auto* paint = FrWParam(kFrCodePaint, w);
        const uint32_t item = m->userData ? uint32_t(*m->userData) : 0;
        // The enabled state comes from the parent frame, the menu item, not from the icon itself.
        const uint32_t image = !FrIsEnabled(FrGetParent(m->frame)) ? 0 : item == kReadyItem ? 2 : 1;
        // Nothing is painted until the art is loaded.
        if (s_ready.items)
            FrAddImageListImage(m->frame, {0, 0, paint->width, paint->height}, s_ready.items, image, 0, nullptr);
        return 0;
    }
    default: return FrDefProc(m, w, l);
    }
}

class CPartyPlayerEntry : public UiClassWindow {
public:
    uint32_t party = 0;
    uint32_t player = 0;
    // Hero agents packed from index 0; the first zero ends the list, so every removal shifts later
    // entries down.
    uint32_t heroes[kPtMaxHeroes] = {};
    // Agent of the hero whose selection last reached this entry, or 0; RemoveHero uses it to send
    // a deselect before destroying that hero.
    uint32_t selectedHero = 0;
    // Agent this player called; 0 means none and keeps the assist button hidden.
    uint32_t target = 0;

    uint32_t HeroCount() const {
        uint32_t n = 0;
        // Stops at the first zero or at kPtMaxHeroes: {5, 9, 0, ...} counts 2.
        while (n < kPtMaxHeroes && heroes[n])
            ++n;
        return n;
    }

    void OnCreate(const uintptr_t* create) override {
        // create[0] is a pointer to a PtEntryCreate whose entry is this player's
        // PartyClient::Player.
        const auto* record = reinterpret_cast<const PtEntryCreate*>(create[0]);
        ASSERT(record && record->entry);
        const auto* entry = static_cast<const PartyClient::Player*>(record->entry);
        party = record->party;
        player = entry->number;
        const PtServices* s = PtGetServices();
        const uint32_t own = s->playerAgent(player);
        // The ready menu exists only in the entry of the player's own controlled agent, outside a
        // mission map and not as an observer; EvaluateHeroList later uses the menu as the mark of
        // that entry.
        if (own && own == s->controlledAgent() && s->missionMap() == 0 && !s->observerEntry()) {
            const UiDropMenuCreate menu = {PtReadyMenuDrawProc, 0};
            FrCreate(frame, kChildStyle, kPtPlayerReadyMenu, UiCtlDropMenuProc, uintptr_t(&menu), nullptr);
        }
        HFrame assist = FrCreate(frame, kAssistStyle, kPtPlayerAssist, PtAssistButtonProc, 0, nullptr);
        // Hidden until a target is known.
        FrShow(assist, 0);
        const uint32_t noAgent = 0;
        // The bar starts with a zero agent and is then told the player number.
        HFrame bar = FrCreate(frame, PtMemberBarStyle(frame) | kChildStyle, kPtPlayerBar, PtMemberBarProc,
                              uintptr_t(&noAgent), nullptr);
        FrSend(bar, kGmStatusSetPlayer, uint32_t(player));
        if (!(entry->flags & kFlagPresent))
            FrSend(bar, kGmStatusSetPresent, 0u);
        // The called target shows as active only if this player is the one
        // PyCliGetTargetingPlayer(0) returns.
        if (entry->target) {
            const PartyClient::Player* latest = PyCliGetTargetingPlayer(0);
            ShowTarget(entry->target, latest && latest->number == player);
        }
        // Existing heroes are added in party order, filtered to those this player owns.
        for (uint32_t i = 0, n = PyCliGetPartyHeroCount(party); i < n; ++i) {
            const PartyClient::Hero* hero = PyCliGetPartyHero(party, i);
            if (hero && hero->owner == player)
                AddHero(hero);
        }
        // Runs after the ready menu and heroes exist, since its test reads the menu child.
        EvaluateHeroList();
        for (uint32_t code : {uint32_t(kChCliEventHeroAdded.code), uint32_t(kPyCliEventHeroAdd.code), uint32_t(kPyCliEventHeroRemove.code),
                              uint32_t(kPyCliEventTarget.code), uint32_t(kPyCliEventFlag0Set.code), uint32_t(kPyCliEventFlag0Clear.code)})
            FrRegisterBroadcast(frame, code);
    }

    // The add-hero list lives only in the local player's own entry in an
    // outpost whose map allows it, while the player has a hero at all.
    void EvaluateHeroList() {
        const PtServices* s = PtGetServices();
        // nextHeroRecord with a zero cursor is used only to ask whether any hero record exists.
        uint32_t cursor = 0;
        const bool wanted = ChildOf(frame, kPtPlayerReadyMenu) && s->missionMap() == 0 &&
                            !(s->mapFlags() & kNoHeroMenus) && s->nextHeroRecord(&cursor);
        HFrame list = ChildOf(frame, kPtPlayerHeroAdd);
        // The lock broadcast matters only while the list exists, so it is registered and dropped
        // together with it.
        if (wanted && !list) {
            FrCreate(frame, kChildStyle, kPtPlayerHeroAdd, PtHeroAddListProc, 0, nullptr);
            FrRegisterBroadcast(frame, kPyCliEventLock.code);
        } else if (!wanted && list) {
            FrDestroy(list);
            FrUnregisterBroadcast(frame, kPyCliEventLock.code);
        } else {
            // No change means no relayout.
            return;
        }
        Resize();
    }

    void Resize() {
        // The parent must measure the entry again and the entry must place its children, so both
        // are asked for.
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    void AddHero(const PartyClient::Hero* hero) {
        // The new hero takes the first free slot: with {5, 9, 0, ...} hero 12 goes to slot 2.
        const uint32_t slot = HeroCount();
        if (slot == kPtMaxHeroes) {
            LogPrintfA(2, "PtPlayerEntryProc(): player %u already shows %u heroes; hero %u ignored", player,
                       kPtMaxHeroes, hero->agent);
            return;
        }
        const int32_t id = int32_t(hero->agent + kPtPlayerHeroFirst);
        // The frame id is the agent plus kPtPlayerHeroFirst and must fit a positive int32; a
        // larger agent, or one whose child already exists, is logged and skipped.
        if (hero->agent > 0x7FFFFFFF - kPtPlayerHeroFirst || ChildOf(frame, id)) {
            LogPrintfA(2, "PtPlayerEntryProc(): player %u already shows hero %u; ignored", player, hero->agent);
            return;
        }
        heroes[slot] = hero->agent;
        const PtEntryCreate record = {party, hero};
        // The hero frame takes this entry's style bits under the mask 0x7FFF and its enabled
        // state, and is told its slot.
        HFrame child = FrCreate(frame, FrTestStyle(frame, 0x7FFF) | kChildStyle, id, PtHeroEntryProc,
                                uintptr_t(&record), nullptr);
        FrEnable(child, FrIsEnabled(frame));
        FrSend(child, kPtHeroSetSlot, slot);
        Resize();
    }

    void RemoveHero(uint32_t agent) {
        uint32_t slot = 0;
        // The search ends at kPtMaxHeroes when the agent is not listed.
        while (slot < kPtMaxHeroes && heroes[slot] != agent)
            ++slot;
        // The same bound as in AddHero keeps the id computation within int32.
        HFrame child = agent <= 0x7FFFFFFF - kPtPlayerHeroFirst ? ChildOf(frame, int32_t(agent + kPtPlayerHeroFirst))
                                                                 : HFrame(0);
        if (slot == kPtMaxHeroes || !child) {
            LogPrintfA(2, "PtPlayerEntryProc(): player %u shows no hero %u; ignored", player, agent);
            return;
        }
        // A selected hero is deselected through the parent before its frame goes, and only when
        // player and agent are both at most 0xFFFE.
        if (agent == selectedHero && player <= 0xFFFE && agent <= 0xFFFE) {
            const PtRosterSelection off = {kPtSelectHero, 0, PtPackMemberKey(player, agent)};
            FrNotify(frame, kPtEntryNotifySelect, &off);
        }
        FrDestroy(child);
        // Shifts later heroes down and tells each its new slot: removing 5 from {5, 9, 12} leaves
        // {9, 12, 0}, with 9 at slot 0 and 12 at slot 1.
        for (uint32_t i = slot; i + 1 < kPtMaxHeroes; ++i) {
            heroes[i] = heroes[i + 1];
            if (heroes[i])
                FrSend(ChildOf(frame, int32_t(heroes[i] + kPtPlayerHeroFirst)), kPtHeroSetSlot, i);
        }
        // The loop stops one short, so the last slot is cleared here to keep the list terminated.
        heroes[kPtMaxHeroes - 1] = 0;
        Resize();
    }

    void ShowTarget(uint32_t agent, bool active) {
        target = agent;
        HFrame assist = ChildOf(frame, kPtPlayerAssist);
        FrSend(assist, kPtAssistSetActive, active ? 1u : 0u);
        // The active state is sent even for agent 0, but the button shows only for a nonzero
        // target.
        FrShow(assist, target ? 1 : 0);
    }

    void OnCall(const PyCliTargetEvent* call) {
        const uint32_t caller = call->player, agent = call->target, cleared = call->cleared;
        HFrame assist = ChildOf(frame, kPtPlayerAssist);
        // cleared names the player whose call ended; it is checked first, so it wins over this
        // player also being the caller.
        if (cleared == player) {
            target = 0;
            FrShow(assist, 0);
        } else if (caller == player) {
            ShowTarget(agent, true);
        } else if (caller) {
            FrSend(assist, kPtAssistSetActive, 0u);
        }
    }

    // ---- frame codes ----

    void OnEnableChanged(int32_t enabled) override {
        // Enabled entries take kMouseFlags; disabled ones pass 0 with a full mask.
        FrMouseSetFlags(frame, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
        // Only the bar follows here; hero entries copy the enabled state when they are created.
        FrEnable(ChildOf(frame, kPtPlayerBar), int(enabled));
    }

    void OnPlacementChanged(const FrMovedRecord*) override {
        Vec2 root = {0, 0}, size = {0, 0}, centre = {0, 0};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
        HFrame top = frame;
        while (FrGetParent(top))
            top = FrGetParent(top);
        FrGetPlacementInfo(top, nullptr, &root, nullptr, nullptr);
        // Side 0 when the entry's centre is right of the top frame's middle, 1 otherwise.
        const uint32_t side = centre.x > root.x / 2 ? 0 : 1;
        HFrame assist = ChildOf(frame, kPtPlayerAssist);
        // Layout is requested only when the side flips.
        if (FrSend(assist, kPtAssistGetSide) != side) {
            FrSend(assist, kPtAssistSetSide, side);
            FrRequestLayout(frame);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        const PtServices* s = PtGetServices();
        if (n->childId == kPtPlayerBar && n->code == kGmStatusNotifySelected.code) {
            // The bar's selected flag becomes a player selection reported to the parent.
            const PtRosterSelection sel = {kPtSelectPlayer, FrWParam(kGmStatusNotifySelected, n) ? 1u : 0u, player};
            FrNotify(frame, kPtEntryNotifySelect, &sel);
        } else if (n->childId == kPtPlayerReadyMenu && n->code == kUiDropMenuNotifyOpened.code) {
            // Items are added on each open, each using ReadyIconProc as its icon, with the item id
            // as the icon's user data.
            const UiDropMenuItem ready = {kReadyItem, nullptr, ReadyIconProc, kReadyItem, TextEncodeString(kReadyText)};
            FrSend(n->frame, kUiDropMenuAdd, &ready);
            const UiDropMenuItem notReady = {kNotReadyItem, nullptr, ReadyIconProc, kNotReadyItem,
                                             TextEncodeString(kNotReadyText)};
            FrSend(n->frame, kUiDropMenuAdd, &notReady);
        } else if (n->childId == kPtPlayerReadyMenu && n->code == kUiDropMenuNotifyChosen.code) {
            // A choice that matches the current state sends nothing; PlayerReady reports 1 for a
            // player not found, so choosing ready then sends nothing.
            const uint32_t ready = PlayerReady(party, player);
            if (n->wparam == kReadyItem) {
                if (!ready)
                    s->setReady(1);
            } else {
                ASSERT(n->wparam == kNotReadyItem);
                if (ready)
                    s->setReady(0);
            }
        } else if (n->childId == kPtPlayerAssist && n->code == kCtlBtnNotifyClicked.code) {
            // The click does nothing without a target, or when the services have no view of it.
            if (target && s->hasView(target))
                s->selectAgent(target);
        } else if (n->childId >= kPtPlayerHeroFirst && n->code == kPtEntryNotifySelect.code) {
            // Selections from hero entries pass to the parent unchanged; any child id from
            // kPtPlayerHeroFirst up counts as a hero.
            FrNotify(frame, kPtEntryNotifySelect, FrWParam(kPtEntryNotifySelect, n));
        }
    }

    static uint32_t PlayerReady(uint32_t party, uint32_t player) {
        uint32_t position = 0;
        // A player missing from the party counts as ready.
        if (!PyCliFindPartyPlayer(party, player, &position))
            return 1;
        const PartyClient::Player* p = PyCliGetPartyPlayer(party, position);
        return p && (p->flags & kFlagReady) ? 1 : 0;
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Vec2 size = {0, 0};
        float menuWidth = 0;
        HFrame menu = ChildOf(frame, kPtPlayerReadyMenu);
        if (menu && FrIsShown(menu)) {
            // The ready menu, when shown, is docked first and its width kept for placing the
            // assist button.
            FrDock(menu, kDockLeftTop, &rect, nullptr);
            FrMeasure(&size, menu, {0, 0});
            menuWidth = size.x;
        }
        FrDockSize docked = {};
        FrDock(ChildOf(frame, kPtPlayerBar), kDockTopRow, &rect, &docked);
        HFrame assist = ChildOf(frame, kPtPlayerAssist);
        FrMeasure(&size, assist, {0, 0});
        // Centred on the bar's docked height: outHeight 30 and a 16-high button give y = rect.y1 +
        // 7.
        const float y = rect.y1 + (docked.outHeight - size.y) / 2;
        const bool inner = FrSend(assist, kPtAssistGetSide) != 0;
        // Side 1 puts the button at rect.x1; side 0 puts it before x0 by its own width plus the
        // menu's, e.g. x0 23, width 32 and menu 23 give x −32.
        const float x = inner ? rect.x1 : rect.x0 - size.x - menuWidth;
        FrSetRect(assist, {x, y}, size);
        // Heroes dock after the bar in slot order, then the add-hero list when shown, all sharing
        // rect.
        for (uint32_t agent : heroes)
            if (agent)
                FrDock(ChildOf(frame, int32_t(agent + kPtPlayerHeroFirst)), kDockTopRow, &rect, nullptr);
        HFrame list = ChildOf(frame, kPtPlayerHeroAdd);
        if (list && FrIsShown(list))
            FrDock(list, kDockTopRow, &rect, nullptr);
    }

    // Adds up the same children as OnSizeChanged except the assist button, which layout places
    // beside the bar and which adds nothing to the size.
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0}, size = {0, 0};
        HFrame menu = ChildOf(frame, kPtPlayerReadyMenu);
        if (menu && FrIsShown(menu)) {
            FrMeasure(&size, menu, {0, 0});
            total.x += size.x;
            // The menu's width comes off the left of rect, as docking it does during layout.
            rect.x0 += size.x;
        }
        FrDockMeasure(ChildOf(frame, kPtPlayerBar), kDockTopRow, &rect, &total, nullptr);
        for (uint32_t agent : heroes)
            if (agent)
                FrDockMeasure(ChildOf(frame, int32_t(agent + kPtPlayerHeroFirst)), kDockTopRow, &rect, &total,
                              nullptr);
        HFrame list = ChildOf(frame, kPtPlayerHeroAdd);
        if (list && FrIsShown(list))
            FrDockMeasure(list, kDockTopRow, &rect, &total, nullptr);
        *r->size = total;
    }

    void OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        case kPtEntrySelection.code: {
            const PtRosterSelection* s = FrWParam(kPtEntrySelection, w);
            ASSERT(s);
            if (s->kind == kPtSelectPlayer && s->id == player) {
                // Only the matching player's bar is told; hero kinds carry a packed player and
                // agent key.
                FrSend(ChildOf(frame, kPtPlayerBar), kGmStatusSetSelected, uint32_t(s->selected));
            } else if (s->kind == kPtSelectHero) {
                uint32_t agent = 0;
                PtUnpackMemberKey(s->id, nullptr, &agent);
                // selectedHero follows every hero selection, including heroes of other entries,
                // and returns to 0 on deselect.
                selectedHero = s->selected ? agent : 0;
                // Forwarded only when this entry shows that hero.
                if (HFrame child = ChildOf(frame, int32_t(agent + kPtPlayerHeroFirst)))
                    FrSend(child, kPtEntrySelection, s);
            }
            return;
        }
        // Handled before the w test, because no payload is read for it.
        case kChCliEventHeroAdded.code: EvaluateHeroList(); return;
        default: break;
        }
        if (!w)
            return;
        switch (code) {
        case kPyCliEventHeroAdd.code: {
            const PyCliHeroEvent* e = FrWParam(kPyCliEventHeroAdd, w);
            const PartyClient::Hero* hero = e->hero;
            // Added only for this party and this owner.
            if (e->party == party && hero && hero->owner == player)
                AddHero(hero);
            break;
        }
        case kPyCliEventHeroRemove.code: {
            const PyCliHeroRemoveEvent* e = FrWParam(kPyCliEventHeroRemove, w);
            if (e->party == party && e->owner == player)
                RemoveHero(e->agent);
            break;
        }
        case kPyCliEventTarget.code: OnCall(FrWParam(kPyCliEventTarget, w)); break;
        case kPyCliEventFlag0Set.code:
        case kPyCliEventFlag0Clear.code: {
            // Both carry {party, player}.
            const PartyClient::Player* p = FrWParam(kPyCliEventFlag0Set, w)->player;
            if (!p || p->number != player)
                break;
            HFrame bar = ChildOf(frame, kPtPlayerBar);
            // Set restores the player on the bar and marks it present; clear marks it absent and
            // hides the assist button but keeps target.
            if (code == kPyCliEventFlag0Set.code) {
                FrSend(bar, kGmStatusSetPlayer, uint32_t(player));
                FrSend(bar, kGmStatusSetPresent, 1u);
            } else {
                FrSend(bar, kGmStatusSetPresent, 0u);
                FrShow(ChildOf(frame, kPtPlayerAssist), 0);
            }
            break;
        }
        case kPyCliEventLock.code:
            if (HFrame list = ChildOf(frame, kPtPlayerHeroAdd)) {
                // The list hides while the lock value is nonzero and shows again when it is 0.
                FrShow(list, *FrWParam(kPyCliEventLock, w) ? 0 : 1);
                Resize();
            }
            break;
        default: break;
        }
    }
};

// ---- assist button ----

constexpr uint32_t kAssistActive = 1, kAssistSide = 2;
// Key action whose bound key name labels the button.
constexpr uint32_t kAssistKeyAction = 159;
// Shared by every assist button; the image index is active * 2 + side.
HFrameImageList s_assistArt = nullptr;

class CAssistButton : public UiClassWindow {
public:
    // kAssistActive and kAssistSide bits; PtAssistButtonGetFlags returns them in the same layout.
    uint32_t flags = 0;

    void OnCreate(const uintptr_t*) override {
        // The button blinks every half second while it is shown.
        const float half = 0.5f;
        FrSend(frame, kCtlBtnSetBlink, &half);
        OnKeyMapChanged();
        FrRegisterBroadcast(frame, kFrCodeKeyMapChanged);
    }
    void OnKeyMapChanged() override {
        uint32_t position = 0, key = 0;
        if (FrFindKeyAction(kAssistKeyAction, &position, &key))
            FrSend(frame, kCtlBtnSetEncoded, ConstKeyGetName(key));
        else
            FrSend(frame, kCtlBtnSetEncoded, TextEncodeString(1));
    }
    // Redraws only when the bit actually changes.
    void Set(uint32_t bit, uintptr_t on) {
        const uint32_t before = flags;
        flags = on ? flags | bit : flags & ~bit;
        if (flags != before)
            FrClearContent(frame);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // Redraws on both enter and leave, because the art is drawn larger while the mouse is over
        // it.
        if (entered)
            FrActivateWindow(frame);
        FrClearContent(frame);
    }
};


}  // namespace

uintptr_t PtPlayerEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Default measuring runs first; Measure then replaces the size.
    if (m->code == kFrCodeMeasure.code) {
        const uintptr_t result = UiCtlInstance<CPartyPlayerEntry>(m, w, l);
        UiCtlInstanceGetObject<CPartyPlayerEntry>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    // Copies all kPtMaxHeroes slots, zeros included, so out must hold that many.
    if (m->code == kPtPlayerGetHeroes.code) {
        const auto* entry = UiCtlInstanceGetObject<CPartyPlayerEntry>(m);
        uint32_t* out = FrWParam(kPtPlayerGetHeroes, w);
        ASSERT(out);
        for (uint32_t i = 0; i < kPtMaxHeroes; ++i)
            out[i] = entry->heroes[i];
        return 0;
    }
    // Control codes go to OnCode once an instance exists, and they still get default handling.
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyPlayerEntry>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartyPlayerEntry>(m, w, l);
}

bool PtPlayerEntryGetHeroes(HFrame entry, uint32_t heroes[kPtMaxHeroes]) {
    // Returns false and leaves heroes untouched for a null frame or one without this proc.
    if (!entry || !FrHasHandler(entry, PtPlayerEntryProc))
        return false;
    FrSend(entry, kPtPlayerGetHeroes, heroes);
    return true;
}

uintptr_t PtReadyMenuDrawProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlDropButtonProc;
        return 0;
    case kFrCodeFirstUse.code:
        s_ready.items = PtImageListOver(293022, 19, 7, 0x12, {24, 24}, {64, 64}, 3);
        s_ready.face = PtImageListOver(301079, 2, 7, 0x12, {22, 22}, {256, 64}, 21);
        s_ready.glow = PtImageListOver(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        PtImageListClose(&s_ready.items);
        PtImageListClose(&s_ready.face);
        PtImageListClose(&s_ready.glow);
        return 0;
    case kFrCodeCreate.code:
        // Falls through to FrDefProc after registering.
        FrRegisterBroadcast(m->frame, kPyCliEventReadyChanged);
        break;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {23, 23};
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* r = FrWParam(kFrCodeBoxRequest, w);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        switch (r->kind) {
        // Kind 3 draws the glow at image 0.
        case 3: list = s_ready.glow; break;
        case 4:
        case 5: {
            // States 1 and 2 take ready from the state itself; state 0 reads the local player's
            // flag in party 0 and refreshes the tip to match.
            uint32_t ready = r->state == 1;
            if (r->state == 0) {
                const uint32_t own = PtGetServices()->playerNumber();
                uint32_t position = 0;
                const PartyClient::Player* p =
                    PyCliFindPartyPlayer(0, own, &position) ? PyCliGetPartyPlayer(0, position) : nullptr;
                ready = p && (p->flags & kFlagReady);
                FrSetTip(m->frame, 0, UiTipTextProc, TextEncodeString(ready ? kReadyText : kNotReadyText), 0);
            } else {
                ASSERT(r->state == 1 || r->state == 2);
            }
            // Face image 19 when ready, 20 when not.
            list = s_ready.face, image = ready ? 19 : 20;
            break;
        }
        case 1:
        case 2:
            // Kinds 1 and 2 draw only in state 0, with the same image mapping as ReadyIconProc.
            if (r->state != 0)
                return 0;
            list = s_ready.items, image = !FrIsEnabled(m->frame) ? 0 : r->kind == 1 ? 2 : 1;
            break;
        // Other kinds keep the default drawing.
        default: return FrDefProc(m, w, l);
        }
        if (list)
            FrAddImageListImage(m->frame, r->rect, list, image, r->layer, r->model);
        return 0;
    }
    case kPyCliEventReadyChanged.code: {
        const PyCliPlayerEvent* e = FrWParam(kPyCliEventReadyChanged, w);
        const PartyClient::Player* p = e ? e->player : nullptr;
        // Only a ready change of the local player redraws the menu.
        if (p && p->number == PtGetServices()->playerNumber())
            FrClearContent(m->frame);
        return FrDefProc(m, w, l);
    }
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t PtAssistButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeFirstUse.code:
        s_assistArt = PtImageListOver(93156, 2, 7, 0x12, {32, 16}, {64, 32}, 4);
        return 0;
    case kFrCodeLastFrame.code:
        PtImageListClose(&s_assistArt);
        return 0;
    case kPtAssistGetSide.code:
        // Returns 1 or 0, the value OnPlacementChanged compares with side.
        return UiCtlInstanceGetObject<CAssistButton>(m)->flags & kAssistSide ? 1 : 0;
    case kPtAssistSetSide.code:
        UiCtlInstanceGetObject<CAssistButton>(m)->Set(kAssistSide, FrWParam(kPtAssistSetSide, w));
        return 0;
    case kPtAssistSetActive.code:
        UiCtlInstanceGetObject<CAssistButton>(m)->Set(kAssistActive, FrWParam(kPtAssistSetActive, w));
        return 0;
    case kPtAssistGetActive.code:
        // kAssistActive is the value 1, so this returns 1 or 0.
        return UiCtlInstanceGetObject<CAssistButton>(m)->flags & kAssistActive;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {32, 16};
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* r = FrWParam(kFrCodeBoxRequest, w);
        // Only box kind 0 draws, and only once the art exists.
        if (!s_assistArt || r->kind != 0)
            return 0;
        const uint32_t f = UiCtlInstanceGetObject<CAssistButton>(m)->flags;
        FrRect rect = r->rect;
        // Under the mouse the rect grows by a tenth of its size on every side: a 32 by 16 rect
        // becomes 38.4 by 19.2.
        if (FrIsMouseOver(m->frame)) {
            const float dx = (rect.x1 - rect.x0) * 0.1f, dy = (rect.y1 - rect.y0) * 0.1f;
            rect = {rect.x0 - dx, rect.y0 - dy, rect.x1 + dx, rect.y1 + dy};
        }
        // Image is active * 2 + side, so an active button on side 1 uses image 3.
        FrAddImageListImage(m->frame, rect, s_assistArt, (f & kAssistActive) * 2 + (f & kAssistSide ? 1 : 0),
                            r->layer, r->model);
        return 0;
    }
    case kCtlBtnDrawText.code: {
        const uint32_t f = UiCtlInstanceGetObject<CAssistButton>(m)->flags;
        const auto* t = FrWParam(kCtlBtnDrawText, w);
        const size_t n = t->text ? wcslen(t->text) : 0;
        // The key label is drawn only while active, and only for one or two characters.
        if (!(f & kAssistActive) || n < 1 || n > 2)
            return 0;
        // The text box sits at the right of a side-1 button and at the left of a side-0 one.
        const FrRect rect = f & kAssistSide ? FrRect{12, 0, 32, 13} : FrRect{0, 0, 18, 13};
        FrAddText(m->frame, t->text, t->length, &rect, 8, -1, 6, 0xFFFFFFFFu, t->output, t->models, 6);
        return 0;
    }
    default: break;
    }
    return UiCtlInstance<CAssistButton>(m, w, l);
}

uint32_t PtAssistButtonGetFlags(HFrame button) {
    // Side goes to the value-2 bit and active to the value-1 bit, matching CAssistButton::flags:
    // side 1 and inactive give 2.
    return uint32_t(FrSend(button, kPtAssistGetSide)) << 1 | (FrSend(button, kPtAssistGetActive) ? 1u : 0u);
}
