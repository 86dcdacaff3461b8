/*
 * Draws one guild member as a row with a drop-menu button, the member's name and, except for
 * invited members, a status column, plus a hover tip that lists the member's details. Both frames
 * keep only the member id and re-read the record through GuildMemberGet whenever they act, so a
 * member who has gone is skipped. The menu runs in a set order: opening it builds the entries from
 * GuildMemberMenuEntries, choosing an entry stores it in chosen and either opens a confirmation
 * box or acts at once, and the box's confirm button starts the transaction. GuildMemberProc and
 * GuildMemberTipProc send row messages and client broadcasts to the objects and pass everything
 * else to UiCtlInstance. The menu buttons share one static image list, which is created on first
 * use and released with the last frame.
 */
#include "FrCodes.h"
#include "GmViewCodes.h"
#include "DlgMsg.h"
#include "GuildLocal.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include "UiDrop.h"
#include "ConstTime.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "File.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrText.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GuCli.h"
#include "OsTime.h"
#include "TextApi.h"
#include "Time.h"
#include <cwchar>

namespace {

// Child ids of the row; the kRowConfirm child exists only while a confirmation box is open.
enum : int32_t {
    kRowMenu = 0,
    kRowName = 1,
    kRowStatus = 2,
    kRowConfirm = 3,
};
// Lies outside the groups 0 to 3 that GuildMemberMenuEntries assigns, so it can mark "no entry
// added yet".
constexpr uint32_t kNoGroup = 4;
// Interval between timed refreshes of the tip; it is also restarted after each matching member
// update.
constexpr float kTipTimerSeconds = 30.0f;

// One member of a category: the menu button, the name and the status.
class CGuildMemberFrame : public UiClassWindow {
public:
    // Last duration shown, compared against the new one so that clock ticks redraw only when the
    // displayed unit or count changes.
    GuildDuration duration{};
    uint32_t memberId = 0;
    uint32_t group = kNoGroup;
    // Cached status; nonzero means online. It is reported through kGuildMemberRowGetStatus and
    // gates the double-click whisper.
    uint32_t status = 0;
    // Menu entry waiting for confirmation; the cancel button of the box resets it to 0.
    uint32_t chosen = 0;

    // create[0] must point to a GuildMemberRec. Invited members get no status column and an
    // uncoloured name, and the rank broadcast keeps the menu button's enabled state in step with
    // the player's own rank.
    void OnCreate(const uintptr_t* create) override {
        const auto& m = *reinterpret_cast<const GuildMemberRec*>(create[0]);
        GuildLabel(frame, 0x80300, kRowName, nullptr, 0, m.rank != kGuildRankInvited ? kGuildColourHighlight : 0,
                   nullptr);
        FrSend(FrGetChild(frame, kRowName), kCtlTextSetEffects, 16);
        // Without a status column, OnSizeChanged gives the name the rest of the width and
        // GuildMemberUpdateStatus changes nothing.
        if (m.rank != kGuildRankInvited) {
            HFrame column = GuildLabel(frame, 0x80300, kRowStatus, nullptr, 0, kGuildColourHighlight, nullptr);
            FrSend(column, kCtlTextSetEffects, 16);
        }
        UiDropMenuCreate menu = {GuildMemberMenuFace, 0};
        FrCreate(frame, 768, kRowMenu, UiCtlDropMenuProc, uintptr_t(&menu), nullptr);
        memberId = m.memberId;
        // The tip's OnCreate reads this id back as a uint32_t through create[0].
        FrSetTip(frame, 0, GuildMemberTipProc, &memberId, sizeof memberId);
        CtlTextSetPlainText(FrGetChild(frame, kRowName), m.characterName);
        GuildMemberUpdateMenuButton(m);
        GuildMemberUpdateStatus(m, TimeGetMs(), true);
        FrRegisterBroadcast(frame, kGuCliEventRank.code);
    }
    // Fails when the client no longer returns a record for memberId, which every caller treats as
    // "do nothing".
    bool Member(GuildMemberRec* m) { return GuildMemberGet(memberId, m); }
    void GuildMemberUpdateMenuButton(const GuildMemberRec& m) { FrEnable(FrGetChild(frame, kRowMenu), GuildMemberMenuEnabled(m)); }
    // A forced call always redraws. Otherwise a change of status redraws. A new duration redraws
    // only offline rows, because online rows show no time: a member offline 59 minutes who reaches
    // 3600 seconds moves from unit 1 to unit 2 and is redrawn.
    void GuildMemberUpdateStatus(const GuildMemberRec& m, uint32_t clock, bool force) {
        bool changed = force || m.status != status;
        status = m.status;
        GuildDuration now = GuildMemberOfflineDuration(m, clock);
        if (!force && now == duration) {
            if (!changed)
                return;
        } else {
            duration = now;
            if (status && !changed)
                return;
        }
        const uint32_t colour = status ? kGuildColourHighlight : kGuildColourDimmed;
        // Invited rows have no status column, so neither the status nor the name is recoloured for
        // them.
        if (HFrame column = FrGetChild(frame, kRowStatus)) {
            CtlTextSetText(column, GuildMemberStatusText(status, duration));
            GuildSetColour(column, colour);
            GuildSetColour(FrGetChild(frame, kRowName), colour);
        }
    }
    // Points an existing row at a possibly different record and redraws it in full.
    void Refresh(const GuildMemberRec& m) {
        memberId = m.memberId;
        CtlTextSetPlainText(FrGetChild(frame, kRowName), m.characterName);
        GuildMemberUpdateMenuButton(m);
        GuildMemberUpdateStatus(m, TimeGetMs(), true);
    }
    // group restarts at kNoGroup on every opening, so no separator comes before the first entry.
    // For entry groups 0, 2, 2 a single separator goes between the first and second entries.
    void BuildMenu(HFrame menu) {
        GuildMemberRec m{};
        if (!Member(&m))
            return;
        GuildMenuEntry entries[kGuildMenuMax];
        const uint32_t n = GuildMemberMenuEntries(m, entries);
        group = kNoGroup;
        for (uint32_t i = 0; i < n; ++i) {
            const GuildMenuEntry& e = entries[i];
            if (e.group != group && group != kNoGroup)
                FrSend(menu, kUiDropMenuAddSeparator, nullptr);
            group = e.group;
            // Entries with an argument (a character or guild name) have it filled into their text.
            const uint16_t* text = e.argument ? TextEncodeStringArgs(e.text, 7, e.argument, 0) : TextEncodeString(e.text);
            UiDropMenuItem item = {e.entry, nullptr, nullptr, 0, text};
            FrSend(menu, e.disabled ? kUiDropMenuAddDisabled : kUiDropMenuAdd, &item);
        }
    }
    // Whisper acts at once with no confirmation and only for an online member; every other entry
    // goes through GuildMemberConfirm.
    void Choose(uint32_t entry) {
        GuildMemberRec m{};
        if (!Member(&m))
            return;
        if (entry == kGuildMenuWhisper) {
            if (m.status)
                FrBroadcast(kGmEvtChatName, m.characterName);
            return;
        }
        chosen = entry;
        GuildMemberConfirm(m);
    }
    void GuildMemberConfirm(const GuildMemberRec& m) {
        // Any earlier box is destroyed first so that only one child ever holds the kRowConfirm id.
        if (HFrame old = FrGetChild(frame, kRowConfirm))
            FrDestroy(old);
        const uint32_t textId = GuildMemberConfirmTextId(chosen);
        // A zero id from GuildMemberConfirmTextId means the action needs no confirmation.
        if (!textId) {
            GuildMemberAct();
            return;
        }
        // Disband and leave concern the player's own guild, so their text carries no member name.
        const bool own = chosen == kGuildTxDisband || chosen == kGuildTxLeave;
        const uint16_t* text = own ? TextEncodeString(textId) : TextEncodeStringArgs(textId, 7, m.characterName, 0);
        GuildConfirmBox(frame, 0x294030, kRowConfirm, text);
    }
    void GuildMemberAct() {
        // Disband and leave pass the guild name and need no member record; every other action
        // re-reads the record to pass the member name.
        if (chosen == kGuildTxDisband || chosen == kGuildTxLeave) {
            GuildTransactionBegin(chosen, 0, GuCliGetGuildName(0));
            return;
        }
        GuildMemberRec m{};
        if (!Member(&m))
            return;
        wchar_t name[20];
        // wcsncpy leaves the buffer unterminated when the source has 19 or more characters, so the
        // last slot is set to 0 by hand.
        wcsncpy(name, m.memberName, 19);
        name[19] = 0;
        GuildTransactionBegin(chosen, uintptr_t(name), name);
    }
    // Menu notices build or carry out the menu. The confirmation box's button-6 notice acts on
    // chosen, and its button-4 notice drops the choice.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kRowMenu) {
            if (n->code == kUiDropMenuNotifyOpened.code)
                BuildMenu(n->frame);
            else if (n->code == kUiDropMenuNotifyChosen.code)
                Choose(uint32_t(FrWParam(kUiDropMenuNotifyChosen, n)));
        } else if (n->childId == kRowConfirm) {
            if (n->code == kDlgMsgNotifyButton6.code)
                GuildMemberAct();
            else if (n->code == kDlgMsgNotifyButton4.code)
                chosen = 0;
        }
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // A left double click on an online member starts a whisper; any other click is passed up
        // to the parent.
        if (mouse->button == 0 && (mouse->doubleClick & 1) && status) {
            GuildMemberRec m{};
            if (Member(&m))
                FrBroadcast(kGmEvtChatName, m.characterName);
            return;
        }
        FrNotifyParentClick(frame, mouse);
    }
    void OnQueryInsets(float* insets) override {
        insets[1] = 1;
        insets[3] = 1;
    }
    // The details open towards the larger half of the root frame.
    void OnPlacementChanged(const FrMovedRecord*) override {
        const uint32_t anchor = GuildMemberTipPlacement(frame);
        FrSetTipPlacement(frame, anchor, anchor == 3 ? 12 : 10, {0, 0});
    }
    // The children are docked in turn into one area that is adjusted between calls: 2 units are
    // taken off the left after the menu button, and 8 off the right once the fixed 100-wide status
    // column is placed.
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, kRowMenu), 134, &area, nullptr);
        area.x0 += 2;
        if (HFrame column = FrGetChild(frame, kRowStatus)) {
            FrDockSize width = {kFrDockWidthFixed, 100, 0, 0, 0, 0, 0};
            FrDock(column, 138, &area, &width);
            area.x1 -= 8;
        }
        FrDock(FrGetChild(frame, kRowName), 6, &area, nullptr);
    }
    // The row fills the available width, and its height is the larger of the menu button's and the
    // name's heights; the status column is not measured.
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 a{}, b{};
        FrMeasure(&a, FrGetChild(frame, kRowMenu), {0, 0});
        FrMeasure(&b, FrGetChild(frame, kRowName), {0, 0});
        measure->size->x = measure->availableWidth;
        measure->size->y = a.y > b.y ? a.y : b.y;
    }
};

// ---- The member's details -------------------------------------------------

class CGuildMemberTipFrame : public UiClassWindow {
public:
    uint32_t memberId = 0;

    // Child 0 is the heading and children 1 to 5 are text lines, filled at once and then refreshed
    // by member updates and by the timer.
    void OnCreate(const uintptr_t* create) override {
        memberId = *reinterpret_cast<const uint32_t*>(create[0]);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        FrCreate(frame, 768, 0, UiHeadingTextProc, 0, nullptr);
        for (int32_t id = 1; id <= 5; ++id)
            FrCreate(frame, 768, id, CtlTextProc, 0, nullptr);
        Fill();
        FrRegisterBroadcast(frame, kGuCliEventMemberUpdate.code);
        FrTimerSet(frame, 0, kTipTimerSeconds);
    }
    // Leaves the previous text in place when the member can no longer be found.
    void Fill() {
        GuildMemberRec m{};
        if (!GuildMemberGet(memberId, &m))
            return;
        CtlTextSetText(FrGetChild(frame, 0), TextEncodeStringArgs(8, 7, m.characterName, 0));
        HFrame alias = FrGetChild(frame, 1);
        CtlTextSetText(alias, TextEncodeStringArgs(559, 7, m.memberName, 0));
        // The alias line appears only when the member name differs from the character name.
        FrShow(alias, wcscmp(m.memberName, m.characterName) != 0);
        // Invited members and guests get a different join-date text and no free-text or last-seen
        // lines.
        const bool guest = m.rank == kGuildRankInvited || m.rank == kGuildRankGuest;
        const uint16_t* date = ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(m.joinDate), true);
        CtlTextSetText(FrGetChild(frame, 2), TextEncodeStringArgs(guest ? 553 : 554, 10, date, 0));
        CtlTextSetText(FrGetChild(frame, 3), TextEncodeStringArgs(555, 7, m.secondName, 0));
        HFrame free = FrGetChild(frame, 4);
        HFrame seen = FrGetChild(frame, 5);
        FrShow(free, !guest && m.freeText[0]);
        FrShow(seen, !guest);
        if (!guest) {
            CtlTextSetPlainText(free, m.freeText);
            const uint16_t* state = TextEncodeString(GuildMemberStatusTextId(m.status));
            // With a known offline time the line shows the state followed by the formatted offline
            // seconds; otherwise it shows the state alone.
            CtlTextSetText(seen, m.minutesOffline
                                     ? TextEncodeStringArgs(38395, 10, state, 11,
                                                            ConstTimeFormat(GuildMemberOfflineSeconds(m, TimeGetMs())), 0)
                                     : TextEncodeStringArgs(557, 10, state, 0));
        }
        // The number of shown lines can change, so the tip's size is measured again.
        FrInvalidateSize(frame);
    }
    void OnTimer(const FrTimerMsg*) override {
        Fill();
        // The timer is set again after each fill so that the refresh keeps repeating.
        FrTimerSet(frame, 0, kTipTimerSeconds);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        for (int32_t id = 0; id <= 5; ++id) {
            HFrame child = FrGetChild(frame, id);
            if (!FrIsShown(child))
                continue;
            FrDock(child, 0x130, &area, nullptr);
            if (id == 1)
                area.y1 -= FrGetFontHeight(frame);
        }
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // The height is left almost unbounded so that the shown children measure at their full
        // natural height.
        FrRect area = {0, 0, measure->availableWidth, 100000.0f};
        Vec2 total{};
        for (int32_t id = 0; id <= 5; ++id) {
            HFrame child = FrGetChild(frame, id);
            if (FrIsShown(child))
                FrDockMeasure(child, 0x130, &area, &total, nullptr);
        }
        *measure->size = total;
    }
};

}  // namespace

// Returns 3 when the row's centre lies above half the root frame's height, otherwise 5.
// OnPlacementChanged uses this value as the tip anchor and picks the offset from it.
uint32_t GuildMemberTipPlacement(HFrame row) {
    Vec2 size{}, centre{}, root{};
    FrGetPlacementInfo(row, nullptr, &size, nullptr, nullptr);
    FrScreenToFrame(&centre, row, {size.x / 2, size.y / 2}, 0);
    FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
    return centre.y < root.y / 2 ? 3 : 5;
}

namespace {

// The faces share one image list: the button's look enabled (image 0) and
// disabled (image 2), cells of 32 × 16.
constexpr uint32_t kFaceFile = 151338;
// Shared by every menu button; created on kFrCodeFirstUse and released on kFrCodeLastFrame.
HFrameImageList s_faceImages = nullptr;

}  // namespace

void GuildMemberFaceImagesCreate() {
    // Creating the list a second time without a release first trips this ASSERT.
    ASSERT(!s_faceImages);
    wchar_t name[4];
    FileIdToName(kFaceFile, name);
    s_faceImages = FrImageListCreateFromTexture(19, 7, 18, {32, 16}, {64, 32}, name, 3);
}

void GuildMemberFaceImagesRelease() {
    HandleCloseIfSet(s_faceImages);
    // Clearing the handle lets a later first use create the list again without tripping the
    // ASSERT.
    s_faceImages = nullptr;
}

HFrameImageList GuildMemberFaceImages() { return s_faceImages; }

// The menu button's face: the drop button drawn with the face's images.
uintptr_t GuildMemberMenuFace(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Makes a drop button with a fixed 32 × 16 size, matching one image cell. Box requests of kind
    // 1 or 2 draw image 0 or 2 depending on the enabled state; any other request, or a missing
    // image list, falls back to default drawing.
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlDropButtonProc;
        return 0;
    case kFrCodeFirstUse.code:
        GuildMemberFaceImagesCreate();
        return FrDefProc(m, w, l);
    case kFrCodeLastFrame.code:
        GuildMemberFaceImagesRelease();
        return FrDefProc(m, w, l);
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {32, 16};
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* r = FrWParam(kFrCodeBoxRequest, w);
        if (r && (r->kind == 1 || r->kind == 2) && s_faceImages) {
            FrAddImageListImage(m->frame, r->rect, s_faceImages, FrIsEnabled(m->frame) ? 0 : 2, r->layer, r->model);
            return 0;
        }
        return FrDefProc(m, w, l);
    }
    default:
        return FrDefProc(m, w, l);
    }
}

// Row messages and the rank broadcast act on the row object and return 0. A clock tick passes
// force false, so only a changed status or duration redraws the row.
uintptr_t GuildMemberProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuildMemberRowGetStatus.code:
        *FrLParam(kGuildMemberRowGetStatus, l) = UiCtlInstanceGetObject<CGuildMemberFrame>(m)->status;
        return 0;
    case kGuildMemberRowRefresh.code:
        UiCtlInstanceGetObject<CGuildMemberFrame>(m)->Refresh(*FrWParam(kGuildMemberRowRefresh, w));
        return 0;
    case kGuildMemberRowClock.code: {
        auto* self = UiCtlInstanceGetObject<CGuildMemberFrame>(m);
        GuildMemberRec record{};
        if (self->Member(&record))
            self->GuildMemberUpdateStatus(record, FrWParam(kGuildMemberRowClock, w), false);
        return 0;
    }
    case kGuCliEventRank.code: {
        auto* self = UiCtlInstanceGetObject<CGuildMemberFrame>(m);
        GuildMemberRec record{};
        if (self->Member(&record))
            self->GuildMemberUpdateMenuButton(record);
        return 0;
    }
    }
    return UiCtlInstance<CGuildMemberFrame>(m, w, l);
}

// A member update counts only when its name resolves to this tip's member. The timer is then
// restarted, so the next timed refresh comes a full interval later.
uintptr_t GuildMemberTipProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlTipProc;
        return 0;
    case kGuCliEventMemberUpdate.code: {
        auto* self = UiCtlInstanceGetObject<CGuildMemberTipFrame>(m);
        GuildMemberRec record{};
        const GuCliMemberUpdateEvent* e = FrWParam(kGuCliEventMemberUpdate, w);
        if (GuildMemberFromName(e->name, &record) && record.memberId == self->memberId) {
            self->Fill();
            FrTimerSet(self->frame, 0, kTipTimerSeconds);
        }
        return 0;
    }
    }
    return UiCtlInstance<CGuildMemberTipFrame>(m, w, l);
}
