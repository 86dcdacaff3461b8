/*
 * Tests the template summary view, the folder list and the manager window against template files
 * written into the test's own folder. TemplatesWindows extends TemplatesTest: its SetUp empties
 * the caught chat lines, code records and shown skills, registers broadcast listeners for chat
 * lines and template codes, and makes the parent frame that every tested window is created under.
 * Its helpers create summaries and lists, read text sources, walk a list's items and send
 * selection messages. TemplatesManagerPage adds Open, which builds a manager and takes its first
 * page and that page's list. Each test writes files, lets the store or a window list them, drives
 * frames with messages and clicks, then compares texts, names and files on disk.
 */
#include "UiCtlTip.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "TemplatesTestSupport.h"
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "CommCli.h"
#include "FrLocal.h"
#include "UiArt.h"
#include <algorithm>
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "GmCtlSkImage.h"

// The summary view, the folder list and the manager over a template folder
// of the test's own.

namespace {

// Chat lines heard through HearChat, as words; s_chatChannels holds each line's channel at the
// same index.
std::vector<Words> s_chat;
std::vector<uint32_t> s_chatChannels;
// The broadcast's first argument carries a pointer to the chat line. The text is kept as words and
// the channel alongside it, so index i of both vectors describes one line.
void HearChat(uint32_t, uintptr_t w, uintptr_t) {
    const auto* line = reinterpret_cast<const CommCliChatLine*>(w);
    s_chat.push_back(WordsOf(line->text));
    s_chatChannels.push_back(line->channel);
}

// One code record copied out of a broadcast; the strings are copied into wstrings so they can be
// read after the broadcast returns.
struct CodeHeard {
    uint32_t agent, kind;
    std::wstring code, name;
};
std::vector<CodeHeard> s_codes;
// A null name is stored as an empty string, so a test can compare it with a header that displays
// nothing.
void HearCode(uint32_t, uintptr_t w, uintptr_t) {
    const auto* r = reinterpret_cast<const TemplatesCodeRecord*>(w);
    s_codes.push_back({r->agent, r->kind, r->code, r->name ? r->name : L""});
}

// Skills shown by the skill images, caught on their way in.
std::vector<std::pair<int32_t, uint32_t>> s_shown;
// Added as a handler on each skill image: it records the image's child id and the skill of every
// set-skill message, then hands the message to FrDefProc so the image still takes the skill.
uintptr_t CatchSkill(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmSkImageSetSkill.code)
        s_shown.push_back({FrGetChildId(m->frame), uint32_t(w)});
    return FrDefProc(m, w, l);
}

class TemplatesWindows : public TemplatesTest {
protected:
    // The base set-up runs first. The static catch lists are emptied before the listeners are
    // registered, so nothing left over from an earlier test is compared.
    void SetUp() override {
        TemplatesTest::SetUp();
        s_chat.clear();
        s_chatChannels.clear();
        s_codes.clear();
        s_shown.clear();
        FrRegisterBroadcast(HearChat, kCommCliEventChatLine.code);
        FrRegisterBroadcast(HearCode, kTemplatesEvtCode.code);
        parent = MakeParent();
    }
    // The listeners are removed before the base tear-down, the reverse of SetUp's order.
    void TearDown() override {
        FrUnregisterBroadcast(HearChat, kCommCliEventChatLine.code);
        FrUnregisterBroadcast(HearCode, kTemplatesEvtCode.code);
        TemplatesTest::TearDown();
    }
    // Made in SetUp; every summary, list and manager in these tests is created under it.
    HFrame parent = 0;

    // Child id 9 with a fixed 400 by 300 rect; the style carries flags such as
    // kTemplatesSummaryButton.
    HFrame Summary(uint32_t style = 0) {
        HFrame s = FrCreate(parent, style, 9, TemplatesSummaryProc, 0, nullptr);
        FrSetRect(s, {0, 0}, {400, 300});
        return s;
    }
    // The tests below read 0 after a readable skill entry or record is shown, and 2 after an
    // unreadable, dropped or zero entry.
    static uint32_t ViewOf(HFrame summary) {
        return uint32_t(FrSend(summary, kTemplatesSummaryGetView));
    }
    // The control's source is copied into Words and the Array is freed, so the caller owns
    // nothing.
    static Words Source(HFrame text) {
        Array<wchar_t> source;
        FrSend(text, kCtlTextGetSource, {}, &source);
        Words w(source.begin(), source.end());
        source.Free();
        return w;
    }
    // A single 0 word is appended when the source is empty or does not end in 0, so the result
    // ends in 0 either way.
    static Words MlSource(HFrame text) {
        Array<wchar_t> source;
        CtlTextMlGetSource(text, &source);
        Words w(source.begin(), source.end());
        if (w.empty() || w.back())
            w.push_back(0);
        source.Free();
        return w;
    }
    // The form the header's source takes when it shows a plain name, as compared in the tests
    // below.
    static Words Literal(const wchar_t* text) { return WordsOf(TextEncodeStringArgs(8, 7, text, 0)); }
    // Every skill image of a shown skill view reports the skill it is given.
    static void CatchSkills(HFrame summary) {
        // The skill view exists only once a skill record has been shown. Its images are children 0
        // to 7; s_shown is emptied after hooking them so only later sets are caught.
        HFrame view = FrGetChild(summary, kTemplatesSummaryChildSkill);
        ASSERT_TRUE(view);
        for (int32_t slot = 0; slot < 8; ++slot)
            FrAddHandler(FrGetChild(view, slot), CatchSkill, 0);
        s_shown.clear();
    }

    // Child id 5, the id the heard notifications carry. When an agent is given, it is sent before
    // the kind.
    HFrame List(uint32_t kind, uint32_t agent = 0) {
        HFrame list = FrCreate(parent, 0, 5, TemplatesListProc, 0, nullptr);
        FrSetRect(list, {0, 0}, {400, 300});
        if (agent)
            FrSend(list, kTemplatesListSetAgent, agent);
        FrSend(list, kTemplatesListSetKind, kind);
        return list;
    }
    // The items' full names in the list's order.
    static std::vector<std::wstring> Names(HFrame list) {
        // Starts at the first item and finds each next one by the current item's child id; the
        // walk ends when no item follows.
        std::vector<std::wstring> names;
        HFrame items = TemplatesListGetItems(list);
        HFrame item = 0;
        CtlFrameListFindItem(items, kCtlFrameListFirst, 0, &item, nullptr);
        while (item) {
            Array<wchar_t> name;
            FrSend(item, kTemplatesItemFullName, &name);
            names.push_back(name.Data());
            name.Free();
            HFrame next = 0;
            CtlFrameListFindItem(items, kCtlFrameListAfter, FrGetChildId(item), &next, nullptr);
            item = next;
        }
        return names;
    }
    // The buffer is zeroed, so a list that writes nothing yields an empty string.
    static std::wstring Folder(HFrame list) {
        wchar_t folder[260] = {};
        FrSend(list, kTemplatesListGetFolder, folder);
        return folder;
    }
    // isTemplate 1 marks a template entry and 0 a folder entry; {0, 0} is the parent folder.
    static TemplatesSelection Selected(HFrame list) {
        TemplatesSelection s{};
        FrSend(list, kTemplatesListGetSelection, &s);
        return s;
    }
    static void Select(HFrame list, uint32_t entry, uint32_t isTemplate) {
        const TemplatesSelection s = {entry, isTemplate};
        FrSend(list, kTemplatesListSelect, &s);
    }
    // Walks the skill folders below the empty path until one has the given name; returns 0 when
    // none matches.
    static uint32_t FolderEntry(const wchar_t* name) {
        uint32_t id = 0;
        while (AcctCliTemplateNextFolder(kTemplateKindSkill, L"", &id))
            if (!wcscmp(AcctCliTemplateGetFolderName(id), name))
                return id;
        return 0;
    }
};

}  // namespace

// ---- summary ----

TEST_F(TemplatesWindows, SummaryOfAnEntryThatCannotBeRead) {
    // Gone is listed and then its file is removed, so the store keeps an entry whose read fails;
    // Junk exists but does not hold a code.
    WriteSkill(L"Gone.txt", Skill(1, 0));
    MakeFile(L"Templates\\Skills\\Junk.txt", "not a code");
    // Listing the kind makes the store know both entries before EntryOf looks them up.
    AcctCliTemplateListType(kTemplateKindSkill);
    const uint32_t gone = EntryOf(kTemplateKindSkill, L"Gone");
    ASSERT_TRUE(gone);
    ASSERT_TRUE(DeleteFileW((dir + L"Templates\\Skills\\Gone.txt").c_str()));
    static const struct {
        const wchar_t* name;
        uint32_t error;
    } kCases[] = {{L"Gone", 47351}, {L"Junk", 47349}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str());
        // A fresh summary per case, destroyed at the end, so the two cases share no state.
        HFrame summary = Summary();
        FrSend(summary, kTemplatesSummarySetEntry, EntryOf(kTemplateKindSkill, c.name));
        EXPECT_EQ(2u, ViewOf(summary));
        EXPECT_EQ(Literal(c.name), Source(FrGetChild(summary, kTemplatesSummaryChildHeader)));
        EXPECT_EQ(WordsOf(TextEncodeString(c.error)), MlSource(FrGetChild(summary, kTemplatesSummaryChildError)));
        FrDestroy(summary);
    }
}

TEST_F(TemplatesWindows, SummaryForgetsTheEntryOnceARecordIsShown) {
    WriteSkill(L"Kept.txt", Skill(1, 0));
    AcctCliTemplateListType(kTemplateKindSkill);
    const uint32_t entry = EntryOf(kTemplateKindSkill, L"Kept");
    HFrame summary = Summary();
    FrSend(summary, kTemplatesSummarySetEntry, entry);
    ASSERT_EQ(0u, ViewOf(summary));
    // The professions line of the skill view: profession 1 from the saved record.
    HFrame line = FrGetChild(FrGetChild(summary, kTemplatesSummaryChildSkill), kTemplatesSkillChildProfessions);
    EXPECT_EQ(WordsOf(TextEncodeString(ConstCharProfessionNameId(1))), MlSource(line));
    // While the entry is shown, a change of it shows.
    const SkillTemplate second = Skill(2, 0);
    // Saving over the shown entry changes the line without anything being sent to the summary.
    ASSERT_EQ(1u, AcctCliTemplateSaveSkill(0, L"Kept", &second, nullptr));
    EXPECT_EQ(WordsOf(TextEncodeString(ConstCharProfessionNameId(2))), MlSource(line));
    // Once a record is set directly, the entry is no longer followed: the later save of profession
    // 4 leaves profession 3 shown.
    const SkillTemplate shown = Skill(3, 0);
    FrSend(summary, kTemplatesSummarySetSkill, &shown);
    const SkillTemplate third = Skill(4, 0);
    ASSERT_EQ(1u, AcctCliTemplateSaveSkill(0, L"Kept", &third, nullptr));
    // The line is looked up again after the record was set.
    line = FrGetChild(FrGetChild(summary, kTemplatesSummaryChildSkill), kTemplatesSkillChildProfessions);
    EXPECT_EQ(WordsOf(TextEncodeString(ConstCharProfessionNameId(3))), MlSource(line));
}

// A shown entry that the store drops is forgotten: nothing reads its
// handle afterwards.
TEST_F(TemplatesWindows, SummaryLetsADeletedEntryGo) {
    WriteSkill(L"Brief.txt", Skill(1, 0));
    AcctCliTemplateListType(kTemplateKindSkill);
    const uint32_t entry = EntryOf(kTemplateKindSkill, L"Brief");
    HFrame summary = Summary();
    FrSend(summary, kTemplatesSummarySetEntry, entry);
    ASSERT_EQ(0u, ViewOf(summary));
    // Deleting the shown entry empties the summary at once.
    ASSERT_EQ(1u, AcctCliTemplateDelete(entry, nullptr));
    EXPECT_EQ(2u, ViewOf(summary));
    // A later agent change still shows nothing and no header, so the dropped entry is not read
    // again.
    FrSend(summary, kTemplatesSummarySetAgent, kOwn);
    EXPECT_EQ(2u, ViewOf(summary));
    EXPECT_FALSE(FrGetChild(summary, kTemplatesSummaryChildHeader));
}

TEST_F(TemplatesWindows, SkillViewLines) {
    HFrame summary = Summary();
    // No professions: the attributes line is hidden and the professions line shows text 3.
    const SkillTemplate none = Skill(0, 0, {}, {}, {5});
    FrSend(summary, kTemplatesSummarySetSkill, &none);
    HFrame view = FrGetChild(summary, kTemplatesSummaryChildSkill);
    EXPECT_FALSE(FrIsShown(FrGetChild(view, kTemplatesSkillChildAttributes)));
    EXPECT_EQ(WordsOf(TextEncodeString(3)), MlSource(FrGetChild(view, kTemplatesSkillChildProfessions)));

    // Lowest rank first; equal ranks as they stand.
    const SkillTemplate ranked = Skill(1, 2, {0, 5, 1}, {9, 3, 9}, {kSecondarySkill});
    // Attributes 0, 5 and 1 at ranks 9, 3 and 9 give the expected text: attribute 5 at rank 3,
    // then attribute 1 and attribute 0 at rank 9, each entry joined to the next with word 9.
    // kSecondarySkill belongs to profession 2.
    FrSend(summary, kTemplatesSummarySetSkill, &ranked);
    HFrame attributes = FrGetChild(view, kTemplatesSkillChildAttributes);
    EXPECT_TRUE(FrIsShown(attributes));
    // One attribute line: text 47348 with the rank and the attribute's name as arguments.
    auto entry = [](uint32_t rank, uint32_t a) {
        return TextEncodeStringArgs(47348, 1, rank, 10, TextEncodeString(ConstAttribNameId(a)), 0);
    };
    const uint16_t* want =
        TextEncodeConcat(TextEncodeAppend(TextEncodeConcat(TextEncodeAppend(entry(3, 5), 9), entry(9, 1)), 9),
                         entry(9, 0));
    EXPECT_EQ(WordsOf(want), MlSource(attributes));
    // Text 767 with the primary's and the secondary's names.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(767, 10, TextEncodeString(ConstCharProfessionNameId(1)), 11,
                                           TextEncodeString(ConstCharProfessionNameId(2)), 0)),
              MlSource(FrGetChild(view, kTemplatesSkillChildProfessions)));
}

// PvP maps show a skill's PvP form, sealed-deck maps 411 as 3068.
TEST_F(TemplatesWindows, SkillViewShowsTheMapsForms) {
    // Eight map rows; only row 5 has type 4.
    std::vector<ConstMission::CMap> maps(8);
    maps[5].type = 4;
    ConstTableSwap<ConstMission::CMap> missions(ConstMissionTable(), maps);
    HFrame summary = Summary();
    // A record is shown first so the skill view and its images exist for CatchSkills to hook.
    const SkillTemplate first = Skill(1, 0, {}, {}, {1});
    FrSend(summary, kTemplatesSummarySetSkill, &first);
    CatchSkills(summary);
    static const struct {
        uint32_t map;
        uint32_t shown[3];
    } kCases[] = {
        {0, {kPvpBase, kVariant, 411}},
        {5, {kPvpForm, kVariant, 411}},
        {796, {kPvpBase, kVariant, 3068}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        // The map is set before each record, since the forms are picked when the record is shown.
        // Slot 3 holds the map's own number as a skill and must come through unchanged; kVariant
        // stays as it is in every case.
        MsCliFind()->mapId = c.map;
        s_shown.clear();
        const SkillTemplate t = Skill(1, 0, {}, {}, {kPvpBase, kVariant, 411, c.map});
        FrSend(summary, kTemplatesSummarySetSkill, &t);
        std::vector<std::pair<int32_t, uint32_t>> want;
        // The images receive their skills from slot 7 down to 0; slots past 3 hold 0.
        for (int32_t slot = 7; slot >= 0; --slot)
            want.push_back({slot, slot == 3 ? c.map : slot < 3 ? c.shown[slot] : 0});
        EXPECT_EQ(want, s_shown);
    }
}

TEST_F(TemplatesWindows, SummaryButtonOpensTheCode) {
    // The button flag is set, yet the button exists only once a record is shown.
    HFrame summary = Summary(kTemplatesSummaryButton);
    EXPECT_FALSE(FrGetChild(summary, kTemplatesSummaryChildButton));
    const EquipTemplate t = Equip({{2, 13, {5}, 3}});
    FrSend(summary, kTemplatesSummarySetCaption, L"Mine");
    FrSend(summary, kTemplatesSummarySetEquip, &t);
    EXPECT_EQ(Literal(L"Mine"), Source(FrGetChild(summary, kTemplatesSummaryChildHeader)));
    // The header's displayed text is taken before the click; the heard record's name must equal
    // it, or be empty when nothing is displayed.
    Array<wchar_t> shown;
    CtlTextGetDisplayText(FrGetChild(summary, kTemplatesSummaryChildHeader), &shown);
    Click(FrGetChild(summary, kTemplatesSummaryChildButton));
    ASSERT_EQ(1u, s_codes.size());
    Array<wchar_t> code;
    AcctCliEquipmentToCode(&t, &code);
    // No agent was set, so the record carries agent 0; kind 1 for the equipment template, and the
    // code equals AcctCliEquipmentToCode of the same template.
    EXPECT_EQ(0u, s_codes[0].agent);
    EXPECT_EQ(1u, s_codes[0].kind);
    EXPECT_EQ(std::wstring(code.Data()), s_codes[0].code);
    EXPECT_EQ(std::wstring(shown.Count() ? shown.Data() : L""), s_codes[0].name);
    shown.Free();
    // An entry of 0 empties the summary, the button goes with the view.
    FrSend(summary, kTemplatesSummarySetEntry, 0u);
    EXPECT_EQ(2u, ViewOf(summary));
    EXPECT_FALSE(FrGetChild(summary, kTemplatesSummaryChildButton));
}

// ---- list ----

// The list's scroll view carries the frame border.
TEST_F(TemplatesWindows, TheListsViewIsBordered) {
    HFrame list = List(kTemplateKindSkill);
    // The border is checked as a handler on the list's view child.
    EXPECT_TRUE(FrHasHandler(FrGetChild(list, kTemplatesListChildView), UiFrameBorderProc));
}

TEST_F(TemplatesWindows, ListsFoldersFirstInNaturalOrderWithTheParentOneLevelDown) {
    // A file below Sub makes a folder entry at the root.
    for (const wchar_t* name : {L"Item 10.txt", L"Item 9a.txt", L"A.txt", L"Item 9.txt", L"Sub\\Inner.txt"})
        WriteSkill(name, Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    // The folder comes first with a leading backslash. Numbers compare by value, so Item 9
    // precedes Item 10, and Item 9a follows Item 10.
    EXPECT_EQ((std::vector<std::wstring>{L"\\Sub", L"A", L"Item 9", L"Item 10", L"Item 9a"}), Names(list));
    EXPECT_EQ(L"\\", Folder(list));
    EXPECT_EQ(0u, FrSend(list, kTemplatesListOpen));  // nothing selected
    // At the root there is no parent entry, and the selection afterwards reads entry 0 with
    // isTemplate 1.
    Select(list, 0, 0);  // no parent at the root
    EXPECT_EQ(1u, Selected(list).isTemplate);
    EXPECT_EQ(0u, Selected(list).entry);

    Select(list, FolderEntry(L"Sub"), 0);
    // Opening a folder returns 0 and moves the list into it; the inner list begins with the parent
    // entry.
    EXPECT_EQ(0u, FrSend(list, kTemplatesListOpen));
    EXPECT_EQ(L"\\Sub\\", Folder(list));
    EXPECT_EQ((std::vector<std::wstring>{L"..", L"Inner"}), Names(list));
    Select(list, EntryOf(kTemplateKindSkill, L"Sub\\Inner"), 1);
    // Opening a template returns 1; selecting {0, 0} then opening goes back up to the root.
    EXPECT_EQ(1u, FrSend(list, kTemplatesListOpen));
    Select(list, 0, 0);
    EXPECT_EQ(0u, FrSend(list, kTemplatesListOpen));
    EXPECT_EQ(L"\\", Folder(list));
}

TEST_F(TemplatesWindows, ListTakesNewTemplatesUntilTheNextRefill) {
    WriteSkill(L"Here.txt", Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    const SkillTemplate t = Skill(1, 0);
    // Both are saved after the list was filled: the skill template in another folder joins in
    // place under its bare name, the equipment template does not appear at all.
    ASSERT_EQ(1u, AcctCliTemplateSaveSkill(0, L"\\Sub\\Elsewhere", &t, nullptr));
    const EquipTemplate gear{};
    ASSERT_EQ(1u, AcctCliTemplateSaveEquipment(0, L"\\Gear", &gear, nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"Elsewhere", L"Here"}), Names(list));
    // After a rescan Elsewhere shows only through its folder \Sub.
    FrSend(list, kTemplatesListRescan);
    EXPECT_EQ((std::vector<std::wstring>{L"\\Sub", L"Here"}), Names(list));
    // A removed template leaves the list.
    ASSERT_EQ(1u, AcctCliTemplateDelete(EntryOf(kTemplateKindSkill, L"Here"), nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"\\Sub"}), Names(list));
}

TEST_F(TemplatesWindows, ListMarksWhatTheAgentCannotTake) {
    // The own agent takes profession 1, so A's profession 2 does not fit.
    ChCliProfSet(kOwn, 1, 0, 0);
    WriteSkill(L"A.txt", Skill(2, 0));
    WriteSkill(L"B.txt", Skill(1, 0));
    WriteSkill(L"C.txt", Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), Names(list));
    FrSend(list, kTemplatesListSetAgent, kOwn);
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"C", L"A"}), Names(list));
    // A template's item is found at child id 2 × entry + 1; its value 1 marks it as not fitting,
    // and it is moved to the end.
    HFrame a = CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * EntryOf(kTemplateKindSkill, L"A") + 1));
    EXPECT_EQ(1u, FrSend(a, kTemplatesItemValue));
    // The profession changes: all fit again.
    ChCliProfSet(kOwn, 2, 0, 0);
    // The broadcast of the profession bits makes the list check again; with profession 2 all three
    // fit and the plain order returns.
    const ChCliProfessionBitsEvent bits = {kOwn, 0};
    FrBroadcast(kChCliEventProfessionBits, &bits);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), Names(list));
}

// A selected item's highlight goes round the whole row, grown by the art's
// margin: the row's content is drawn from the client's corner, so the
// highlight is placed back by the insets (1 left, 0 below).
TEST_F(TemplatesWindows, SelectedItemHighlightsTheWholeRow) {
    WriteSkill(L"One.txt", Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    Select(list, EntryOf(kTemplateKindSkill, L"One"), 1);
    HFrame item = CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * EntryOf(kTemplateKindSkill, L"One") + 1));
    ASSERT_TRUE(item);
    // Layout and a content update give the item its frame and its drawn layers before they are
    // measured.
    FrLayoutAll();
    FrContentUpdate(0.02f);
    const FrRect& frame = FrGetRecord(item)->rect.frame;
    const float g = kUiArtHighlightGrow;
    const Array<HHandle>& layer = FrGetRecord(item)->content.layers[5];
    // The highlight is taken as the mesh in layer 5 with 16 corners.
    const HHandle* highlight =
        std::find_if(layer.begin(), layer.end(), [](HHandle m) { return CtlTest::Corners(m).size() == 16; });
    ASSERT_NE(layer.end(), highlight);
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(*highlight), false);
    // Expected bounds: left −1 − g, top −g, right width − 1 + g, bottom height + g, the last two
    // within 1.
    EXPECT_FLOAT_EQ(-1 - g, r.x0);
    EXPECT_FLOAT_EQ(0 - g, r.y0);
    EXPECT_NEAR(frame.x1 - frame.x0 - 1 + g, r.x1, 1);
    EXPECT_NEAR(frame.y1 - frame.y0 + g, r.y1, 1);
}

TEST_F(TemplatesWindows, RescanSelectsTheSameTemplateAgain) {
    for (const wchar_t* name : {L"One.txt", L"Two.txt", L"Three.txt"})
        WriteSkill(name, Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    Select(list, EntryOf(kTemplateKindSkill, L"Two"), 1);
    FrSend(list, kTemplatesListRescan);
    // The rescan selects the template again; it is checked by display name, since the selection is
    // read afresh.
    const TemplatesSelection s = Selected(list);
    ASSERT_EQ(1u, s.isTemplate);
    ASSERT_TRUE(s.entry);
    EXPECT_STREQ(L"Two", AcctCliTemplateGetDisplayName(s.entry));
}

// Two windows list the same kind; one rescans after a folder went from the
// disk while the other shows it selected.
TEST_F(TemplatesWindows, AnotherListsRescanLeavesNoDeadFolder) {
    // The folders are made on the disk directly, with no template file inside.
    CreateDirectoryW((dir + L"Templates").c_str(), nullptr);
    CreateDirectoryW((dir + L"Templates\\Skills").c_str(), nullptr);
    for (const wchar_t* folder : {L"A", L"B"})
        CreateDirectoryW((dir + L"Templates\\Skills\\" + folder).c_str(), nullptr);
    HFrame first = List(kTemplateKindSkill);
    // Child id 6 and no rect; it lists the same kind and selects folder A before A is removed from
    // the disk.
    HFrame second = FrCreate(parent, 0, 6, TemplatesListProc, 0, nullptr);
    FrSend(second, kTemplatesListSetKind, kTemplateKindSkill);
    Select(second, FolderEntry(L"A"), 0);
    ASSERT_TRUE(RemoveDirectoryW((dir + L"Templates\\Skills\\A").c_str()));
    // A rescan by the first list alone leaves both lists showing only \B and clears the second
    // list's selection.
    FrSend(first, kTemplatesListRescan);
    EXPECT_EQ((std::vector<std::wstring>{L"\\B"}), Names(first));
    EXPECT_EQ((std::vector<std::wstring>{L"\\B"}), Names(second));
    EXPECT_EQ(0u, Selected(second).entry);
}

TEST_F(TemplatesWindows, ListTellsItsWindowAboutSelectionsAndOpens) {
    WriteSkill(L"T.txt", Skill(1, 0));
    HFrame list = List(kTemplateKindSkill);
    const uint32_t t = EntryOf(kTemplateKindSkill, L"T");
    // recordWords is 2 only around the select.
    recordWords = 2;
    Select(list, t, 1);
    recordWords = 0;
    HFrame item = CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * t + 1));
    FrNotify(item, kTemplatesItemNotifyDoubleClicked, 1u);  // its double click
    FrSend(TemplatesListGetItems(list), kCtlFrameListClearSelection);
    // Heard from child 5: Selected with {t, 1}, Open with the item's id 2t + 1 from the double
    // click, Changed with {t} from clearing the selection.
    EXPECT_EQ((std::vector<Heard>{{5, kTemplatesListNotifySelected.code, {t, 1}},
                                  {5, kTemplatesListNotifyOpen.code, {2 * t + 1}},
                                  {5, kTemplatesListNotifyChanged.code, {t}}}),
              TakeHeard());
}

// ---- manager ----

TEST_F(TemplatesWindows, ManagerOpensOnTheSkillPageForEitherKind) {
    for (uint32_t kind : {2u, 1u}) {
        // The kind is passed by pointer as the create parameter: kind 2 opens on page 0, kind 1 on
        // page 1.
        HFrame manager = FrCreate(parent, 0x20, 7, TemplatesManageProc, uintptr_t(&kind), nullptr);
        int32_t current = -1;
        FrSend(FrGetChild(manager, kTemplatesManageChildPages), kCtlPageGetCurrent, {}, &current);
        EXPECT_EQ(kind == 2 ? 0 : 1, current);
        // The page's close button closes the window.
        HFrame page = 0;
        FrSend(FrGetChild(manager, kTemplatesManageChildPages), kCtlPageGetFrame, current, &page);
        ASSERT_TRUE(page);
        // Clicking the page's close button destroys the whole manager, which FrIsValid then
        // reports.
        Click(FrGetChild(page, kTemplatesPageChildClose));
        EXPECT_FALSE(FrIsValid(manager));
    }
}

class TemplatesManagerPage : public TemplatesWindows {
protected:
    HFrame page = 0;
    HFrame list = 0;
    void Open() {
        // A create parameter of 0; the first page and its list are kept for the tests.
        HFrame manager = FrCreate(parent, 0x20, 7, TemplatesManageProc, 0, nullptr);
        FrSend(FrGetChild(manager, kTemplatesManageChildPages), kCtlPageGetFrame, 0, &page);
        ASSERT_TRUE(page);
        list = FrGetChild(page, kTemplatesPageChildList);
    }
};

TEST_F(TemplatesManagerPage, DeletingAVanishedFileReportsItAndKeepsTheEntry) {
    WriteSkill(L"Old.txt", Skill(1, 0));
    Open();
    const uint32_t entry = EntryOf(kTemplateKindSkill, L"Old");
    Select(list, entry, 1);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(page, kTemplatesPageChildDelete)));
    // The file goes after the entry is selected, so the entry is still listed when Delete is
    // clicked.
    ASSERT_TRUE(DeleteFileW((dir + L"Templates\\Skills\\Old.txt").c_str()));
    Click(FrGetChild(page, kTemplatesPageChildDelete));
    ASSERT_EQ(1u, s_chat.size());
    // The failure is told on chat channel 10 as text 54100 with the kind's text and the name; the
    // entry and the selection stay.
    EXPECT_EQ(10u, s_chatChannels[0]);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(54100, 10, TemplatesGetKindText(0, 0), 8, L"Old", 0)), s_chat[0]);
    EXPECT_EQ(entry, EntryOf(kTemplateKindSkill, L"Old"));
    EXPECT_EQ(entry, Selected(list).entry);

    // With the file back, the same click deletes it: text 54102, no file, and an empty list.
    WriteSkill(L"Old.txt", Skill(1, 0));
    Click(FrGetChild(page, kTemplatesPageChildDelete));
    ASSERT_EQ(2u, s_chat.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(54102, 10, TemplatesGetKindText(0, 0), 8, L"Old", 0)), s_chat[1]);
    EXPECT_FALSE(Exists(L"Templates\\Skills\\Old.txt"));
    EXPECT_EQ((std::vector<std::wstring>{}), Names(list));
}

TEST_F(TemplatesManagerPage, RenameKeepsTheTemplateWhenTheNameIsTaken) {
    WriteSkill(L"Sub\\First.txt", Skill(1, 0));
    WriteSkill(L"Sub\\Second.txt", Skill(2, 0));
    Open();
    Select(list, FolderEntry(L"Sub"), 0);
    // The Open button moves the list into Sub, as the folder check shows.
    Click(FrGetChild(page, kTemplatesPageChildOpen));
    EXPECT_EQ(L"\\Sub\\", Folder(list));
    const uint32_t first = EntryOf(kTemplateKindSkill, L"Sub\\First");
    Select(list, first, 1);
    static const struct {
        const wchar_t* typed;
        uint32_t text;
        const wchar_t* file;  // where the first template is afterwards
    } kCases[] = {
        {L"Second", 63270, L"Templates\\Skills\\Sub\\First.txt"},
        {L"Third", 63269, L"Templates\\Skills\\Sub\\Third.txt"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.typed).c_str());
        s_chat.clear();
        Click(FrGetChild(page, kTemplatesPageChildRename));
        HFrame dialog = FrGetChild(page, kTemplatesPageChildDialog);
        ASSERT_TRUE(dialog);
        HFrame ok = FrGetChild(dialog, kTemplatesRenameChildOk);
        // OK stays disabled until the edit reports a change.
        EXPECT_FALSE(FrIsEnabled(ok));
        HFrame edit = FrGetChild(dialog, kTemplatesRenameChildEdit);
        CtlEditSetText(edit, c.typed);
        // Setting the text alone sends no change, so the notification is sent as typing would.
        FrNotify(edit, kCtlEditNotifyChanged);  // as typing tells it
        EXPECT_TRUE(FrIsEnabled(ok));
        Click(ok);
        EXPECT_FALSE(FrGetChild(page, kTemplatesPageChildDialog));
        ASSERT_EQ(1u, s_chat.size());
        const uint16_t* kindText = TemplatesGetKindText(0, 0);
        const std::wstring full = std::wstring(L"\\Sub\\") + c.typed;
        // A taken name gives text 63270 and leaves First.txt; a free name gives text 63269 with
        // the new full path and moves the file.
        EXPECT_EQ(c.text == 63269
                      ? WordsOf(TextEncodeStringArgs(63269, 10, kindText, 8, L"First", 9, full.c_str(), 0))
                      : WordsOf(TextEncodeStringArgs(63270, 10, kindText, 8, L"First", 0)),
                  s_chat[0]);
        EXPECT_TRUE(Exists(c.file));
        EXPECT_TRUE(Exists(L"Templates\\Skills\\Sub\\Second.txt"));
        // The first template is selected again by its name before the next case.
        Select(list, EntryOf(kTemplateKindSkill, L"Sub\\First"), 1);
    }
    // After both cases First.txt is gone and the folder lists the parent, Second and Third.
    EXPECT_FALSE(Exists(L"Templates\\Skills\\Sub\\First.txt"));
    EXPECT_EQ((std::vector<std::wstring>{L"..", L"Second", L"Third"}), Names(list));
}
