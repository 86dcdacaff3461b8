/*
 * Tests the name entry control. The kind and the account territory at creation decide which
 * languages the drop list offers, whether the choice and the hint show, and which rule rows
 * appear, and typed text is checked against those rules. The fixture serves one string file of
 * empty strings, stubs the territory service with s_territory, keeps the input method out, and
 * spies on highlights sent to the edit box. Tests type into the edit frame, then read the
 * highlight marks, the text sources, validity and change notes. Rule rows are also built alone to
 * check their texts.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "TextApi.h"
#include "UiFrameTest.h"
#include "UiLocal.h"
#include "UiName.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

constexpr uint32_t kKeyBackspace = 18;
constexpr uint32_t kNone = uint32_t(-1);

// What the edit box was last told to highlight.
std::vector<uint32_t> s_highlight;
bool s_highlightSet = false;

// Added to the edit box after creation; it copies every highlight list it sees and passes each
// message on to FrDefProc, so the edit box still handles it.
uintptr_t HighlightSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlEditSetHighlight.code) {
        const CtlEditHighlight* marks = FrWParam(kCtlEditSetHighlight, w);
        s_highlight.assign(marks->values, marks->values + marks->count);
        s_highlightSet = true;
    }
    return FrDefProc(m, w, l);
}

// Read by the captureless lambdas installed as the territory service and as the rule mask source,
// which cannot carry a value themselves.
int32_t s_territory = 0;
uint32_t s_mask = 0;

// Asks the text control for its source with the given getter code and widens each character to a
// word; an empty source yields a single zero word rather than nothing.
Words SourceOf(HFrame text, uint32_t code) {
    Array<wchar_t> source;
    FrSendMessage(text, code, 0, uintptr_t(&source));
    Words words;
    for (uint32_t i = 0; i < source.Count(); ++i)
        words.push_back(uint16_t(source[i]));
    if (words.empty())
        words.push_back(0);
    return words;
}

// A text without arguments, and one with a number (rule rows always carry
// one, -1 where the text shows none).
Words TextWords(uint32_t id) { return WordsOf(TextEncodeString(id)); }
Words TextWords(uint32_t id, uint32_t argument) { return WordsOf(TextEncodeStringArgs(id, 1, argument, 0)); }

// The system's input method stays out of the tests' edit boxes.
const CtlEditImeOps kNoIme = {
    [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
};

// Controls with a text context whose one string file holds every text id
// the name entry uses (all empty): the tests read what was encoded, and
// every decode ends before the test does.
class UiName : public CtlControls {
protected:
    static constexpr uint32_t kFileId = 7104;
    // 18432 strings cover every id the tests encode, including 18430 in RuleRowTexts.
    static constexpr uint32_t kStrings = 18432;
    UiServices saved{};

    void SetUp() override {
        CtlControls::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id)
            writer.Empty();
        TestTextFile::s_file = {writer.Bytes(), true};
        TextCacheTick(32);
        // The whole services table is copied so that TearDown can restore it after the territory
        // stub replaces one entry.
        saved = *UiGetServices();
        UiGetServices()->gcGetAccountTerritory = [] { return s_territory; };
        s_highlight.clear();
        s_highlightSet = false;
        CtlEditSetImeOps(&kNoIme);
    }
    void TearDown() override {
        // Cleared before the services are restored, so no later test inherits the mask that
        // RowsFollowTheBitOrderOfTheMask installs.
        UiNameSetRuleMaskSource(nullptr);
        *UiGetServices() = saved;
        TextCacheTick(32);
        CtlControls::TearDown();
        CtlEditSetImeOps(nullptr);
        TextCacheSetFileOps(nullptr);
    }
    HFrame Creator(uint32_t kind, int32_t territory) {
        // Set before FrCreate, because the stub answers with whatever s_territory holds when it is
        // asked.
        s_territory = territory;
        HFrame f = FrCreate(parent, 0, 2, UiNameCreatorProc, kind, nullptr);
        FrSetRect(f, {100, 100}, {600, 700});
        // The spy is added only after creation, so the recorded highlights come from typing or
        // deleting.
        FrAddHandler(Edit(f), HighlightSpy, 0);
        FrLayoutAll();
        return f;
    }
    static HFrame Edit(HFrame f) { return FrGetChild(f, kUiNameChildEdit); }
    static void Type(HFrame f, const std::wstring& chars) {
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            // Each character goes as its own char message straight to the edit frame's record, the
            // way typing would deliver it.
            FrSendToFrame(FrGetRecord(Edit(f)), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    static void Backspace(HFrame f) {
        FrKeyMsg msg = {kKeyBackspace, 0, 0};
        FrSendToFrame(FrGetRecord(Edit(f)), kFrCodeKeyDown.code, uintptr_t(&msg), 0);
    }
    // The rules of the shown rows in child order.
    static std::vector<uint32_t> Rows(HFrame f) {
        std::vector<uint32_t> rules;
        // Walks the children in order and keeps the shown ones from the first rule id on, so the
        // result follows layout order, not id order, and leaves hidden rows out.
        for (HFrame c = FrGetChildByOrder(f, kFrFirstChild, 0); c; c = FrGetChildByOrder(f, kFrNextChild, c))
            if (FrGetChildId(c) >= kUiNameChildFirstRule && FrIsShown(c))
                rules.push_back(uint32_t(FrGetChildId(c) - kUiNameChildFirstRule));
        return rules;
    }
    static Words RowText(HFrame f, uint32_t rule) {
        // A rule row keeps its text control as child 1.
        return SourceOf(FrGetChild(FrGetChild(f, kUiNameChildFirstRule + int32_t(rule)), 1), kCtlTextGetSource.code);
    }
    static Words Message(HFrame f) { return SourceOf(FrGetChild(f, kUiNameChildMessage), kCtlTextMlGetSource.code); }
    static uint32_t Valid(HFrame f) {
        // Starts at 7 so that an unanswered query cannot pass for 0 or 1.
        uint32_t valid = 7;
        FrSend(f, kUiNameCreatorGetValid, {}, &valid);
        return valid;
    }
    static std::vector<uint32_t> Languages(HFrame f) {
        HFrame drop = FrGetChild(f, kUiNameChildLanguages);
        uint32_t count = 0;
        FrSend(drop, kCtlDropListGetCount, &count);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i) {
            // The pair goes in as {index, 0} and comes back with the language in its second
            // member.
            FrCodePair pair = {i, 0};
            FrSend(drop, kCtlDropListGetValue, &pair);
            out.push_back(uint32_t(pair.second));
        }
        return out;
    }
    static void Choose(HFrame f, uint32_t index) {
        HFrame drop = FrGetChild(f, kUiNameChildLanguages);
        // The select is followed by the chosen notification, as a user's pick would send, so that
        // the creator reacts to it.
        FrSend(drop, kCtlDropListSelect, index);
        FrNotify(drop, kCtlDropListNotifyChosen, index);
    }
    uint32_t ChangeNotes() const {
        uint32_t n = 0;
        // Counts only the change notifications among the notes the fixture collects.
        for (const Note& note : notes)
            n += note.code == kUiNameCreatorNotifyChanged.code;
        return n;
    }
};

TEST_F(UiName, LanguageChoiceHintAndRowsByTerritoryAndKind) {
    static const struct {
        uint32_t kind;
        int32_t territory;
        std::vector<uint32_t> languages;
        bool choiceShown;
        uint32_t hint;  // 0: hidden
        std::vector<uint32_t> rows;
    } kCases[] = {
        {kUiNameKindCharacter, 0, {2}, false, 1176, {0, 1, 4, 2}},
        {kUiNameKindCharacter, 1, {4, 2}, true, 1178, {0, 1, 3, 2}},
        {kUiNameKindCharacter, 5, {0, 2}, true, 0, {0, 1, 3, 5, 2}},
        {kUiNameKindGuild, 3, {1, 2}, true, 1175, {0, 1, 3, 5, 2}},
        {kUiNameKindCharacter, -1, {2}, false, 1176, {0, 1, 4, 2}},
        {kUiNameKindTag, 1, {4}, false, 0, {0, 1, 5, 2}},
        {kUiNameKindTag, 0, {2}, false, 0, {0, 1, 5, 2}},
    };
    // Territory -1 gives the same result as territory 0, and tag names never show the choice or a
    // hint in the territories tried.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " territory " << c.territory);
        HFrame f = Creator(c.kind, c.territory);
        EXPECT_EQ(c.languages, Languages(f));
        EXPECT_EQ(c.choiceShown, FrIsShown(FrGetChild(f, kUiNameChildLanguages)) != 0);
        EXPECT_EQ(c.choiceShown, FrIsShown(FrGetChild(f, kUiNameChildLanguageLabel)) != 0);
        // The label's text is 1165 whether the label is shown or not.
        EXPECT_EQ(TextWords(1165), SourceOf(FrGetChild(f, kUiNameChildLanguageLabel), kCtlTextGetSource.code));
        HFrame hint = FrGetChild(f, kUiNameChildHint);
        EXPECT_EQ(c.hint != 0, FrIsShown(hint) != 0);
        if (c.hint)
            EXPECT_EQ(TextWords(c.hint), SourceOf(hint, kCtlTextGetSource.code));
        EXPECT_EQ(c.rows, Rows(f));
        FrDestroy(f);
    }
}

TEST_F(UiName, ForbiddenCharacterIsMarkedAndItsRuleCrossedUntilDeleted) {
    HFrame f = Creator(kUiNameKindCharacter, 0);  // Latin only
    Type(f, L"Rurik2");
    // Only the sixth character, the digit, is marked.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 1}), s_highlight);
    EXPECT_EQ(0u, Valid(f));
    // Rows that show no number carry kNone; a failed rule's text is one id below its passed text,
    // so 1197 is crossed and 1198 is passed.
    EXPECT_EQ(TextWords(1197, kNone), RowText(f, 2));  // digit: crossed
    EXPECT_EQ(TextWords(1191, kNone), RowText(f, 4));  // one word: crossed
    // 19 and 3 are the character kind's bounds in language 2, the same values RuleRowTexts
    // expects.
    EXPECT_EQ(TextWords(1180, 19), RowText(f, 0));  // short enough
    EXPECT_EQ(TextWords(1182, 3), RowText(f, 1));  // long enough

    Backspace(f);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), s_highlight);
    EXPECT_EQ(TextWords(1198, kNone), RowText(f, 2));
    EXPECT_EQ(0u, Valid(f));  // still one word
    Type(f, L" Stone");
    EXPECT_EQ(std::vector<uint32_t>(11, 0), s_highlight);
    EXPECT_EQ(TextWords(1192, kNone), RowText(f, 4));
    EXPECT_EQ(1u, Valid(f));
    // Eight left: the 19 allowed less the 11 characters of "Rurik Stone".
    EXPECT_EQ(TextWords(1171, 8), Message(f));
    // Six characters typed, one deleted, six more typed: 13 changes.
    EXPECT_EQ(6u + 1 + 6, ChangeNotes());  // one per typed or deleted character
}

TEST_F(UiName, CheckMessageByResult) {
    static const struct {
        const wchar_t* typed;
        uint32_t text;
        uint32_t argument;
    } kCases[] = {
        {L"", 1171, 19},
        {L"Rurik Stone", 1171, 8},
        {L"Abcdefghi Klmnopqrs", 1172, kNone},    // exactly the maximum
        {L"Abcdefghij Klmnopqrst", 1173, kNone},  // too long
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.typed, c.typed + wcslen(c.typed)) << '"');
        HFrame f = Creator(kUiNameKindCharacter, 0);
        Type(f, c.typed);
        // Texts with kNone are encoded without an argument; the empty case shows 19 left, and the
        // 19-character name gets 1172.
        EXPECT_EQ(c.argument == kNone ? TextWords(c.text) : TextWords(c.text, c.argument), Message(f));
        FrDestroy(f);
    }
}

TEST_F(UiName, LongNameIsCheckedOnItsFirst33AndTheRestMarked) {
    HFrame f = Creator(kUiNameKindGuild, 0);  // Latin guild names: up to 31
    // 15 letters, a blank and 21 letters make 37 characters, six past the guild limit of 31.
    const std::wstring name = L"Abcdefghijklmno Pqrstuvwxyzabcdefghij";  // 37
    Type(f, name);
    std::vector<uint32_t> want(name.size(), 0);
    // Marks run from index 31 to the end, six of them.
    for (size_t i = 31; i < want.size(); ++i)
        want[i] = 1;  // the marker's two '#', then everything past its end
    EXPECT_EQ(want, s_highlight);
    EXPECT_EQ(TextWords(1173), Message(f));
    EXPECT_EQ(TextWords(1179, 31), RowText(f, 0));
    EXPECT_EQ(0u, Valid(f));
    uint32_t length = 0;
    // The length counts all 37 characters, not only the part that is checked.
    FrSend(f, kUiNameCreatorGetLength, {}, &length);
    EXPECT_EQ(37u, length);
    wchar_t text[8] = {};
    // An 8-character buffer receives the first 7 characters and the terminator.
    FrSend(f, kUiNameCreatorGetText, 8, text);
    EXPECT_EQ(std::wstring(L"Abcdefg"), std::wstring(text));
}

TEST_F(UiName, ChangingTheLanguageRebuildsTheRowsAndChecksAgain) {
    // Territory 1 offers languages {4, 2}, so index 0 picks language 4 and index 1 picks language
    // 2.
    HFrame f = Creator(kUiNameKindCharacter, 1);  // Korean, then Latin
    Type(f, L"Rurik Stone");
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 2}), Rows(f));
    EXPECT_EQ(TextWords(1178), SourceOf(FrGetChild(f, kUiNameChildHint), kCtlTextGetSource.code));
    EXPECT_EQ(TextWords(1189, kNone), RowText(f, 3));  // no Hangul: crossed
    EXPECT_EQ(0u, Valid(f));
    uint32_t before = ChangeNotes();

    Choose(f, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 4, 2}), Rows(f));
    // Rule 3's row stays a child but is hidden, so Rows leaves it out.
    EXPECT_FALSE(FrIsShown(FrGetChild(f, kUiNameChildFirstRule + 3)));
    EXPECT_EQ(TextWords(1176), SourceOf(FrGetChild(f, kUiNameChildHint), kCtlTextGetSource.code));
    EXPECT_EQ(TextWords(1198, kNone), RowText(f, 2));
    EXPECT_EQ(TextWords(1180, 19), RowText(f, 0));
    EXPECT_EQ(1u, Valid(f));
    EXPECT_EQ(TextWords(1171, 8), Message(f));
    // The language switch itself sends exactly one change note.
    EXPECT_EQ(before + 1, ChangeNotes());

    Choose(f, 0);  // back: row 3 shows again, moved to its place in the order
    // Row 3 comes before row 2 again, so a row shown again returns to its ordered place, not to
    // the end.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 2}), Rows(f));
    EXPECT_EQ(0u, Valid(f));
}

TEST_F(UiName, RowsFollowTheBitOrderOfTheMask) {
    static const struct {
        uint32_t mask;
        std::vector<uint32_t> rows;
    } kCases[] = {
        {0x7F, {0, 1, 3, 4, 5, 2}},
        {0x73, {0, 1, 5, 2}},
        {0x30, {2}},
        {0x20, {2}},
        {0x0C, {3, 4}},
        {0, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mask);
        s_mask = c.mask;
        // The source overrides the rows that the kind and language would give; its two arguments
        // are ignored here.
        UiNameSetRuleMaskSource([](uint32_t, uint32_t) { return s_mask; });
        // Territory 5 offers {0, 2}, so language 0 is in use when the rows are built.
        HFrame f = Creator(kUiNameKindCharacter, 5);  // language 0 first
        // Rule 2's row, when shown, comes last in every case, as in the default orders, and a zero
        // mask shows no rows.
        EXPECT_EQ(c.rows, Rows(f));
        FrDestroy(f);
    }
}

TEST_F(UiName, RuleRowTexts) {
    static const struct {
        uint32_t rule, kind, language;
        uint32_t text, argument;
    } kCases[] = {
        {0, 0, 2, 1179, 19}, {0, 1, 2, 1179, 31}, {0, 2, 2, 1179, 4}, {0, 0, 0, 1179, 16},
        {1, 0, 2, 1181, 3},  {1, 0, 0, 1181, 4},  {1, 2, 4, 1181, 2},
        {2, 0, 0, 1193, kNone}, {2, 0, 1, 1195, kNone}, {2, 0, 2, 1197, kNone}, {2, 0, 3, 1199, kNone},
        {2, 0, 4, 1201, kNone}, {2, 1, 4, 1201, kNone}, {2, 2, 4, 1203, kNone},
        {3, 0, 0, 18430, kNone}, {3, 0, 1, 1185, kNone}, {3, 0, 3, 1187, kNone}, {3, 0, 4, 1189, kNone},
        {4, 0, 2, 1191, kNone}, {5, 0, 0, 1205, kNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " kind " << c.kind << " language " << c.language);
        // The argument depends on kind and language: rule 0 in language 2 gives 19, 31 and 4 for
        // kinds 0, 1 and 2, and 16 in language 0.
        UiNameRuleCreate record = {c.rule, c.kind};
        HFrame row = FrCreate(parent, 0x300, 3, UiNameRuleProc, uintptr_t(&record), nullptr);
        HFrame text = FrGetChild(row, 1);
        // Before any language is set, the row shows text 3 with kNone.
        EXPECT_EQ(TextWords(3, kNone), SourceOf(text, kCtlTextGetSource.code));  // no language yet
        FrSend(row, kUiNameRuleSetLanguage, c.language);
        EXPECT_EQ(TextWords(c.text, c.argument), SourceOf(text, kCtlTextGetSource.code));
        FrSend(row, kUiNameRuleSetPassed, 1);
        // Passing moves the row to the next text id with the same argument, and failing moves it
        // back.
        EXPECT_EQ(TextWords(c.text + 1, c.argument), SourceOf(text, kCtlTextGetSource.code));
        FrSend(row, kUiNameRuleSetPassed, 0);
        EXPECT_EQ(TextWords(c.text, c.argument), SourceOf(text, kCtlTextGetSource.code));
        FrDestroy(row);
    }
}

TEST_F(UiName, EnableFocusAndLayout) {
    HFrame f = Creator(kUiNameKindCharacter, 1);
    FrEnable(f, 0);
    // Ids without a child are skipped; every child up to the fourth rule row must follow the
    // parent's disable.
    for (int32_t id = 0; id <= kUiNameChildFirstRule + 3; ++id)
        if (HFrame c = FrGetChild(f, id)) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(FrIsEnabled(c));
        }
    FrEnable(f, 1);
    EXPECT_TRUE(FrIsEnabled(Edit(f)));
    // Focusing the creator hands the focus to its edit box.
    FrSetFocus(f);
    EXPECT_EQ(Edit(f), FrGetFocus());

    // From the top down: label, choice, edit (at most 250 wide), message,
    // hint, rows; each below the one before.
    FrLayoutAll();
    // Territory 1 starts in language 4, so the rows run 0, 1, 3, 2 from the top.
    const int32_t order[] = {kUiNameChildLanguageLabel, kUiNameChildLanguages, kUiNameChildEdit,
                             kUiNameChildMessage, kUiNameChildHint, kUiNameChildFirstRule + 0,
                             kUiNameChildFirstRule + 1, kUiNameChildFirstRule + 3, kUiNameChildFirstRule + 2};
    // Each child's bottom must not pass the top of the child placed before it, and every child
    // starts at x 0.
    float above = 1e9f;
    for (int32_t id : order) {
        SCOPED_TRACE(id);
        HFrame c = FrGetChild(f, id);
        Vec2 p = UiFrameTest::PositionOf(c), s = UiFrameTest::SizeOf(c);
        EXPECT_EQ(0.0f, p.x);
        EXPECT_LE(p.y + s.y, above);
        above = p.y;
    }
    EXPECT_LE(UiFrameTest::SizeOf(Edit(f)).x, 250.0f);

    // The edit box, losing the focus as it goes, tells of a change after
    // its siblings are gone.
    ASSERT_EQ(Edit(f), FrGetFocus());
    // Destroying the creator while its edit box has focus must leave no frame focused.
    FrDestroy(f);
    EXPECT_EQ(0u, FrGetFocus());
}

using UiNameDeathTest = UiFrameTest;

TEST_F(UiNameDeathTest, KindAboveTwo) {
    // Kind 3 is refused at creation with a message naming UiNameCreator.
    EXPECT_DEATH(FrCreate(0, 0, 1, UiNameCreatorProc, 3, nullptr), "UiNameCreator");
}

TEST_F(UiNameDeathTest, RuleAboveFive) {
    UiNameRuleCreate record = {6, 0};
    // A rule of 6 is also refused with a message matching UiNameCreator, even though the row is
    // created through UiNameRuleProc.
    EXPECT_DEATH(FrCreate(0, 0, 1, UiNameRuleProc, uintptr_t(&record), nullptr), "UiNameCreator");
}

}  // namespace
