/*
 * Builds the guild status page, which stacks a message-of-the-day panel over a history panel, each
 * a UiClassWindow instance created through the procedures at the end. The message panel shows the
 * announcement in an edit that is read-only except while an officer edits it. Whether it is
 * editing is never stored; it is read back from the Cancel button's enabled state, so
 * GuildMotdSetMode must run before GuildMotdSetText. Guild client broadcasts for the announcement,
 * own rank and log reach GuildMotdProc and GuildHistoryProc, which hand them to OnChanged, OnRank
 * and Add before any other message goes to UiCtlInstance.
 */
#include "UiCtlSmall.h"
#include "GuildLocal.h"
#include "UiCtlTip.h"
#include "UiCtlInstance.h"
#include "ConstTime.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrRect.h"
#include "GuCli.h"
#include "Log.h"
#include "OsTime.h"
#include "TextApi.h"

namespace {

// Child ids of the message panel, looked up with FrGetChild; the docking in OnSizeChanged and the
// tests in OnChildNotify go by these values.
enum : int32_t {
    kMotdTitle = 0,
    kMotdAuthor = 1,
    kMotdEdit = 2,
    kMotdEditButton = 3,
    kMotdCancel = 4,
    kMotdSubmit = 5,
};
// The edit's maximum is set to one more than this, and Submit reads at most this many characters
// into a buffer one larger, leaving room for the terminator.
constexpr uint32_t kMotdLength = 256;

// The guild's message of the day: officers and the leader edit it in place.
class CGuildMotdFrame : public UiClassWindow {
public:
    // The mode is set before the text because GuildMotdSetText reads Editing(), which depends on
    // the Cancel state that GuildMotdSetMode has just set; with the mode false the edit starts
    // read-only.
    void OnCreate(const uintptr_t*) override {
        GuildLabel(frame, 0x80000, kMotdTitle, TextEncodeString(580), 8, 0, L"TxtTitle");
        GuildButton(frame, 0x20000, kMotdEditButton, 18, L"BtnEdit");
        GuildButton(frame, 0x20000, kMotdSubmit, 23, L"BtnSubmit");
        GuildButton(frame, 0x20000, kMotdCancel, 24, L"BtnCancel");
        // The edit lets go of the keyboard focus when Enter, Escape or Tab ends the entry.
        HFrame edit = FrCreate(frame, 0x2E0000, kMotdEdit, UiFocusDropProc, 0, L"EditMessage");
        FrSend(edit, kCtlEditSetMaximum, kMotdLength + 1);
        GuildLabel(frame, 0xC8000, kMotdAuthor, nullptr, 0, 0, L"TxtAuthor");
        FrSetLayoutName(frame, L"GuildMotd");
        GuildMotdSetMode(false);
        GuildMotdSetText(GuCliGetAnnouncement());
        Author(GuildMotdAuthorText(GuCliGetAnnouncementAuthor()));
        FrRegisterBroadcast(frame, kGuCliEventAnnouncement.code);
        FrRegisterBroadcast(frame, kGuCliEventRank.code);
    }
    // For anyone below officer Cancel is never enabled, so such a player never counts as editing.
    bool Editing() { return FrIsEnabled(FrGetChild(frame, kMotdCancel)) != 0; }
    // For an officer, Edit is enabled outside editing and Submit and Cancel inside it; below
    // officer all three get false for both flags.
    void GuildMotdSetMode(bool editing) {
        const bool officer = GuCliGetOwnRank() >= kGuildRankOfficer;
        GuildEnableShow(FrGetChild(frame, kMotdEditButton), officer && !editing, officer);
        GuildEnableShow(FrGetChild(frame, kMotdSubmit), officer && editing, officer);
        GuildEnableShow(FrGetChild(frame, kMotdCancel), officer && editing, officer);
    }
    // A null text leaves the edit's contents as they are but still updates read-only and focus;
    // Submit relies on this to keep the typed text shown.
    void GuildMotdSetText(const wchar_t* text) {
        HFrame edit = FrGetChild(frame, kMotdEdit);
        if (text)
            FrSend(edit, kCtlEditSetTextCode, text);
        const bool editing = Editing();
        FrSend(edit, kCtlEditSetReadOnly, editing ? 0 : 1);
        if (editing)
            FrSetFocus(edit);
    }
    void Author(const uint16_t* text) { CtlTextSetText(FrGetChild(frame, kMotdAuthor), text); }
    // The current announcement is reloaded so that editing starts from what the guild sees, not
    // from older text left in the edit.
    void Edit() {
        GuildMotdSetMode(true);
        GuildMotdSetText(GuCliGetAnnouncement());
        Author(TextEncodeString(578));
    }
    void Cancel() {
        GuildMotdSetMode(false);
        GuildMotdSetText(GuCliGetAnnouncement());
        Author(GuildMotdAuthorText(GuCliGetAnnouncementAuthor()));
        FrSetFocus(0);
    }
    // After sending, the panel goes back to read-only with the typed text kept; an empty entry
    // shows text 0 as author instead of the player's own name.
    void Submit() {
        wchar_t text[kMotdLength + 1];
        GuildReadEdit(FrGetChild(frame, kMotdEdit), text, kMotdLength);
        GuCliSetAnnouncement(text, 0);
        GuildMotdSetMode(false);
        GuildMotdSetText(nullptr);
        Author(text[0] ? GuildMotdAuthorText(GuCliGetOwnCharacterName()) : TextEncodeString(0));
        FrSetFocus(0);
    }
    // Enter and Escape in the edit become clicks on Submit and Cancel, so the keyboard takes the
    // same path as the buttons.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kMotdEditButton:
            if (n->code == kCtlBtnNotifyClicked.code)
                Edit();
            break;
        case kMotdCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                Cancel();
            break;
        case kMotdSubmit:
            if (n->code == kCtlBtnNotifyClicked.code)
                Submit();
            break;
        case kMotdEdit:
            if (n->code == kCtlEditNotifyEnter.code)
                FrSend(FrGetChild(frame, kMotdSubmit), kCtlBtnClick);
            else if (n->code == kCtlEditNotifyEscape.code)
                FrSend(FrGetChild(frame, kMotdCancel), kCtlBtnClick);
            break;
        }
    }
    // A rank below officer during an edit clicks Cancel, which ends editing; the mode is then
    // recomputed so the buttons follow the new rank.
    void OnRank(uint32_t rank) {
        if (rank < kGuildRankOfficer)
            FrSend(FrGetChild(frame, kMotdCancel), kCtlBtnClick);
        GuildMotdSetMode(Editing());
    }
    // While editing, incoming announcements are ignored so that text being typed is not replaced;
    // Cancel later reloads the latest one.
    void OnChanged(const wchar_t* text, const wchar_t* author) {
        if (Editing())
            return;
        GuildMotdSetText(text);
        Author(GuildMotdAuthorText(author));
    }
    // The title strip is cut off the top first. Buttons dock into a copy of the area, so cutting
    // their widths leaves the area intact; Cancel docks first and so sits rightmost, and hidden
    // buttons take no room.
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, kMotdTitle), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        FrRect buttons = area;
        for (int32_t id : {kMotdCancel, kMotdSubmit, kMotdEditButton}) {
            HFrame b = FrGetChild(frame, id);
            if (FrIsShown(b))
                FrDock(b, kFrDockBottom | kFrDockRight | kFrDockCutWidth, &buttons, nullptr);
        }
        FrDock(FrGetChild(frame, kMotdAuthor), kFrDockBottom | kFrDockLeft, &area, nullptr);
        // The edit keeps a height of at least 32 after the area is trimmed by 24.
        FrDockSize size = {kFrDockHeightAtLeast, 0, 32, 0, 0, 0, 0};
        FrRectInset(0x1, &area, 24);
        FrDock(FrGetChild(frame, kMotdEdit), kFrDockFullWidth | kFrDockFullHeight, &area, &size);
    }
};

// The guild's history: the newest event first.
class CGuildHistoryFrame : public UiClassWindow {
public:
    // Events are read from index 0 until GuCliGetEvent returns null.
    void OnCreate(const uintptr_t*) override {
        GuildLabel(frame, 0x80000, 0, TextEncodeString(577), 8, 0, L"TxtTitle");
        GuildScrollList(frame, 1, 0, CtlFrameListProc, L"ListEvents", false);
        FrSetLayoutName(frame, L"GuildHistory");
        for (uint32_t i = 0; const GuildClient::Event* e = GuCliGetEvent(i); ++i)
            Add(e);
        FrRegisterBroadcast(frame, kGuCliEventLog.code);
    }
    // Each row is moved to position 0, so later rows appear above earlier ones; an event whose
    // text fails TextIsValid is logged and skipped.
    void Add(const GuildClient::Event* e) {
        HFrame list = CtlViewGetContent(FrGetChild(frame, 1));
        const auto* text = reinterpret_cast<const uint16_t*>(e->text);
        if (!TextIsValid(text)) {
            LogPrintfA(2, "GuildHistoryAddEvent(): event %u carries no valid game text; it is left out", e->sequence);
            return;
        }
        // e->value is taken as a time in day minutes and shown as a numeric date.
        const uint16_t* date = ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(e->value), true);
        const uint16_t* line = TextEncodeStringArgs(31279, 10, date, 11, text, 0);
        HFrame item = CtlFrameListAddItem(list, 0, {0, CtlTextProc, uintptr_t(line)});
        FrMoveInOrder(item, 0, 0);
        FrRequestLayout(list);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        FrDock(FrGetChild(frame, 0), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, nullptr);
        FrDock(FrGetChild(frame, 1), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

class CGuildStatusPage : public UiClassWindow {
public:
    // Both panels also get UiCtlPanelProc as a handler; ids 0 and 1 are what OnSizeChanged looks
    // up.
    void OnCreate(const uintptr_t*) override {
        FrAddHandler(FrCreate(frame, 0, 0, GuildMotdProc, 0, L"MOTD"), UiCtlPanelProc, 0);
        FrAddHandler(FrCreate(frame, 0, 1, GuildHistoryProc, 0, L"History"), UiCtlPanelProc, 0);
        FrSetLayoutName(frame, L"GuildStatus");
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        FrRect area = {0, 0, laid->clientWidth, laid->clientHeight};
        // The message panel gets a fixed half of the height and the history the rest: a client
        // height of 600 gives 300 each, while 601 gives 300 on top and the extra pixel to the
        // history.
        FrDockSize half = {kFrDockHeightFixed, 0, laid->clientHeight / 2, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, 0), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &area, &half);
        FrDock(FrGetChild(frame, 1), kFrDockFullWidth | kFrDockFullHeight, &area, nullptr);
    }
};

}  // namespace

// Announcement and rank broadcasts go to the instance's methods; every other message goes to
// UiCtlInstance.
uintptr_t GuildMotdProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGuCliEventAnnouncement.code: {
        const GuCliAnnouncementEvent* a = FrWParam(kGuCliEventAnnouncement, w);
        UiCtlInstanceGetObject<CGuildMotdFrame>(m)->OnChanged(a->text, a->author);
        return 0;
    }
    case kGuCliEventRank.code:
        UiCtlInstanceGetObject<CGuildMotdFrame>(m)->OnRank(*FrWParam(kGuCliEventRank, w));
        return 0;
    }
    return UiCtlInstance<CGuildMotdFrame>(m, w, l);
}

// Each log broadcast adds its entry as a new top row.
uintptr_t GuildHistoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGuCliEventLog.code) {
        UiCtlInstanceGetObject<CGuildHistoryFrame>(m)->Add(FrWParam(kGuCliEventLog, w)->entry);
        return 0;
    }
    return UiCtlInstance<CGuildHistoryFrame>(m, w, l);
}

uintptr_t GuildStatusPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CGuildStatusPage>(m, w, l);
}
