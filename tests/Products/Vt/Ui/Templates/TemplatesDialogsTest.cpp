/*
 * Tests the template save, load and code dialogs and the storage drop menu. Each test creates the
 * window under a test parent and drives it through edit notifications, item notifications, clicks
 * and broadcasts. It then checks enabled states, tips, summary views, stored templates, sent
 * messages and chat lines. Four broadcast listeners write what they hear into file-scope vectors,
 * or answer window-open queries from a bitmask. The TemplatesMenu fixture adds helpers that open
 * the menu's drop list and read its entries as {action, enabled} pairs.
 */
#include "CtlEdit.h"
#include "TemplatesTestSupport.h"
#include "CommCli.h"
#include "CtlFrameList.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "FrTip.h"
#include "GmChat.h"
#include "PyCliLocal.h"
#include "UiDrop.h"
#include "FrRect.h"
#include "RtlMath.h"
#include <algorithm>

// The save, load and code dialogs and the storage menu over a template
// folder of the test's own.

namespace {

// Each chat line broadcast during a test, kept as words so it can be compared with the output of
// TextEncodeStringArgs.
std::vector<Words> s_chat;
void HearChat(uint32_t, uintptr_t w, uintptr_t) {
    // The broadcast's wparam points to the chat line; only its text is kept.
    s_chat.push_back(WordsOf(reinterpret_cast<const CommCliChatLine*>(w)->text));
}
std::vector<std::wstring> s_inserted;
// Copies the inserted text into an owned string instead of keeping the pointer it was given.
void HearInsert(uint32_t, uintptr_t w, uintptr_t) { s_inserted.push_back(reinterpret_cast<const wchar_t*>(w)); }
std::vector<TemplatesSaveRecord> s_saves;
// The whole save record is copied by value, so tests can read its kind, agent and skill after the
// broadcast ends.
void HearSave(uint32_t, uintptr_t w, uintptr_t) { s_saves.push_back(*reinterpret_cast<const TemplatesSaveRecord*>(w)); }
// The window types asked about, and those the test calls open.
std::vector<uint32_t> s_asked;
// Bit n set means a query about window type n is answered as open; zero answers every query as not
// open.
uint32_t s_openTypes = 0;
void AnswerOpen(uint32_t, uintptr_t w, uintptr_t) {
    auto* q = reinterpret_cast<TemplatesWindowQuery*>(w);
    s_asked.push_back(q->type);
    // Shift binds tighter than &, so this tests bit q->type. With 1u << 6 | 1u << 0 (65), type 6
    // gives 65 >> 6 = 1 (open) and type 3 gives 8 & 1 = 0. In that case the query's open field is
    // left as the sender set it.
    if (s_openTypes >> q->type & 1)
        q->open = 1;
}

// Dialog fixture: registers the listeners around the base fixture's lifetime and gives each dialog
// one parent frame.
class TemplatesDialogs : public TemplatesTest {
protected:
    void SetUp() override {
        TemplatesTest::SetUp();
        // The vectors and the bitmask are file statics that outlive each test, so they are reset
        // before the listeners can record anything new.
        s_chat.clear();
        s_inserted.clear();
        s_saves.clear();
        s_asked.clear();
        s_openTypes = 0;
        FrRegisterBroadcast(HearChat, kCommCliEventChatLine.code);
        FrRegisterBroadcast(HearInsert, kGmChatEvtInsertText.code);
        FrRegisterBroadcast(HearSave, kTemplatesEvtSave.code);
        FrRegisterBroadcast(AnswerOpen, kTemplatesEvtIsOpen.code);
        // The parent is made after the listeners are registered, so broadcasts raised while it is
        // built are already heard.
        parent = MakeParent();
    }
    void TearDown() override {
        // Listeners are removed before the base teardown, so nothing it broadcasts lands in these
        // vectors.
        FrUnregisterBroadcast(HearChat, kCommCliEventChatLine.code);
        FrUnregisterBroadcast(HearInsert, kGmChatEvtInsertText.code);
        FrUnregisterBroadcast(HearSave, kTemplatesEvtSave.code);
        FrUnregisterBroadcast(AnswerOpen, kTemplatesEvtIsOpen.code);
        TemplatesTest::TearDown();
    }
    HFrame parent = 0;

    // The data pointer is handed to the dialog's proc at creation. Tests pass the address of a
    // local record that stays in scope for the whole test.
    HFrame Open(FrProc proc, uintptr_t data) {
        HFrame dialog = FrCreate(parent, 0x20, 9, proc, data, nullptr);
        FrSetRect(dialog, {0, 0}, {500, 450});
        return dialog;
    }
    static uint32_t ViewOf(HFrame summary) {
        return uint32_t(FrSend(summary, kTemplatesSummaryGetView));
    }
    // Sets the text and then raises the changed notification, so the dialog handles it as typed
    // input.
    static void Type(HFrame edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrNotify(edit, kCtlEditNotifyChanged);
    }
    static std::wstring Text(HFrame edit) {
        // The buffer is zeroed, so an edit that writes nothing reads back as an empty string.
        wchar_t text[300] = {};
        CtlEditGetText(edit, text, 300);
        return text;
    }
    static TemplatesSelection Selected(HFrame list) {
        // Zero-initialised, so a list that fills in nothing reads as entry 0 with isTemplate 0.
        TemplatesSelection s{};
        FrSend(list, kTemplatesListGetSelection, &s);
        return s;
    }
    static void Select(HFrame list, uint32_t entry, uint32_t isTemplate) {
        const TemplatesSelection s = {entry, isTemplate};
        FrSend(list, kTemplatesListSelect, &s);
    }
    static std::wstring Folder(HFrame list) {
        wchar_t folder[260] = {};
        FrSend(list, kTemplatesListGetFolder, folder);
        return folder;
    }
    // Walks the frame list from its first item, each time asking for the item after the current
    // one's child id, until none is found. Each full name is copied out before its array is freed.
    static std::vector<std::wstring> Names(HFrame list) {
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
    SkillTemplate Stored(const wchar_t* name) {
        SkillTemplate t{};
        // Loading must return exactly 1. Otherwise the test fails here and a zeroed template is
        // returned.
        EXPECT_EQ(1u, AcctCliTemplateLoadSkill(EntryOf(kTemplateKindSkill, name), &t, nullptr));
        return t;
    }
};

}  // namespace

// ---- save ----

TEST_F(TemplatesDialogs, HeroEquipmentWaitsForTheItemSetsRecord) {
    // A hero's equipment can't be saved until that hero's inventory record arrives. Until then
    // Save is shown but disabled and the summary shows view 2.
    MakeHero(1);
    TemplatesSaveRecord r{};
    r.kind = kTemplateKindEquip;
    r.agent = kHero;
    HFrame dialog = Open(TemplatesSaveProc, uintptr_t(&r));
    HFrame save = FrGetChild(dialog, kTemplatesSaveChildSave);
    HFrame summary = FrGetChild(dialog, kTemplatesSaveChildSummary);
    Type(FrGetChild(dialog, kTemplatesSaveChildName), L"Gear");
    EXPECT_TRUE(FrIsShown(save));
    EXPECT_FALSE(FrIsEnabled(save));
    EXPECT_EQ(2u, ViewOf(summary));
    // Another item set's record changes nothing.
    OwnInventory();
    // A record for the player's own inventory must leave Save disabled.
    PvpRecord(kInv, {2, 13, 0, 0, 0, 0, 0});
    EXPECT_FALSE(FrIsEnabled(save));
    // Only the hero inventory's record enables Save and switches the summary to view 1.
    PvpRecord(kHeroInv, {2, 13, 0, 0, 0, 0, 0, 7, 14, 0, 0, 0, 0, 0});
    EXPECT_TRUE(FrIsEnabled(save));
    EXPECT_EQ(1u, ViewOf(summary));
    Click(save);
    // Saving closes the dialog, so its frame handle is no longer valid.
    EXPECT_FALSE(FrIsValid(dialog));
    EquipTemplate stored{};
    AcctCliTemplateListType(kTemplateKindEquip);
    ASSERT_EQ(1u, AcctCliTemplateLoadEquipment(EntryOf(kTemplateKindEquip, L"Gear"), &stored, nullptr));
    const EquipTemplate want = Equip({{2, 13, {}, 0}});
    // The stored template must match, byte for byte, one built from the single expected entry {2,
    // 13}.
    EXPECT_EQ(0, memcmp(&want, &stored, sizeof want));
    ASSERT_EQ(1u, s_chat.size());
    // Exactly one chat line confirms the save. It must equal the encoding of the same text id and
    // arguments, where the name carries the root folder's backslash.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(50529, 10, TemplatesGetKindText(0, 1), 8, L"\\Gear", 0)), s_chat[0]);
}

// A typed name that ends in a backslash selects a folder and clears the edit. "sub\\" matches Sub
// regardless of case and selects it as a folder entry (isTemplate 0).
TEST_F(TemplatesDialogs, TypedNamesPickFoldersAndTemplates) {
    WriteSkill(L"Sub\\Mine.txt", Skill(1, 0));
    WriteSkill(L"Top.txt", Skill(1, 0));
    TemplatesSaveRecord r{};
    r.kind = kTemplateKindSkill;
    r.skill = Skill(2, 0);
    HFrame dialog = Open(TemplatesSaveProc, uintptr_t(&r));
    HFrame name = FrGetChild(dialog, kTemplatesSaveChildName);
    HFrame list = FrGetChild(dialog, kTemplatesSaveChildList);
    Type(name, L"sub\\");
    EXPECT_EQ(L"", Text(name));
    EXPECT_EQ(0u, Selected(list).isTemplate);
    EXPECT_TRUE(Selected(list).entry);
    // Enter on a folder opens it.
    FrNotify(name, kCtlEditNotifyEnter);
    EXPECT_EQ(L"\\Sub\\", Folder(list));
    // Names match regardless of case: "MINE" selects the template Sub\Mine, and the edit is
    // rewritten to the stored spelling "Mine".
    Type(name, L"MINE");
    const TemplatesSelection s = Selected(list);
    EXPECT_EQ(EntryOf(kTemplateKindSkill, L"Sub\\Mine"), s.entry);
    EXPECT_EQ(1u, s.isTemplate);
    EXPECT_EQ(L"Mine", Text(name));
    // "..\\" selects the entry that leads to the parent folder, which reads as entry 0 with
    // isTemplate 0; Enter then returns to the root.
    Type(name, L"..\\");
    EXPECT_EQ(L"", Text(name));
    EXPECT_EQ((TemplatesSelection{0, 0}).entry, Selected(list).entry);
    EXPECT_EQ(0u, Selected(list).isTemplate);
    FrNotify(name, kCtlEditNotifyEnter);
    EXPECT_EQ(L"\\", Folder(list));
    // A name of no template clears the selection; Enter saves.
    Type(name, L"Fresh");
    EXPECT_EQ(0u, Selected(list).entry);
    FrNotify(name, kCtlEditNotifyEnter);
    EXPECT_FALSE(FrIsValid(dialog));
    // The new file holds the record's own template, so its primary is 2.
    EXPECT_EQ(2u, Stored(L"Fresh").primary);
}

TEST_F(TemplatesDialogs, DoubleClickSavesOverATemplate) {
    WriteSkill(L"Old.txt", Skill(1, 0));
    Build(kOwn, 3, 0, {10}, {6}, {7});
    TemplatesSaveRecord r{};
    r.kind = kTemplateKindSkill;
    r.agent = kOwn;
    HFrame dialog = Open(TemplatesSaveProc, uintptr_t(&r));
    HFrame list = FrGetChild(dialog, kTemplatesSaveChildList);
    const uint32_t old = EntryOf(kTemplateKindSkill, L"Old");
    // Template entry old is reached as list item 2 * old + 1.
    HFrame item = CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * old + 1));
    FrNotify(item, kTemplatesItemNotifyClicked);  // the click selects
    FrNotify(item, kTemplatesItemNotifyDoubleClicked, 1u);  // and the second one opens
    EXPECT_FALSE(FrIsValid(dialog));
    const SkillTemplate t = Stored(L"Old");
    // The overwritten file takes the agent's current build (primary 3, first skill 7), not the
    // record's earlier primary of 1.
    EXPECT_EQ(3u, t.primary);
    EXPECT_EQ(7u, t.skills[0]);
}

// Each dialog's default height holds its parts as laid out: the row of
// buttons, the list's 120 rows, the summary, the save dialog's name row,
// and the gaps between them.
TEST_F(TemplatesDialogs, DefaultHeightHoldsTheLaidOutParts) {
    TemplatesSaveRecord save{};
    save.kind = kTemplateKindSkill;
    save.agent = kOwn;
    const uint32_t load[2] = {kTemplateKindSkill, kOwn};
    const struct {
        const char* name;
        FrProc proc;
        uintptr_t data;
        int32_t summary, nameRow;  // child ids; the name row's label, or -1
        // gaps is the total spacing expected between parts; the two cases differ only in this and
        // in whether there is a name row.
        float gaps;
    } kCases[] = {
        {"save", TemplatesSaveProc, uintptr_t(&save), kTemplatesSaveChildSummary, kTemplatesSaveChildLabel, 2 + 4 + 3},
        {"load", TemplatesLoadProc, uintptr_t(load), kTemplatesLoadChildSummary, -1, 1 + 3},
    };
    auto height = [](HFrame child) {
        Vec2 size = {0, 0};
        FrGetPlacementInfo(child, nullptr, &size, nullptr, nullptr);
        return size.y;
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame dialog = Open(c.proc, c.data);
        FrLayoutAll();
        // Expected height = button row (child 0) + 120 for the list + summary + gaps. For example,
        // a 30-high button row and a 100-high summary give 30 + 120 + 100 + 4 = 254 for load.
        float expected = height(FrGetChild(dialog, 0)) + 120 + height(FrGetChild(dialog, c.summary)) + c.gaps;
        // Only the save dialog has a name row; it counts as the taller of its label and its name
        // edit.
        if (c.nameRow >= 0)
            expected += std::max(height(FrGetChild(dialog, c.nameRow)),
                                 height(FrGetChild(dialog, kTemplatesSaveChildName)));
        Vec2 standard = {0, 0};
        FrGetMinSize(&standard, dialog);
        // The expected sum is rounded to a whole number before being compared with the dialog's
        // minimum height.
        EXPECT_EQ(float(MathRoundU(expected)), standard.y) << "buttons " << height(FrGetChild(dialog, 0)) << ", summary "
                                                    << height(FrGetChild(dialog, c.summary));
        FrDestroy(dialog);
        // Layout runs again after the destroy, so the next case starts without the previous
        // dialog.
        FrLayoutAll();
    }
}

// ---- load ----

TEST_F(TemplatesDialogs, LoadOffersOnlyWhatTheAgentCanTake) {
    // With primary profession 1, template A (primary 2) can't be loaded and B (primary 1) can; the
    // list shows B before A.
    ChCliProfSet(kOwn, 1, 0, 0);
    WriteSkill(L"A.txt", Skill(2, 0));
    WriteSkill(L"B.txt", Skill(1, 0, {0}, {4}, {9}));
    const uint32_t r[2] = {kTemplateKindSkill, kOwn};
    HFrame dialog = Open(TemplatesLoadProc, uintptr_t(r));
    HFrame list = FrGetChild(dialog, kTemplatesLoadChildList);
    HFrame load = FrGetChild(dialog, kTemplatesLoadChildLoad);
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"A"}), Names(list));
    const uint32_t a = EntryOf(kTemplateKindSkill, L"A"), b = EntryOf(kTemplateKindSkill, L"B");
    Select(list, a, 1);
    EXPECT_FALSE(FrIsEnabled(load));
    // A Load that is disabled because the template does not fit carries a tip giving the reason.
    EXPECT_TRUE(FrHasTip(load));
    // A double click on it does nothing.
    FrNotify(CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * a + 1)), kTemplatesItemNotifyDoubleClicked, 1u);
    EXPECT_TRUE(FrIsValid(dialog));
    Select(list, b, 1);
    EXPECT_TRUE(FrIsEnabled(load));
    EXPECT_FALSE(FrHasTip(load));
    // A locked party keeps skills where they are, without a reason.
    PyCliGetContext()->lockCount = 1;
    const uint32_t locked[1] = {1};
    FrBroadcast(kPyCliEventLock, locked);
    EXPECT_FALSE(FrIsEnabled(load));
    EXPECT_FALSE(FrHasTip(load));
    PyCliGetContext()->lockCount = 0;
    FrBroadcast(kPyCliEventLock, locked);
    Build(kOwn, 1, 0, {0}, {1}, {});
    // Drains the messages Build sent, so the double click is the only source of the messages
    // checked below.
    TakeSent();
    FrNotify(CtlFrameListGetItem(TemplatesListGetItems(list), int32_t(2 * b + 1)), kTemplatesItemNotifyDoubleClicked, 1u);
    EXPECT_FALSE(FrIsValid(dialog));
    std::vector<uint32_t> ids;
    for (const GmSent& s : TakeSent())
        ids.push_back(s.id);
    // Loading sends exactly two messages, with these ids in this order.
    EXPECT_EQ((std::vector<uint32_t>{0x10, 0x63}), ids);
    ASSERT_EQ(1u, s_chat.size());
    // The confirmation names the loading agent, so its name is read to build the expected chat
    // text.
    const auto* own = reinterpret_cast<const uint16_t*>(ChCliGetAgentName(kOwn));
    ASSERT_TRUE(own && TextIsValid(own));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(50524, 10, own, 11, TemplatesGetKindText(0, 0), 9, L"B", 0)),
              s_chat[0]);
}

// A skill template fits only the primary profession it names: when the
// server changes that profession (0x1000004E) while the load or code
// dialog shows, Load and Apply follow it.
TEST_F(TemplatesDialogs, LoadAndApplyFollowThePrimaryProfession) {
    ChCliProfSet(kOwn, 1, 0, 0);
    WriteSkill(L"B.txt", Skill(1, 0, {0}, {4}, {9}));
    const uint32_t r[2] = {kTemplateKindSkill, kOwn};
    HFrame loadDialog = Open(TemplatesLoadProc, uintptr_t(r));
    Select(FrGetChild(loadDialog, kTemplatesLoadChildList), EntryOf(kTemplateKindSkill, L"B"), 1);
    HFrame load = FrGetChild(loadDialog, kTemplatesLoadChildLoad);
    Array<wchar_t> code;
    const SkillTemplate pasted = Skill(1, 0, {0}, {5}, {3068, kVariant});
    AcctCliSkillsToCode(&pasted, &code);
    const TemplatesCodeRecord c = {0, kTemplateKindSkill, code.Data(), L"Shared"};
    HFrame codeDialog = FrCreate(parent, 0x20, 10, TemplatesCodeProc, uintptr_t(&c), nullptr);
    HFrame apply = FrGetChild(codeDialog, kTemplatesCodeChildApply);
    ASSERT_TRUE(FrIsEnabled(load));
    ASSERT_TRUE(FrIsEnabled(apply));
    // Changing the primary to 2 while both dialogs are open disables Load, with a tip, and
    // disables Apply.
    ChCliProfSet(kOwn, 2, 0, 0);
    EXPECT_FALSE(FrIsEnabled(load));
    EXPECT_TRUE(FrHasTip(load));
    EXPECT_FALSE(FrIsEnabled(apply));
    // Pressed anyway, neither sends a thing.
    TakeSent();
    Click(load);
    Click(apply);
    EXPECT_EQ(0u, TakeSent().size());
    ChCliProfSet(kOwn, 1, 0, 0);
    EXPECT_TRUE(FrIsEnabled(load));
    EXPECT_TRUE(FrIsEnabled(apply));
    // The code's buffer is freed only at the end, because the code dialog's record points into it.
    code.Free();
}

TEST_F(TemplatesDialogs, LockedPartyLeavesEquipmentAlone) {
    MakeHero(1);
    WriteEquip(L"E.txt", Equip({{2, 13, {}, 0}}));
    // Unlike skills, equipment loads while the party is locked, so Load stays enabled.
    PyCliGetContext()->lockCount = 1;
    const uint32_t r[2] = {kTemplateKindEquip, kHero};
    HFrame dialog = Open(TemplatesLoadProc, uintptr_t(r));
    Select(FrGetChild(dialog, kTemplatesLoadChildList), EntryOf(kTemplateKindEquip, L"E"), 1);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, kTemplatesLoadChildLoad)));
    PyCliGetContext()->lockCount = 0;
}

// ---- code ----

TEST_F(TemplatesDialogs, CodeThatDoesNotDecodeDisablesEverything) {
    ChCliProfSet(kOwn, 1, 0, 0);
    Array<wchar_t> good;
    const SkillTemplate pasted = Skill(1, 0, {0}, {5}, {3068, kVariant});
    AcctCliSkillsToCode(&pasted, &good);
    // "!!" does not decode, so Apply, Save and Link all start disabled and the summary shows view
    // 2.
    const TemplatesCodeRecord r = {0, kTemplateKindSkill, L"!!", L"Shared"};
    HFrame dialog = Open(TemplatesCodeProc, uintptr_t(&r));
    HFrame apply = FrGetChild(dialog, kTemplatesCodeChildApply), save = FrGetChild(dialog, kTemplatesCodeChildSave),
           link = FrGetChild(dialog, kTemplatesCodeChildLink);
    for (HFrame b : {apply, save, link})
        EXPECT_FALSE(FrIsEnabled(b));
    EXPECT_EQ(2u, ViewOf(FrGetChild(dialog, kTemplatesCodeChildSummary)));
    // Typing a valid code enables all three buttons and switches the summary to view 0.
    Type(FrGetChild(dialog, kTemplatesCodeChildCode), good.Data());
    for (HFrame b : {apply, save, link})
        EXPECT_TRUE(FrIsEnabled(b));
    EXPECT_EQ(0u, ViewOf(FrGetChild(dialog, kTemplatesCodeChildSummary)));
    // No name, no link; the name box decodes again.
    Type(FrGetChild(dialog, kTemplatesCodeChildName), L"");
    EXPECT_FALSE(FrIsEnabled(link));
    Type(FrGetChild(dialog, kTemplatesCodeChildName), L"Mine");
    EXPECT_TRUE(FrIsEnabled(link));
    // The link holds the base skills.
    Click(link);
    Array<wchar_t> base;
    // The link is built from the base skills: {411, kVaried} in place of the pasted {3068,
    // kVariant}.
    const SkillTemplate linked = Skill(1, 0, {0}, {5}, {411, kVaried});
    AcctCliSkillsToCode(&linked, &base);
    ASSERT_EQ(1u, s_inserted.size());
    // The inserted chat text has the form [name;code].
    EXPECT_EQ(L"[Mine;" + std::wstring(base.Data()) + L"]", s_inserted[0]);
    Click(save);
    ASSERT_EQ(1u, s_saves.size());
    // The save record's agent is the code record's first field, 0 here.
    EXPECT_EQ(0u, s_saves[0].agent);
    EXPECT_EQ(1u, s_saves[0].skill.primary);
    good.Free();
    base.Free();
}

TEST_F(TemplatesDialogs, ApplyGoesToTheOwnCharacterWhenOpenedForAHero) {
    MakeHero(2);
    ChCliProfSet(kOwn, 2, 0, 0);
    Build(kOwn, 2, 0, {5}, {1}, {});
    Build(kHero, 2, 0, {5, 6}, {9, 4}, {21, 22});
    // The record names the hero as agent, with an empty code.
    const TemplatesCodeRecord r = {kHero, kTemplateKindSkill, L"", nullptr};
    HFrame dialog = Open(TemplatesCodeProc, uintptr_t(&r));
    HFrame apply = FrGetChild(dialog, kTemplatesCodeChildApply);
    ASSERT_TRUE(FrIsEnabled(apply));
    TakeSent();
    Click(apply);
    const std::vector<GmSent> sent = TakeSent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0x10u, sent[0].id);
    // Both messages are addressed to the player's own agent, not the hero; the first word carries
    // the agent.
    EXPECT_EQ(kOwn, sent[0].words[0]);
    EXPECT_EQ(0x63u, sent[1].id);
    EXPECT_EQ(kOwn, sent[1].words[0]);
    // Apply leaves the code dialog open.
    EXPECT_TRUE(FrIsValid(dialog));
}

// A hero's equipment shows once its record comes, whatever the party lock
// did meanwhile.
TEST_F(TemplatesDialogs, CodeOfAHerosEquipmentWaitsForItsRecord) {
    MakeHero(1);
    const TemplatesCodeRecord r = {kHero, kTemplateKindEquip, L"", nullptr};
    HFrame dialog = Open(TemplatesCodeProc, uintptr_t(&r));
    HFrame save = FrGetChild(dialog, kTemplatesCodeChildSave);
    // Before the hero's inventory record arrives, the code is empty and the summary shows view 2.
    EXPECT_EQ(L"", Text(FrGetChild(dialog, kTemplatesCodeChildCode)));
    EXPECT_EQ(2u, ViewOf(FrGetChild(dialog, kTemplatesCodeChildSummary)));
    const uint32_t locked[1] = {1};
    // A lock broadcast in between must not stop the record from filling in the code.
    FrBroadcast(kPyCliEventLock, locked);
    PvpRecord(kHeroInv, {3, 13, 1, 5, 0, 0, 2});
    Array<wchar_t> code;
    const EquipTemplate want = Equip({{3, 13, {5}, 2}});
    AcctCliEquipmentToCode(&want, &code);
    // The shown code must equal the encoding of the entry built from the record's values.
    EXPECT_EQ(std::wstring(code.Data()), Text(FrGetChild(dialog, kTemplatesCodeChildCode)));
    EXPECT_TRUE(FrIsEnabled(save));
    EXPECT_EQ(1u, ViewOf(FrGetChild(dialog, kTemplatesCodeChildSummary)));
    code.Free();
}

// ---- storage menu ----

class TemplatesMenu : public TemplatesDialogs {
protected:
    HFrame menu = 0;
    void Make(uint32_t kind, uint32_t agent) {
        // The kind is set before the agent; the menu shows nothing until its drop list is opened.
        menu = FrCreate(parent, 0, 3, TemplatesStorageMenuProc, 0, nullptr);
        FrSetRect(menu, {10, 10}, {23, 23});
        FrSend(menu, kTemplatesMenuSetKind, kind);
        FrSend(menu, kTemplatesMenuSetAgent, agent);
    }
    HFrame Drop() { return FrGetChild(menu, kTemplatesMenuChildDrop); }
    HFrame Entries() { return FrGetChild(Drop(), 1); }
    void OpenDrop() {
        // A list closed in this frame keeps the button from opening it
        // again until the next draw starts.
        FrTimeStepRecord step{};
        FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
        HFrame button = 0;
        // This ASSERT returns only from the helper; the calling test carries on.
        FrSend(Drop(), kUiDropMenuGetButton, {}, &button);
        ASSERT_TRUE(button);
        FrNotify(button, kUiDropButtonNotifyOpened);
        ASSERT_TRUE(Entries());
    }
    // {action, enabled} of the entries in order.
    std::vector<std::pair<uint32_t, bool>> Shown() {
        std::vector<std::pair<uint32_t, bool>> out;
        HFrame item = 0;
        CtlFrameListFindItem(Entries(), kCtlFrameListFirst, 0, &item, nullptr);
        while (item) {
            // Each entry's user data is its action number.
            out.push_back({uint32_t(FrGetUserData(item)), FrIsEnabled(item) != 0});
            HFrame next = 0;
            CtlFrameListFindItem(Entries(), kCtlFrameListAfter, FrGetChildId(item), &next, nullptr);
            item = next;
        }
        return out;
    }
};

TEST_F(TemplatesMenu, EntriesByKindAndAgent) {
    static const struct {
        // Each case gives the window types the menu asks about, in order, and the entries it then
        // shows. Without an agent only actions 2 and 0 appear, and kind 2 shows only action 2.
        uint32_t kind, agent;
        std::vector<uint32_t> types;
        std::vector<std::pair<uint32_t, bool>> shown;
    } kCases[] = {
        {0, 0, {4, 0}, {{2, true}, {0, true}}},
        {1, 0, {4, 0}, {{2, true}, {0, true}}},
        {2, 0, {4}, {{2, true}}},
        {0, kOwn, {3, 6, 4, 0}, {{1, true}, {3, true}, {2, true}, {0, true}}},
        {1, kOwn, {2, 5, 4, 0}, {{1, true}, {3, true}, {2, true}, {0, true}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.agent);
        Make(c.kind, c.agent);
        // Cleared after Make, so only the queries made while opening the list are compared.
        s_asked.clear();
        OpenDrop();
        EXPECT_EQ(c.types, s_asked);
        EXPECT_EQ(c.shown, Shown());
        // Each case destroys its menu before the next one makes a fresh one.
        FrDestroy(menu);
    }
}

TEST_F(TemplatesMenu, OpenWindowsAndExplorableAreasDisableEntries) {
    Make(kTemplateKindSkill, kOwn);
    s_openTypes = 1u << 6 | 1u << 0;  // the skill save dialog and the equipment code dialog
    OpenDrop();
    // Answering window types 6 and 0 as open disables the entries for actions 3 and 0.
    EXPECT_EQ((std::vector<std::pair<uint32_t, bool>>{{1, true}, {3, false}, {2, true}, {0, false}}), Shown());
    // Opening any skill window closes the skill menu.
    const TemplatesLoadRecord load = {kTemplateKindSkill, kOwn};
    FrBroadcast(kTemplatesEvtLoad, &load);
    // The load event for a skill window closes the drop list, so its entries frame is gone.
    EXPECT_FALSE(Entries());
    s_openTypes = 0;
    // With missionMap set, only action 1 is disabled and the other entries are enabled again.
    MsCliFind()->missionMap = 1;
    OpenDrop();
    EXPECT_EQ((std::vector<std::pair<uint32_t, bool>>{{1, false}, {3, true}, {2, true}, {0, true}}), Shown());
    // An equipment window leaves it open; a closed skill window closes it.
    TemplatesSaveRecord other{};
    other.kind = kTemplateKindEquip;
    other.agent = kOwn;
    FrBroadcast(kTemplatesEvtSave, &other);
    EXPECT_TRUE(Entries());
    const uint32_t skillLoad = 3;
    // Closing window type 3 is a skill window's close and shuts the list, while the equipment save
    // event above left it open.
    FrBroadcast(kTemplatesEvtClosed, &skillLoad);
    EXPECT_FALSE(Entries());
}

TEST_F(TemplatesMenu, EntriesBroadcastTheirWindowsEvents) {
    Make(kTemplateKindSkill, kOwn);
    OpenDrop();
    // Choosing action 3 broadcasts a save event that carries the menu's kind and agent.
    FrNotify(Drop(), kUiDropMenuNotifyChosen, 3);
    ASSERT_EQ(1u, s_saves.size());
    EXPECT_EQ(kTemplateKindSkill, s_saves[0].kind);
    EXPECT_EQ(kOwn, s_saves[0].agent);
}
