/*
 * Builds the guild window from shared helpers that make labels, highlights, scroll lists, buttons
 * and confirm boxes. The outer window swaps its content between the navigation and the unguilded
 * page as the client's guild state changes, and it owns the transaction store for its lifetime.
 * The navigation holds a title, a travel button, status text and four tabbed pages. Each window
 * registers for client broadcasts in OnCreate, and its frame proc catches those codes before
 * handing the rest to the instance class.
 */
#include "GuildLocal.h"
#include "GmCtlSkProgress.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include "ConstChar.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrText.h"
#include "GuCli.h"
#include "TextApi.h"
#include <cwchar>

// ---- Shared controls ------------------------------------------------------

HFrame GuildLabel(HFrame parent, uint32_t style, int32_t id, const uint16_t* text, uint32_t font, uint32_t colour,
                  const wchar_t* name) {
    // A font or colour of 0 leaves the text control's own default in place.
    HFrame label = FrCreate(parent, style, id, CtlTextProc, uintptr_t(text), name);
    if (font)
        FrSetFont(label, font);
    if (colour)
        GuildSetColour(label, colour);
    return label;
}

void GuildSetColour(HFrame label, uint32_t colour) { FrSend(label, kCtlTextSetColour, &colour); }

HFrame GuildHighlight(HFrame parent, int32_t id, const wchar_t* name) {
    HFrame highlight = FrCreate(parent, 0, id, GmCtlSelectionProc, 0, name);
    FrSetPriority(highlight, -1);
    FrMouseSetFlags(highlight, 0, 0xFFFFFFFFu);
    return highlight;
}

HFrame GuildScrollList(HFrame parent, int32_t id, uint32_t listStyle, FrProc list, const wchar_t* name, bool panel) {
    const CtlViewChild content = {listStyle, list, 0};
    // The list's style and proc are passed as the view's content, so the list is created inside
    // the view.
    HFrame view = FrCreate(parent, 0x20000, id, UiCtlScrollViewProc, uintptr_t(&content), name);
    if (panel)
        FrAddHandler(view, UiCtlPanelProc, 0);
    // Callers get the list inside the view, not the view itself. The view keeps the id passed
    // here, so a later lookup by that id finds the view and must ask it for its content again.
    return CtlViewGetContent(view);
}

HFrame GuildButton(HFrame parent, uint32_t style, int32_t id, uint32_t textId, const wchar_t* name) {
    return FrCreate(parent, style, id, UiCtlButtonProc, uintptr_t(TextEncodeString(textId)), name);
}

HFrame GuildConfirmBox(HFrame parent, uint32_t style, int32_t id, const uint16_t* text) {
    HFrame box = FrCreate(parent, style, id, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
    FrAddHandler(box, UiCtlDialogProc, 0);
    FrSend(box, kDlgMsgSetCaption6, TextEncodeString(25));
    FrSend(box, kDlgMsgSetCaption4, TextEncodeString(26));
    return box;
}

void GuildEnableShow(HFrame frame, bool enabled, bool shown) {
    // A missing frame, such as a button that was never created, is skipped.
    if (!frame)
        return;
    FrEnable(frame, enabled);
    FrShow(frame, shown);
}

void GuildReadEdit(HFrame edit, wchar_t* out, uint32_t length) {
    // The buffer must hold length + 1 characters, and the edit is asked for up to that many. The
    // last slot is terminated even if the edit filled the buffer or is absent, so with length 32
    // the text is at most 32 characters and out[32] is 0.
    out[0] = 0;
    if (edit)
        FrSend(edit, kCtlEditGetTextCode, length + 1, out);
    out[length] = 0;
}

// Uses the same test as GuildTravelToHall, so the caption matches the travel a click will make.
uint32_t GuildNavTravelCaptionId() { return GuildShouldLeaveHall() ? 512 : 511; }

const uint16_t* GuildNavStatusText() {
    uint32_t faction = 0, points = 0;
    GuCliGetAllianceFaction(&faction, &points);
    const uint32_t valueC = GuCliGetGuildValueT(0);
    // A zero standing and a faction at or above kGuCliNoFaction both fall back to the same text.
    const uint16_t* standing = valueC ? TextEncodeStringArgs(4, 1, valueC, 0) : TextEncodeString(537);
    const uint16_t* side = faction < kGuCliNoFaction ? TextEncodeString(ConstCharFactionNameId(faction))
                                                     : TextEncodeString(537);
    const uint16_t* territory = TextEncodeString(UiTerritoryNameId(int32_t(GuCliGetGuildValueW(0))));
    // The arguments run as slot and value pairs, ended by 0.
    return TextEncodeStringArgs(31242, 1, GuCliGetGuildValueU(0), 2, points, 3, GuCliGetGuildValueV(0), 10,
                                territory, 11, standing, 12, side, 0);
}

namespace {

// ---- The window -------------------------------------------------------------

class CGuildFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        GuildTransactionStoreCreate();
        for (uint32_t code : {kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kGuCliEventRoster.code, kGuCliEventResult.code})
            FrRegisterBroadcast(frame, code);
        GuildWindowRebuild();
    }
    void OnDestroy() override { GuildTransactionStoreDestroy(); }
    // Always drops the current content first, so a rebuild before the roster is requested leaves
    // the window empty. Otherwise, an own guild index of 0 gives the unguilded page in place of
    // the navigation.
    void GuildWindowRebuild() {
        if (HFrame old = FrGetChild(frame, kGuildChildContent))
            FrDestroy(old);
        if (!GuCliIsRosterRequested())
            return;
        FrCreate(frame, 128, kGuildChildContent, GuCliGetOwnGuildIndex() ? GuildNavProc : GuildUnguildedPageProc, 0,
                 nullptr);
        FrRequestLayout(frame);
    }
};

// ---- The navigation ------------------------------------------------------

struct PageDef {
    uint32_t tabText;
    int32_t id;
    FrProc proc;
};
// These are the navigation's tabs in order. The invites tab reuses the unguilded page, which then
// shows only the guest list when the player has a guild.
const PageDef kPages[] = {
    {535, kGuildPageRoster, GuildRosterProc},
    {536, kGuildPageStatus, GuildStatusPageProc},
    {534, kGuildPageInvites, GuildUnguildedPageProc},
    {533, kGuildPageAlliance, GuildAllianceProc},
};
// The navigation registers these in OnCreate, and GuildNavProc handles every one of them.
const uint32_t kNavEvents[] = {kGuCliEventFullRecord.code, kGuCliEventShortRecord.code, kGuCliEventAllianceAdd.code, kGuCliEventAllianceRemove.code, kGuCliEventValueV.code,
                               kGuCliEventFaction.code, kGuCliEventStage.code, kGuCliEventValueT.code, kGuCliEventValueU.code, kGuCliEventNotice.code};

class CGuildNavFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x84000, kGuildNavTitle, UiHeadingTextProc, 0, L"TxtGuild");
        HFrame travel = GuildButton(frame, 0x20000, kGuildNavTravel, GuildNavTravelCaptionId(),
                                    L"BtnTravel");
        FrSetPriority(travel, 1);
        FrSetHandlerFlags(travel, UiCtlButtonProc, 1, 0);
        HFrame status = FrCreate(frame, 0, kGuildNavStatus, CtlTextMlProc, 0, L"TxtStatus");
        FrMouseSetFlags(status, 0, 0xFFFFFFFFu);
        HFrame pages = FrCreate(frame, 0, kGuildNavPages, CtlPageProc, 0, L"Pages");
        for (const PageDef& p : kPages)
            CtlPageAddPage(pages, TextEncodeString(p.tabText), 0, p.id, p.proc, 0);
        // The navigation reopens on the page kept in the context. The pages' selected notify
        // updates that page, and a context reset forgets it.
        FrSend(pages, kCtlPageSelect, GuildContextGet()->selectedPage);
        for (uint32_t code : kNavEvents)
            FrRegisterBroadcast(frame, code);
        FrSetLayoutName(frame, L"GuildNav");
        Refresh();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGuildNavTravel && n->code == kCtlBtnNotifyClicked.code) {
            // The button is disabled once clicked so the travel event is not broadcast twice.
            GuildTravelToHall();
            FrEnable(n->frame, 0);
        } else if (n->childId == kGuildNavPages && n->code == kCtlPageNotifySelected.code) {
            GuildContextSetPage(FrWParam(kCtlPageNotifySelected, n));
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        // Order matters here. Each docking with kFrDockCutHeight takes its strip off the top of
        // the area before the next one runs. The travel button is docked without that flag, and
        // the pages fill what remains.
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        HFrame title = FrGetChild(frame, kGuildNavTitle);
        HFrame travel = FrGetChild(frame, kGuildNavTravel);
        if (travel && FrIsShown(travel))
            FrDock(travel, kFrDockTop | kFrDockRight, &area, nullptr);
        FrDock(title, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        FrDock(FrGetChild(frame, kGuildNavStatus), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        FrDock(FrGetChild(frame, kGuildNavPages), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
    void GuildNavUpdateTravelButton(uint32_t state) {
        // The button is shown only where the map allows hall travel and the guild's stage has
        // reached kGuCliHallStage.
        FrShow(FrGetChild(frame, kGuildNavTravel), GuildMapAllowsHallTravel() && state >= kGuCliHallStage);
    }
    void GuildNavUpdateTitle() {
        // A missing name or tag is shown as an empty string.
        CtlTextSetText(FrGetChild(frame, kGuildNavTitle),
                       TextEncodeStringArgs(510, 7, GuCliGetGuildName(0) ? GuCliGetGuildName(0) : L"", 8,
                                            GuCliGetGuildTag(0) ? GuCliGetGuildTag(0) : L"", 0));
    }
    void GuildNavUpdateStatus() { CtlTextMlSetText(FrGetChild(frame, kGuildNavStatus), GuildNavStatusText()); }
    void Refresh() {
        GuildNavUpdateTravelButton(GuCliGetGuildStage(0));
        GuildNavUpdateTitle();
        GuildNavUpdateStatus();
    }
};

// ---- The unguilded page (page 2 of the navigation) -----------------------

class CGuildUnguildedPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The guest list is made in both cases. The title, text and membership list are made only
        // for a player with no guild.
        FrCreate(frame, 0, 3, GuildInvitationListProc, kGuildInviteGuest, L"InviteGuest");
        const bool guilded = GuCliGetOwnGuildIndex() != 0;
        if (!guilded) {
            GuildLabel(frame, 0x80000, 0, TextEncodeString(526), 8, kGuildColourHighlight, L"TxtCreateTitle");
            GuildLabel(frame, 0, 1, TextEncodeString(527), 0, 0, L"TxtCreate");
            FrCreate(frame, 0, 2, GuildInvitationListProc, kGuildInviteMembership, L"InviteMember");
        }
        FrSetLayoutName(frame, guilded ? L"GuildInviteIncoming-Guilded" : L"GuildInviteIncoming-Unguilded");
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        // Children are stacked from the top in id order, and any that were not created are
        // skipped. The membership list then fills the rest.
        for (int32_t id : {0, 1, 3})
            if (HFrame child = FrGetChild(frame, id))
                FrDock(child, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        if (HFrame members = FrGetChild(frame, 2))
            FrDock(members, kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

}  // namespace

uintptr_t GuildFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kGuCliEventRoster.code:
        // These events can change which page the content should be, so the content is rebuilt
        // rather than updated.
        UiCtlInstanceGetObject<CGuildFrame>(m)->GuildWindowRebuild();
        return 0;
    case kGuCliEventResult.code:
        // A result without a record is dropped; otherwise the store settles the transaction.
        if (const GuCliResultEvent* r = FrWParam(kGuCliEventResult, w))
            GuildTransactionComplete(r->transaction, r->result);
        return 0;
    }
    return UiCtlInstance<CGuildFrame>(m, w, l);
}

uintptr_t GuildNavProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuCliEventAllianceAdd.code:
    case kGuCliEventAllianceRemove.code:
    case kGuCliEventFullRecord.code:
    case kGuCliEventShortRecord.code:
    case kGuCliEventValueV.code:
    case kGuCliEventValueT.code:
    case kGuCliEventValueU.code:
    case kGuCliEventFaction.code:
        // Each of these changes only the status text, so the title and travel button are left
        // alone.
        UiCtlInstanceGetObject<CGuildNavFrame>(m)->GuildNavUpdateStatus();
        return 0;
    case kGuCliEventStage.code:
        if (const GuCliStageEvent* s = FrWParam(kGuCliEventStage, w); s && s->index == GuCliGetOwnGuildIndex())
            UiCtlInstanceGetObject<CGuildNavFrame>(m)->GuildNavUpdateTravelButton(s->stage);
        return 0;
    case kGuCliEventNotice.code:
        UiCtlInstanceGetObject<CGuildNavFrame>(m)->Refresh();
        return 0;
    }
    return UiCtlInstance<CGuildNavFrame>(m, w, l);
}

uintptr_t GuildUnguildedPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CGuildUnguildedPage>(m, w, l);
}
