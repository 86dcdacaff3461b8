/*
 * Implements the party window's action button, invite button, and mode panel with its two mode
 * buttons, each as a window procedure over a UiCtlInstance object. The action button takes one of
 * four kinds from its creation word. It copies the roster selection it is sent, and re-derives its
 * visibility, enabled state and tooltip on party client broadcasts. A click or kPtActionPress
 * first notifies the parent, then sends the request for its kind. The invite and mode buttons draw
 * faces from image lists shared by every button of their class, loaded on first use and closed on
 * the last frame.
 */
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Handle.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtLocal.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cwchar>

// The buttons of the formation and invite panels and the mode panel. The
// requests they send go through the party client, which checks the right
// to manage the party itself; the buttons only follow what it reports.

namespace {

// The starting tip id matches none of the ids TipText returns, so the first RefreshTip always
// installs a tooltip.
constexpr uint32_t kNoText = 100298;
// Indexed by the button's kind, 0 to 3, as OnCreate asserts.
constexpr uint32_t kCaptions[4] = {1209, 1212, 79358, 57810};
constexpr uint32_t kLeaveTip = 39942, kHeroesTip = 79355, kSearchTip = 52266;
constexpr uint32_t kMemberTip = 1209, kCancelInviteTip = 1211, kOthersHeroTip = 51805, kNotManagerTip = 51806;
constexpr uint32_t kInviteTip = 68602;
// Indexed by the mode value 0 or 1, and used both as a mode button's tooltip and as the panel's
// text.
constexpr uint32_t kModeTips[2] = {64897, 61769};
constexpr uint32_t kNoHero = 38;
// These membership changes can move the party across the two-member threshold of the kind 1
// button, so OnCode refreshes its visibility for each of them.
constexpr uint32_t kPlayerEvents[] = {kPyCliEventHenchmanAdd.code, kPyCliEventHenchmanRemove.code, kPyCliEventHeroAdd.code, kPyCliEventHeroRemove.code, kPyCliEventPlayerAdd.code, kPyCliEventPlayerRemove.code};


// A plain text tooltip; the tip keeps its own copy of the text.
void SetTextTip(HFrame frame, uint32_t text) {
    // The encoded string is zero-terminated, so its units are counted and the terminator is
    // included in the byte size; five units give 12 bytes.
    const uint16_t* encoded = TextEncodeString(text);
    uint32_t n = 0;
    while (encoded[n])
        ++n;
    FrSetTip(frame, 0, UiTipTextProc, encoded, (n + 1) * sizeof(uint16_t));
}

uint32_t PartyMembers() {
    // Heroes and henchmen count as members alongside players.
    return PyCliGetPartyPlayerCount(0) + PyCliGetPartyHeroCount(0) + PyCliGetPartyHenchmanCount(0);
}

// ---- action button ----

class CPartyActionButton : public UiClassWindow {
public:
    uint32_t pressed = 0;
    PtRosterSelection selection = {};
    uint32_t tip = kNoText;
    // Stays 4 until OnCreate runs; the refresh methods act only for kinds 0 and 1.
    uint32_t kind = 4;

    void OnCreate(const uintptr_t* create) override {
        kind = uint32_t(create[0]);
        ASSERT(kind <= 3);
        FrSend(frame, kCtlBtnSetEncoded, TextEncodeString(kCaptions[kind]));
        // RefreshMember and RefreshLeave each return at once for the other kinds, so the explicit
        // RefreshTip gives kinds 2 and 3 their tooltip.
        RefreshMember();
        RefreshLeave();
        RefreshTip();
        for (uint32_t code : {uint32_t(kPtEvtSearchClosed.code), uint32_t(kPtEvtSearchOpened.code), uint32_t(kPyCliEventLeader.code),
                              uint32_t(kPyCliEventLock.code)})
            FrRegisterBroadcast(frame, code);
        for (uint32_t code : kPlayerEvents)
            FrRegisterBroadcast(frame, code);
    }

    // The parent is notified only when visibility really changes, not on every refresh.
    void Show(bool shown) {
        const bool was = FrIsShown(frame) != 0;
        FrShow(frame, shown ? 1 : 0);
        if (was != shown)
            FrNotify(frame, kPtActionNotifyShown);
    }

    // Nothing selected gives false. A hero needs the packed key's player to be the own player.
    // Another player needs leadership and must not be oneself. Any other kind needs leadership.
    bool MemberActionAllowed() const {
        if (!selection.selected)
            return false;
        const uint32_t own = PtGetServices()->playerNumber();
        switch (selection.kind) {
        case kPtSelectHero: {
            uint32_t player = 0;
            PtUnpackMemberKey(selection.id, &player, nullptr);
            return player == own;
        }
        case kPtSelectPlayer: return selection.id != own && PyCliIsLeader();
        default: return PyCliIsLeader() != 0;
        }
    }

    void RefreshMember() {
        if (kind != 0)
            return;
        // A locked party hides and disables the button whatever is selected.
        const bool locked = PyCliIsPartyLocked() != 0;
        Show(!locked);
        FrEnable(frame, !locked && MemberActionAllowed());
        RefreshTip();
    }

    void RefreshLeave() {
        if (kind != 1)
            return;
        // One player with one hero makes two members, so the button shows unless the party is
        // locked.
        Show(PartyMembers() >= 2 && !PyCliIsPartyLocked());
        RefreshTip();
    }

    // For kind 0 this mirrors MemberActionAllowed. An enabled button names its action, picking the
    // cancel-invite text for an invited selection. A disabled one states why it is disabled.
    uint32_t TipText() const {
        switch (kind) {
        case 0:
            if (FrIsEnabled(frame))
                return selection.kind == kPtSelectInvited ? kCancelInviteTip : kMemberTip;
            if (!selection.selected)
                return kMemberTip;
            if (selection.kind == kPtSelectHero)
                return kOthersHeroTip;
            // A leader who selected another player is never disabled here, so this case is the own
            // player, which keeps the plain member tip.
            if (selection.kind == kPtSelectPlayer)
                return PyCliIsLeader() ? kMemberTip : kNotManagerTip;
            return kNotManagerTip;
        case 1: return kLeaveTip;
        case 2: return kHeroesTip;
        default: return kSearchTip;
        }
    }
    void RefreshTip() {
        const uint32_t text = TipText();
        // An unchanged id leaves the installed tooltip alone.
        if (text == tip)
            return;
        tip = text;
        SetTextTip(frame, text);
    }

    // The parent hears of every press, even when ActOnMember then finds nothing selected.
    void Act() {
        FrNotify(frame, kPtActionNotifyActed);
        switch (kind) {
        case 0: ActOnMember(); break;
        case 1:
            PyCliRequestA9();
            PtGetServices()->kickHero(kNoHero);
            break;
        case 2: FrBroadcast(kPtEvtHeroesWindow); break;
        default: FrBroadcast(kPtEvtPartySearch); break;
        }
    }

    // After the request the selection is cleared and the button refreshed. A second press then
    // does nothing until the roster sends a new selection.
    void ActOnMember() {
        if (!selection.selected)
            return;
        const PtServices* s = PtGetServices();
        switch (selection.kind) {
        case kPtSelectHenchman: PyCliRequestAF(selection.id); break;
        case kPtSelectHero: {
            uint32_t player = 0, agent = 0;
            // The member key packs the player number and the agent id.
            PtUnpackMemberKey(selection.id, &player, &agent);
            ASSERT(player == s->playerNumber());  // the button is enabled only for own heroes
            // The roster's hero and the character client's come from two
            // messages of the server: one without the other is refused.
            if (const uint32_t hero = s->heroOfAgent(agent))
                s->kickHero(hero);
            else
                LogPrintfA(2, "PtActionButtonProc(): agent %u is no hero of the player; not kicked", agent);
            break;
        }
        case kPtSelectInvited: PyCliRequestA4(selection.id); break;
        case kPtSelectPlayer: PyCliRequestB0(selection.id); break;
        default: break;
        }
        selection = {};
        RefreshMember();
    }

    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button == 0)
            pressed = 1;
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        // A release with another button or outside the frame does not act.
        if (mouse->button != 0 || !mouse->over)
            return;
        pressed = 0;
        Act();
    }

    void OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        // The record is copied, so the button keeps the selection after the sender's pointer is
        // gone.
        case kPtActionSelection.code: {
            const PtRosterSelection* s = FrWParam(kPtActionSelection, w);
            ASSERT(s);
            selection = *s;
            RefreshMember();
            return;
        }
        case kPtActionPress.code: Act(); return;
        case kPyCliEventLock.code:
            RefreshLeave();
            RefreshMember();
            return;
        case kPyCliEventLeader.code: RefreshMember(); return;
        case kPtEvtSearchClosed.code:
        // Opening or closing the search only clears the drawn content.
        case kPtEvtSearchOpened.code: FrClearContent(frame); return;
        default: break;
        }
        // Codes not handled above reach here; only the membership events refresh the leave button.
        for (uint32_t each : kPlayerEvents)
            if (each == code)
                RefreshLeave();
    }
};

// ---- invite button ----

struct InviteArt {
    HFrameImageList faces = nullptr, glow = nullptr;
};
// Shared by every invite button; painting skips a list that is null.
InviteArt s_invite;

class CPartyInviteButton : public UiClassWindow {
public:
    uint32_t pressed = 0;

    void OnCreate(const uintptr_t*) override { SetTextTip(frame, kInviteTip); }
    void OnPaint(const FrPaintInfo* paint) override {
        const FrRect rect = {0, 0, paint->width, paint->height};
        // Face 8 when disabled, 7 while pressed, 6 otherwise.
        const uint32_t image = !FrIsEnabled(frame) ? 8 : pressed ? 7 : 6;
        if (s_invite.faces)
            FrAddImageListImage(frame, rect, s_invite.faces, image, 0, nullptr);
        if (s_invite.glow && FrIsEnabled(frame) && FrIsMouseOver(frame))
            FrAddImageListImage(frame, rect, s_invite.glow, 0, 5, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        pressed = 1;
        // The content is cleared whenever an input of the face changes (press, hover, release), so
        // it is drawn again.
        FrClearContent(frame);
    }
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        pressed = 0;
        FrClearContent(frame);
        // The button sends no request; like kPtActionPress, it only notifies its parent.
        FrNotify(frame, kPtActionNotifyActed);
    }
};

// ---- mode panel and buttons ----

struct ModeArt {
    HFrameImageList faces = nullptr, glow = nullptr;
};
ModeArt s_mode;

class CPartyModeButton : public UiClassWindow {
public:
    uint32_t value = 0;

    void OnCreate(const uintptr_t* create) override {
        // The panel creates child 0 with 1 and child 1 with 0, so the two buttons carry opposite
        // values.
        value = create[0] ? 1 : 0;
        SetTextTip(frame, kModeTips[value]);
        FrRegisterBroadcast(frame, kPyCliEventLock.code);
    }
    // 1 when the party's mode flag equals this button's value. 0 when a leader of an unlocked
    // party could switch. 2 otherwise.
    uint32_t State() const {
        if (PyCliGetModeFlag() == value)
            return 1;
        return PyCliIsLeader() && !PyCliIsPartyLocked() ? 0 : 2;
    }
    void OnPaint(const FrPaintInfo* paint) override {
        const FrRect rect = {0, 0, paint->width, paint->height};
        const uint32_t state = State();
        if (s_mode.faces)
            FrAddImageListImage(frame, rect, s_mode.faces, value ? state + 3 : state, 0, nullptr);
        if (s_mode.glow && FrIsMouseOver(frame))
            FrAddImageListImage(frame, rect, s_mode.glow, 0, 5, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Sent on every left press, whatever State says; the party client decides whether the
        // change is allowed.
        if (mouse->button == 0)
            PyCliRequestA2(value);
    }
    void OnMouseEnterLeave(uint32_t) override { FrClearContent(frame); }
};

class CPartyModePanel : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x300, 0, PtModeButtonProc, 1, nullptr);
        FrCreate(frame, 0x300, 1, PtModeButtonProc, 0, nullptr);
        FrCreate(frame, 0x300, 2, CtlTextProc, 0, nullptr);
        Refresh();
    }
    void Refresh() {
        // Both buttons' State depends on the mode flag, so their content is cleared along with the
        // text change.
        CtlTextSetText(FrGetChild(frame, 2), TextEncodeString(kModeTips[PyCliGetModeFlag() ? 1 : 0]));
        FrClearContent(FrGetChild(frame, 0));
        FrClearContent(FrGetChild(frame, 1));
        FrInvalidateSize(frame);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Measure docks in the same order and style, so the measured size matches this layout.
        for (int32_t id : {1, 0, 2})
            FrDock(FrGetChild(frame, id), 134, &rect, nullptr);
    }
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        for (int32_t id : {1, 0, 2})
            FrDockMeasure(FrGetChild(frame, id), 134, &rect, &total, nullptr);
        *r->size = total;
    }
};

}  // namespace

// Pre-creation puts the button control under this procedure. Control codes reach the object only
// once its instance exists, and then also go to FrDefProc.
uintptr_t PtActionButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        *r->base = UiCtlButtonProc;
        *r->style |= 0x20000;
        *r->baseFlags = 3;
        *r->baseUserData = 0;  // the kind is this procedure's, not the button's
        return 0;
    }
    case kPtActionGetTip.code:
        // Answers the tip id held by the object.
        return UiCtlInstanceGetObject<CPartyActionButton>(m)->tip;
    default: break;
    }
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyActionButton>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartyActionButton>(m, w, l);
}

uintptr_t PtInviteButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // Loaded once for every invite button and released in kFrCodeLastFrame.
        s_invite.faces = PtImageListOver(301079, 2, 7, 0x12, {22, 22}, {256, 64}, 21);
        s_invite.glow = PtImageListOver(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        PtImageListClose(&s_invite.faces);
        PtImageListClose(&s_invite.glow);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {22, 22};
        return 0;
    case kPtActionPress.code:
        FrNotify(m->frame, kPtActionNotifyActed);
        return 0;
    default: break;
    }
    return UiCtlInstance<CPartyInviteButton>(m, w, l);
}

uintptr_t PtModePanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Refresh runs only once the panel's object exists.
    if (m->code == kPtModeRefresh.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyModePanel>(m)->Refresh();
        return 0;
    }
    if (m->code == kFrCodeMeasure.code) {
        // The instance handles the message first, then the size is overwritten with the docked
        // children's total.
        const uintptr_t result = UiCtlInstance<CPartyModePanel>(m, w, l);
        UiCtlInstanceGetObject<CPartyModePanel>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    return UiCtlInstance<CPartyModePanel>(m, w, l);
}

uintptr_t PtModeButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        s_mode.faces = PtImageListOver(293027, 2, 7, 0x12, {22, 22}, {128, 64}, 6);
        s_mode.glow = PtImageListOver(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        PtImageListClose(&s_mode.faces);
        PtImageListClose(&s_mode.glow);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {24, 24};
        return 0;
    case kPtModeGetState.code:
        return UiCtlInstanceGetObject<CPartyModeButton>(m)->State();
    // The lock broadcast is handled here without reaching the object; clearing the content redraws
    // the face with the new State.
    case kPyCliEventLock.code:
        FrClearContent(m->frame);
        return 0;
    default: break;
    }
    return UiCtlInstance<CPartyModeButton>(m, w, l);
}
