/*
 * Builds the help guide window: a search button, a text box, a divider and a scroll view whose
 * content is a second frame class holding two headed lists of link groups. Calls to the game and
 * to the browser go through s_services, which starts as the kReal table of client wrappers;
 * GmHelpGuideGetServices hands out its address so entries can be replaced, and
 * GmHelpGuideRealServices keeps the originals. A search, from a click or from Enter in the box,
 * always runs through the button's click notice into Search, which opens either a knowledge-base
 * search or its main page. The content frame fills its lists once at creation, shows each group
 * only while the group reports entries, and lays out and measures through the same Stack walk so
 * that placement and measured height agree.
 */
#include "FrCodes.h"
#include "GmHelpGuide.h"
#include "GmHelpGuideLocal.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ChCliSkillBar.h"
#include "ConstMission.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrRect.h"
#include "FrText.h"
#include "GuCli.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "Url.h"
#include <algorithm>
#include <cwctype>
#include <vector>

// The help guide's window and the content of its scrolling view; the groups
// of links are in GmHelpGuideGroup.cpp.

namespace {

// ---- The real services ------------------------------------------------------

bool QuestInfo(uint32_t quest, const wchar_t** group, const wchar_t** title) {
    ChCliQuestInfo info;
    // On failure false is returned and the two out pointers are left as they were.
    if (!ChCliGetQuestInfo(quest, &info))
        return false;
    *group = info.name;
    *title = info.description;
    return true;
}
uint32_t MapId() {
    const uint32_t map = MsCliGetMapId();
    // Callers get a single "no map" value, kConstMissionCount, in place of kMsCliNoMap.
    return map == kMsCliNoMap ? kConstMissionCount : map;
}
uint32_t ControlledAgent() { return ChCliGetControlledAgentId(); }
uint32_t BarSkill(uint32_t agent, uint32_t slot) {
    uint32_t skill = 0, copy = 0;
    // The copy output is fetched and dropped; only the skill id is returned, and it stays 0 if the
    // call leaves it unset.
    ChCliGetSkillBarSlot(agent, slot, &skill, &copy);
    return skill;
}
uint32_t Primary(uint32_t agent) { return ChCliGetPrimaryProfession(agent); }
uint32_t Secondary(uint32_t agent) { return ChCliGetSecondaryProfession(agent); }
bool NextAllianceGuild(const void** cursor, uint32_t* index) {
    // The opaque cursor is advanced in place to the entry returned, so repeated calls walk the
    // alliance; at the end it holds null and false is returned.
    const auto* entry = GuCliNextAllianceEntry(static_cast<const GuildClient::AllianceEntry*>(*cursor));
    *cursor = entry;
    if (!entry)
        return false;
    *index = entry->index;
    return true;
}
const wchar_t* NextInvitationGuild(uint32_t* cursor) {
    const GuildClient::Invitation* invitation = GuCliNextInvitation(cursor);
    // A null result ends a caller's loop over invitations.
    return invitation ? invitation->guildName : nullptr;
}

// Aggregate initialisation: the entries must stay in the field order of GmHelpGuideServices.
const GmHelpGuideServices kReal = {
    ChCliNextQuestId, QuestInfo,         ChCliNextObjectiveId, MapId,          MsCliGetMissionMap,
    ControlledAgent,  BarSkill,          Primary,              Secondary,      NextAllianceGuild,
    GuCliGetGuildName, NextInvitationGuild, UiRequestUrl,
};
// A mutable copy of kReal; every call site in this file reads the services from here, so a
// replaced entry takes effect on the next call.
GmHelpGuideServices s_services = kReal;

// ---- The window -------------------------------------------------------------

constexpr uint32_t kTextSearch = 70138;
constexpr uint32_t kTextTopics = 69096;
constexpr uint32_t kTextGroups = 70163;
constexpr uint32_t kWikiAddress = 20;
constexpr uint32_t kAddressCapacity = 256;
constexpr uint32_t kSearchCapacity = 256;
constexpr float kMinButtonWidth = 100.0f;
constexpr float kEditGap = 3.0f;
constexpr uint32_t kHeadingFont = 8;
constexpr float kGroupsGap = 12.0f;

HFrame Child(HFrame parent, int32_t id) {
    // A child already being destroyed counts as missing, so the handlers below neither lay out nor
    // message a dying frame.
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CHelpGuideFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        HFrame button = FrCreate(frame, 0x20100, kGmHelpChildSearch, UiCtlButtonProc, 0, nullptr);
        CtlBtnSetText(button, TextEncodeString(kTextSearch));
        FrSetHandlerFlags(button, UiCtlButtonProc, 1, 0);
        FrCreate(frame, 0x100, kGmHelpChildEdit, UiCtlEditProc, 0, nullptr);
        FrCreate(frame, 0x2100, kGmHelpChildDivider, UiSeparatorProc, 0, nullptr);
        HFrame view = FrCreate(frame, 0x20100, kGmHelpChildView, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0, GmHelpGuideContentProc, 0};
        // The scroll view's content is a frame run by GmHelpGuideContentProc, that is,
        // CHelpGuideContentFrame below.
        CtlViewSetContent(view, &content);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId == kGmHelpChildSearch && notify->code == kCtlBtnNotifyClicked.code)
            Search();
        else if (notify->childId == kGmHelpChildEdit && notify->code == kCtlEditNotifyEnter.code)
            if (HFrame button = Child(frame, kGmHelpChildSearch))
                FrSend(button, kCtlBtnClick);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The button sits at the top right, at least 100 wide, and the box fills the width left of
        // it less a 3-unit gap, centred on the button's height. Example: w 400, button measuring
        // 80 x 24 gives a = 100, the button spans 300..400, and the box is 297 wide.
        const float w = r->clientWidth, h = r->clientHeight;
        Vec2 button = {0, 0}, edit = {0, 0};
        HFrame buttonFrame = Child(frame, kGmHelpChildSearch);
        if (buttonFrame) {
            FrMeasure(&button, buttonFrame, {w, h});
            const float a = std::max(button.x, kMinButtonWidth);
            FrSetRect(buttonFrame, {w - a, 0}, {a, button.y});
            // The widened width is kept, so the box leaves room for the button as placed rather
            // than as measured.
            button.x = a;
        }
        if (HFrame editFrame = Child(frame, kGmHelpChildEdit)) {
            FrMeasure(&edit, editFrame, {w, h});
            FrSetRect(editFrame, {0, button.y / 2 - edit.y / 2}, {std::max(w - button.x - kEditGap, 0.0f), edit.y});
        }
        // What remains below the button row; its top is clamped to h, so a very short window
        // leaves no negative height.
        FrRect rest = {0, std::min(button.y, h), w, h};
        if (HFrame divider = Child(frame, kGmHelpChildDivider))
            FrDock(divider, kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
        if (HFrame view = Child(frame, kGmHelpChildView))
            FrDock(view, kFrDockFullWidth | kFrDockFullHeight | kFrDockCutHeight, &rest, nullptr);
    }

private:
    // Trailing blanks are no search words: only blanks open the knowledge
    // base's main page.
    void Search() {
        // The buffer is zeroed, so a missing text box yields an empty search and the main page.
        wchar_t words[kSearchCapacity] = {};
        if (HFrame edit = Child(frame, kGmHelpChildEdit))
            CtlEditGetText(edit, words, kSearchCapacity);
        size_t length = wcslen(words);
        // Example: "potion  " is trimmed to length 6; a text of only blanks trims to 0.
        while (length && iswspace(words[length - 1]))
            words[--length] = 0;
        char address[kAddressCapacity] = {};
        if (length)
            UrlBuildWikiSearch(words, kAddressCapacity, address);
        else
            UrlBuild(kWikiAddress, kAddressCapacity, address);
        // Sent through s_services, so a replaced openUrl receives the built address.
        s_services.openUrl(address);
    }
};

// ---- The content --------------------------------------------------------

// The groups of the second list, in the order they are listed.
constexpr uint32_t kGroupOrder[] = {0, 4, 3, 2, 1};
// The kind of the single group in the first list; kGroupOrder does not contain it.
constexpr uint32_t kTopicsKind = 5;

class CHelpGuideContentFrame : public UiClassWindow {
public:
    // One counter for both lists: the topics group gets item id 0 and the other groups 1 to 5 in
    // kGroupOrder's order.
    uint32_t nextGroupItemId = 0;

    void OnCreate(const uintptr_t*) override {
        HFrame topics = FrCreate(frame, 0x300, kGmHelpContentTopics, CtlFrameListProc, 0, nullptr);
        HFrame groups = FrCreate(frame, 0x300, kGmHelpContentGroups, CtlFrameListProc, 0, nullptr);
        Heading(kGmHelpContentTopicsHeading, kTextTopics);
        Heading(kGmHelpContentGroupsHeading, kTextGroups);
        FrSend(topics, kCtlFrameListClear);
        // The topics group is added with style 0, the others with kGmHelpGroupHeader.
        AddGroup(topics, kTopicsKind, 0);
        FrSend(groups, kCtlFrameListClear);
        for (uint32_t kind : kGroupOrder)
            AddGroup(groups, kind, kGmHelpGroupHeader);
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kGmHelpContentTopics && notify->childId != kGmHelpContentGroups)
            return;
        if (notify->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, notify);
        // Only a group's "active" notice, passed up through one of the two lists, changes
        // visibility.
        if (note->code != kGmHelpGroupNotifyActive.code)
            return;
        // A group tells its list whether it lists anything; the lists go
        // with the content, when nothing is worth showing any more.
        HFrame list = Child(frame, notify->childId);
        // Either list or the reporting group may already be going away; then the notice is
        // ignored.
        if (list && note->frame && !FrIsDestroying(note->frame))
            CtlFrameListShowItem(list, note->childId, FrWParam(kGmHelpGroupNotifyActive, note) ? 1 : 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        Stack([&](HFrame f) { FrDock(f, kDock, &rest, nullptr); },
              [&] { FrRectInset(kFrDockTop, &rest, kGroupsGap); });
    }
    // The gap is both inset from rest and added to the total, so the measured height is the docked
    // heights plus 12.
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        Stack([&](HFrame f) { FrDockMeasure(f, kDock, &rest, &total, nullptr); },
              [&] {
                  FrRectInset(kFrDockTop, &rest, kGroupsGap);
                  total.y += kGroupsGap;
              });
        *m->size = total;
    }

private:
    static constexpr uint32_t kDock = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;

    void Heading(int32_t id, uint32_t text) {
        // The heading's text goes in as the encoded string in the create data.
        HFrame heading = FrCreate(frame, 0x80300, id, CtlTextProc, uintptr_t(TextEncodeString(text)), nullptr);
        FrSetFont(heading, kHeadingFont);
    }
    void AddGroup(HFrame list, uint32_t kind, uint32_t style) {
        const int32_t id = int32_t(nextGroupItemId++);
        HFrame group = CtlFrameListAddItem(list, id, CtlFrameListItemDef{style, GmHelpGuideGroupProc, kind});
        // A group with no entries starts hidden; a later "active" notice from it can show it.
        const uint32_t has = FrAsk(group, kGmHelpGroupHasEntries);
        CtlFrameListShowItem(list, id, has ? 1 : 0);
    }
    // Heading, topics, a gap, heading, the other groups: from the top.
    template <class Place, class Gap>
    void Stack(Place place, Gap gap) {
        // The -1 marks where the gap goes; children that are missing or dying are skipped without
        // leaving a gap.
        const int32_t order[] = {kGmHelpContentTopicsHeading, kGmHelpContentTopics, -1, kGmHelpContentGroupsHeading,
                                 kGmHelpContentGroups};
        for (int32_t id : order) {
            if (id < 0)
                gap();
            else if (HFrame child = Child(frame, id))
                place(child);
        }
    }
};

}  // namespace

// Callers may change entries through this pointer; GmHelpGuideRealServices gives the originals
// back for restoring.
GmHelpGuideServices* GmHelpGuideGetServices() { return &s_services; }
const GmHelpGuideServices& GmHelpGuideRealServices() { return kReal; }

uintptr_t GmHelpGuideProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    // Codes from kFrFirstControlCode upward are answered with 0 and never reach the window object.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CHelpGuideFrame>(m, w, l);
}

uintptr_t GmHelpGuideContentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // As in GmHelpGuideProc, control codes are answered with 0 before the content object sees
    // them.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CHelpGuideContentFrame>(m, w, l);
}
