/*
 * Implements one help-guide group frame whose kind, 0 to 5, comes from its creation data and
 * decides what it lists: quests with the current map, alliance and inviting guilds, recent maps,
 * recent skills that are not on the bar, the controlled character's professions and bar skills, or
 * five fixed topics. Fill empties the frame list and adds one web-link entry per item. An entry is
 * shown only while its link is valid, and a count of valid entries tells the parent when the group
 * gains its first one or loses its last. Every group registers for all source broadcasts, and
 * OnEvent refills only the kinds that a code concerns. GmHelpGuideGroupProc routes the has-entries
 * query, the broadcast codes and the frame messages to the instance.
 */
#include "FrCodes.h"
#include "GmHelpGuide.h"
#include "GmHelpGuideLocal.h"
#include "Array.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "UiLink.h"
#include <algorithm>
#include <cwchar>
#include <vector>
#include "ChCli.h"
#include "ChCliSkillBar.h"
#include "GuCli.h"

// One group of the help guide's links: which links it lists, in which
// order, and which UI events fill it again.

namespace {

constexpr uint32_t kKinds = 6;
// Indexed by kind: OnCreate sets kTitles[kind] as the header's name once the first Fill has run.
constexpr uint32_t kTitles[kKinds] = {69095, 70159, 70160, 70161, 70162, 69096};
constexpr uint32_t kTextCaption = 3;  // the header's name until the group is filled
constexpr uint32_t kTextLiteral = 8;
constexpr uint32_t kTextMap = 70139;
constexpr uint32_t kTextProfession = 70157;
constexpr uint32_t kRecentSkillsShown = 10;
// FillRecentSkills and FillOwn both read slots 0 to 7 of the controlled agent's bar.
constexpr uint32_t kBarSlots = 8;
constexpr uint32_t kEntryStyle = 0x1000;
constexpr float kEntryIndent = 18.0f;

// Each topic pairs a fixed address number with a text id, and FillTopics adds them in this order.
constexpr struct {
    uint32_t address;
    uint32_t text;
} kTopics[] = {{4, 69093}, {5, 69091}, {19, 70158}, {3, 69090}, {39, 91435}};

enum : uint32_t {
};
// Every group registers for these codes, but OnEvent refills only kind 1 on a guild code and only
// kind 0 on a quest code.
constexpr uint32_t kGuildEvents[] = {kGuCliEventAllianceAdd.code, kGuCliEventAllianceRemove.code, kGuCliEventAllianceClear.code, kGuCliEventOwnGuild.code,
                                     kGuCliEventLeft.code, kGuCliEventRoster.code, kGuCliEventInvitationAdd.code, kGuCliEventInvitationRemove.code};
constexpr uint32_t kQuestEvents[] = {kChCliEventQuest.code, kChCliEventQuestRemoved.code, kChCliEventObjectiveAdded.code};

// The open state of each kind, shared by every group frame while any is
// alive: a group closed by the player stays closed in the other windows.
// Made with the first group frame, freed with the last.
uint32_t* s_open;
uint32_t s_groups;

const GmHelpGuideServices& Services() { return *GmHelpGuideGetServices(); }

HFrame Child(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    // A child that is being destroyed counts as absent, so layout, notifications and Add never use
    // a header or list on its way out; only Clear reaches such a list.
    return child && !FrIsDestroying(child) ? child : 0;
}

// The display-text order of quests and guilds: numbers inside the names
// compare as numbers.
int CompareByText(HFrame a, HFrame b) {
    Array<wchar_t> first, second;
    FrSend(a, kUiWebLinkGetText, &first);
    FrSend(b, kUiWebLinkGetText, &second);
    const int order = StrNaturalCompareW(first.Count() ? first.Data() : L"", second.Count() ? second.Data() : L"");
    first.Free();
    second.Free();
    // Returns 1 only when a's text sorts after b's; equal texts, and a sorting before b, both give
    // 0. Example: "Quest 10" against "Quest 9" compares 10 with 9 as numbers, so the result is 1.
    return order > 0 ? 1 : 0;
}

class CHelpEntryGroupFrame : public UiClassWindow {
public:
    // Picks the content per Fill's switch: 0 quests, 1 guilds, 2 recent maps, 3 recent skills, 4
    // own professions and bar, 5 topics.
    uint32_t kind = 0;
    // Only ever grows, so a frame never reuses list item ids across refills.
    uint32_t nextEntryId = 0;
    // The number of entries whose link is valid right now; Activate turns its 0/1 edges into
    // notices to the parent.
    uint32_t active = 0;

    void OnCreate(const uintptr_t* create) override {
        kind = uint32_t(create[0]);
        ASSERT(kind < kKinds);
        // The first live group allocates the shared mask with all six bits set, (1 << 6) - 1 = 63,
        // so every kind starts open; OnDestroy frees the mask when the count drops back to zero.
        if (s_groups++ == 0) {
            ASSERT(!s_open);
            s_open = new (MEM_ALLOC(sizeof(uint32_t), 0)) uint32_t((1u << kKinds) - 1);
        }
        // This kind's bit: 1 shows the list, 0 hides it.
        const uint32_t open = *s_open >> kind & 1;
        if (FrTestStyle(frame, kGmHelpGroupHeader)) {
            HFrame header = FrCreate(frame, 0x300, kGmHelpGroupChildHeader, UiCtlGroupHeaderProc, 0, nullptr);
            FrSend(header, kUiGroupHeaderSetOpen, open);
            // The caption stands in while Fill runs, and the kind's title replaces it right after.
            FrSend(header, kUiGroupHeaderSetName, TextEncodeString(kTextCaption));
        }
        HFrame list = FrCreate(frame, 0x300, kGmHelpGroupChildList, CtlFrameListProc, 0, nullptr);
        FrShow(list, open);
        // Only quests and guilds get a compare function; the lists of the other kinds get none.
        if (kind <= 1)
            FrSend(list, kCtlFrameListSetCompare, CompareByText);
        Fill();
        if (HFrame header = Header())
            FrSend(header, kUiGroupHeaderSetName, TextEncodeString(kTitles[kind]));
        // Registration ignores the kind; OnEvent does the filtering.
        for (uint32_t code : {kChCliEventProfessions.code, kSkillEventBarChanged.code})
            FrRegisterBroadcast(frame, code);
        for (uint32_t code : kGuildEvents)
            FrRegisterBroadcast(frame, code);
        for (uint32_t code : kQuestEvents)
            FrRegisterBroadcast(frame, code);
        FrRegisterBroadcast(frame, kGmHelpEvtRecentMaps.code);
        FrRegisterBroadcast(frame, kGmHelpEvtRecentSkills.code);
    }
    void OnDestroy() override {
        ASSERT(s_groups && s_open);
        if (--s_groups == 0) {
            MemFree(s_open);
            s_open = nullptr;
        }
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        // The header's toggle shows or hides the list and writes this kind's bit, so groups of the
        // same kind created later start the same way. It then asks for layout and a new size,
        // because the list's height stops or starts counting.
        if (notify->childId == kGmHelpGroupChildHeader && notify->code == kUiGroupHeaderNotifyOpen.code) {
            const uint32_t open = FrWParam(kUiGroupHeaderNotifyOpen, notify) ? 1 : 0;
            if (HFrame list = List())
                FrShow(list, open);
            *s_open = (*s_open & ~(1u << kind)) | open << kind;
            FrRequestLayout(frame);
            FrInvalidateSize(frame);
            return;
        }
        if (notify->childId != kGmHelpGroupChildList)
            return;
        // The list is going away: Clear removes its entries and takes the valid ones off the
        // count, so active ends at 0 and the parent hears 0 if it had heard 1.
        if (notify->code == kFrNotifyDestroyed.code) {
            Clear();
            return;
        }
        if (notify->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, notify);
        HFrame list = List();
        if (!list)
            return;
        // An entry whose link turns valid or invalid adjusts the count and stays visible only
        // while it is valid, the same rule Add applies.
        if (note->code == kGmHelpEntryNotifyActive.code) {
            const uint32_t active = FrWParam(kGmHelpEntryNotifyActive, note);
            Activate(active ? 1 : -1);
            CtlFrameListShowItem(list, note->childId, active ? 1 : 0);
        } else if (note->code == kUiWebLinkNotifyDecoded.code && FrWParam(kUiWebLinkNotifyDecoded, note) == 0) {
            FrSend(list, kCtlFrameListSortItem, note->childId);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The header docks at the top with its own height. The rest of the area is inset 18 on the
        // left, and the list docks below the header only while it is shown, so a closed group is
        // just its header.
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame header = Header())
            FrDock(header, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest, nullptr);
        FrRectInset(kFrDockLeft, &rest, kEntryIndent);
        HFrame list = List();
        if (list && FrIsShown(list))
            FrDock(list, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame header = Header())
            FrDockMeasure(header, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest, &total, nullptr);
        FrRectInset(kFrDockLeft, &rest, kEntryIndent);
        HFrame list = List();
        if (list && FrIsShown(list)) {
            Vec2 entries = {0, 0};
            FrDockMeasure(list, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, &entries, nullptr);
            // The width is the larger of the header's and the indented list's, and the heights add
            // up. Example: a header 120 wide and a list 200 wide give 200 + 18 = 218.
            total.x = std::max(total.x, entries.x + kEntryIndent);
            total.y += entries.y;
        }
        *m->size = total;
    }

    void OnEvent(uint32_t code, uintptr_t wparam) {
        bool again = false;
        switch (code) {
        case kChCliEventProfessions.code: {
            const ChCliProfessionsEvent* event = FrWParam(kChCliEventProfessions, wparam);
            // Professions refill only the own group (4), and only for the controlled agent; a null
            // event or another agent's change is ignored.
            again = kind == 4 && event && IsControlled(event->agent);
            break;
        }
        case kSkillEventBarChanged.code: {
            const AgentId* agent = FrWParam(kSkillEventBarChanged, wparam);
            // A bar change refills recent skills (3), which leaves out bar skills, and the own
            // group (4), which lists them.
            again = (kind == 3 || kind == 4) && agent && IsControlled(*agent);
            break;
        }
        case kGmHelpEvtRecentMaps.code:
            again = kind == 2;
            break;
        case kGmHelpEvtRecentSkills.code:
            again = kind == 3;
            break;
        default:
            // Guild codes concern kind 1 and quest codes concern kind 0; any other code leaves
            // again false.
            for (uint32_t c : kGuildEvents)
                again = again || (code == c && kind == 1);
            for (uint32_t c : kQuestEvents)
                again = again || (code == c && kind == 0);
            break;
        }
        if (again)
            Fill();
    }

private:
    HFrame Header() const { return Child(frame, kGmHelpGroupChildHeader); }
    HFrame List() const { return Child(frame, kGmHelpGroupChildList); }

    static bool IsControlled(AgentId agent) {
        const uint32_t controlled = Services().controlledAgent();
        // A controlled agent of 0 means none, so then no agent counts as controlled, not even
        // agent 0.
        return controlled && agent == controlled;
    }

    // The parent hears 6 with 1 when the first link becomes active and 6
    // with 0 when the last one stops being active.
    void Activate(int step) {
        if (step > 0) {
            if (active++ == 0)
                FrNotify(frame, kGmHelpGroupNotifyActive, 1u);
            return;
        }
        ASSERT(active > 0);
        if (--active == 0)
            FrNotify(frame, kGmHelpGroupNotifyActive, 0u);
    }

    void Clear() {
        HFrame list = Child(frame, kGmHelpGroupChildList);
        if (!list)
            list = FrGetChild(frame, kGmHelpGroupChildList);  // on its way out: its entries still count
        // Removes the first item until none is left, and each valid entry removed takes one off
        // active. If the count followed every valid entry, it ends at 0.
        for (;;) {
            HFrame entry = 0;
            int32_t id = 0;
            if (list)
                CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &entry, &id);
            if (!entry)
                break;
            if (FrAsk(entry, kUiWebLinkIsValid))
                Activate(-1);
            FrSend(list, kCtlFrameListRemove, id);
        }
        ASSERT(active == 0);
    }

    HFrame Add(const uint16_t* text) {
        HFrame list = List();
        ASSERT(list);
        // Ids count up from 0 for each frame.
        const int32_t id = int32_t(nextEntryId++);
        HFrame entry = CtlFrameListAddItem(list, id, CtlFrameListItemDef{kEntryStyle, UiCtlWebLinkProc, 0});
        // An entry is counted and shown at once only if its link is already valid; later changes
        // arrive as kGmHelpEntryNotifyActive.
        const uint32_t valid = FrAsk(entry, kUiWebLinkIsValid);
        if (valid)
            Activate(1);
        CtlFrameListShowItem(list, id, valid ? 1 : 0);
        FrSend(entry, kUiWebLinkSetText, text);
        return entry;
    }

    void AddMap(uint32_t map, uint32_t flag) {
        ASSERT(flag <= 1);
        const ConstMission::CMap* record = ConstMissionGet(map);
        // A type and flag pair with no text is logged and falls back to the caption text, so the
        // map still gets a link.
        uint32_t typeText = GmHelpGuideMapTypeText(record->type, flag);
        if (!typeText) {
            LogPrintfW(2,
                       L"CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
                       L"missionId %u and missionMap (%u)",
                       map, flag);
            typeText = kTextCaption;
        }
        const uint16_t* text =
            TextEncodeStringArgs(kTextMap, 10, TextEncodeString(record->nameId), 11, TextEncodeString(typeText), 0);
        const UiWebLinkMap link = {map, flag};
        FrSend(Add(text), kUiWebLinkSetMap, &link);
    }
    void AddSkill(uint32_t skill) {
        FrSend(Add(TextEncodeString(ConstSkillGet(skill)->nameId)), kUiWebLinkSetSkill, skill);
    }
    void AddProfession(uint32_t profession) {
        const uint16_t* text =
            TextEncodeStringArgs(kTextProfession, 10, TextEncodeString(ConstCharProfessionNameId(profession)), 0);
        FrSend(Add(text), kUiWebLinkSetProfession, profession);
    }

    void FillQuests() {
        const GmHelpGuideServices& s = Services();
        uint32_t cursor = 0;
        // Skips quests whose info is missing, or whose title is null, empty or not a valid encoded
        // string; the others are added with the title itself as the link text.
        for (uint32_t quest; (quest = s.nextQuest(&cursor)) != ~0u;) {
            const wchar_t *group = nullptr, *title = nullptr;
            if (!s.questInfo(quest, &group, &title))
                continue;
            // The title is an encoded string from the server.
            const auto* encoded = reinterpret_cast<const uint16_t*>(title);
            if (!title || !title[0] || !TextIsValid(encoded)) {
                LogPrintfA(2, "GmHelpGuideProc(): quest %u has no title to show", quest);
                continue;
            }
            FrSend(Add(encoded), kUiWebLinkSetQuest, quest);
        }
        // The current map is linked only when at least one objective exists and both values are in
        // range; mapId gives kConstMissionCount and missionMap gives 2 when there is none.
        cursor = 0;
        if (s.nextObjective(&cursor) == ~0u)
            return;
        const uint32_t map = s.mapId(), flag = s.missionMap();
        if (map < ConstMissionTable().Count() && flag <= 1)
            AddMap(map, flag);
    }
    void FillGuilds() {
        const GmHelpGuideServices& s = Services();
        std::vector<std::wstring> listed;
        // Skips null names, empty names and names already added, so a guild that is both allied
        // and inviting appears once; listed is searched linearly.
        auto Once = [&](const wchar_t* name) {
            if (!name || !name[0])
                return;
            for (const std::wstring& n : listed)
                if (n == name)
                    return;
            listed.emplace_back(name);
            FrSend(Add(TextEncodeStringArgs(kTextLiteral, 7, name, 0)), kUiWebLinkSetGuild, name);
        };
        const void* entry = nullptr;
        uint32_t index = 0;
        while (s.nextAllianceGuild(&entry, &index))
            if (index != 0)
                Once(s.guildName(index));
        uint32_t cursor = 0;
        while (const wchar_t* name = s.nextInvitationGuild(&cursor))
            Once(name);
    }
    void FillRecentMaps() {
        uint32_t cursor = 0;
        GmHelpRecentMap map;
        while (GmHelpGuideNextMap(&cursor, &map))
            AddMap(map.map, map.flag);
    }
    void FillRecentSkills() {
        const GmHelpGuideServices& s = Services();
        const uint32_t agent = s.controlledAgent();
        uint32_t cursor = 0, skill = 0, shown = 0;
        // Example: if 2 of the first 12 remembered skills are on the bar, the loop stops after the
        // 12th with 10 shown. With no controlled agent, no skill counts as on the bar.
        while (shown < kRecentSkillsShown && GmHelpGuideNextSkill(&cursor, &skill)) {
            bool onBar = false;
            for (uint32_t slot = kBarSlots; agent && !onBar && slot-- > 0;)
                onBar = s.barSkill(agent, slot) == skill;
            if (onBar)
                continue;
            AddSkill(skill);
            ++shown;
        }
    }
    void FillOwn() {
        const GmHelpGuideServices& s = Services();
        const uint32_t agent = s.controlledAgent();
        if (!agent)
            return;
        // Professions come from the server, and a character without a
        // record has the one past the table: only the table's rows are named.
        const uint32_t rows = ConstCharProfessionTable().Count();
        // Profession 0 is skipped without a log, one at or past the row count is logged, and the
        // rest are linked, primary before secondary.
        for (uint32_t profession : {s.primaryProfession(agent), s.secondaryProfession(agent)}) {
            if (profession >= rows)
                LogPrintfA(2, "GmHelpGuideProc(): profession %u has no row; not linked", profession);
            else if (profession)
                AddProfession(profession);
        }
        // Then one link for each non-empty slot, in slot order 0 to 7.
        for (uint32_t slot = 0; slot < kBarSlots; ++slot)
            if (uint32_t skill = s.barSkill(agent, slot))
                AddSkill(skill);
    }
    void FillTopics() {
        for (const auto& topic : kTopics)
            FrSend(Add(TextEncodeString(topic.text)), kUiWebLinkSetAddress, topic.address);
    }

    void Fill() {
        // Every refill starts from an empty list, so entries never pile up across events.
        Clear();
        switch (kind) {
        case 0: FillQuests(); break;
        case 1: FillGuilds(); break;
        case 2: FillRecentMaps(); break;
        case 3: FillRecentSkills(); break;
        case 4: FillOwn(); break;
        // Kind 5 lists the topics; the assert in OnCreate keeps kind below 6.
        default: FillTopics(); break;
        }
    }
};

}  // namespace

// Scans the ranges in order and returns the first match's column: flag 1 picks explorable, flag 0
// outpost. Example: type 7 falls in 5..9, so flag 0 gives 70149. Type 2 with flag 0, and types 14,
// 17 or above 20, give 0, which AddMap logs as missing.
uint32_t GmHelpGuideMapTypeText(uint32_t type, uint32_t flag) {
    ASSERT(flag <= 1);
    static const struct {
        uint32_t first, last, explorable, outpost;
    } kTypes[] = {
        {0, 0, 70143, 70144},  {1, 1, 70150, 70151},   {12, 12, 70150, 70151}, {2, 2, 70145, 0},
        {3, 3, 70146, 0},      {4, 4, 0, 70147},       {5, 9, 70148, 70149},   {10, 10, 0, 70152},
        {11, 11, 70153, 70154}, {13, 13, 0, 70155},    {15, 15, 0, 70142},     {16, 16, 70140, 70141},
        {18, 18, 71286, 0},    {19, 19, 0, 77604},     {20, 20, kTextCaption, 0},
    };
    for (const auto& t : kTypes)
        if (type >= t.first && type <= t.last)
            return flag ? t.explorable : t.outpost;
    return 0;
}

uintptr_t GmHelpGuideGroupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Writes 1 through lparam when any entry is active, else 0.
    case kGmHelpGroupHasEntries.code:
        ASSERT(l);
        *FrLParam(kGmHelpGroupHasEntries, l) = UiCtlInstanceGetObject<CHelpEntryGroupFrame>(m)->active ? 1 : 0;
        return 0;
    default:
        // Codes from 0x10000000 up are treated as broadcast events and go to OnEvent, with wparam
        // as the event data.
        if (m->code >= 0x10000000u) {
            UiCtlInstanceGetObject<CHelpEntryGroupFrame>(m)->OnEvent(m->code, w);
            return 0;
        }
        // Any other control code returns 0 unhandled; the rest go to UiCtlInstance for this class.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CHelpEntryGroupFrame>(m, w, l);
    }
}
