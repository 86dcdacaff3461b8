/*
 * Builds the name entry from a language drop list, an edit box, a check message, a hint and up to
 * six rule rows, and keeps them in step with GmName's rules for the kind fixed at creation. Small
 * dispatchers at the top pick the rule mask, length limits and check for that kind. At creation
 * and on each language change, UpdateRules shows the rows the mask asks for, UpdateHint picks the
 * hint and CheckName runs the check; an edit change reruns only the check. CheckName feeds its
 * result to the edit box marks, the message, each shown row's tick, and a cached valid flag. All
 * rule rows share one tick image list, made on the row class's first use and closed with its last
 * frame.
 */
#include "FrCodes.h"
#include "UiName.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "File.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmName.h"
#include "TextApi.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiLocal.h"
#include <iterator>

namespace {

constexpr const char* kSource = "UiNameCreator";
constexpr uint32_t kKindCount = 3;
// Marks a rule row that has had no language yet; until it gets one, the row shows the unset text.
constexpr uint32_t kNoLanguage = 5;
// The check reads this many characters of the edit text; the servers refuse
// longer names, so what lies past it is marked as wrong without a look.
constexpr uint32_t kCheckedLength = 33;
constexpr float kEditWidthLimit = 250;
constexpr uint32_t kDockFlags = kFrDockLeft | kFrDockTop | kFrDockCutHeight;
constexpr uint32_t kRowDockFlags = kFrDockLeft | kFrDockTop | kFrDockCutWidth;
constexpr uint32_t kChildStyle = 0x300;

constexpr uint32_t kTextLanguageLabel = 1165;
// Indexed by language, so every language in use must be below kNameScriptCount, which OnCreate and
// Language assert.
constexpr uint32_t kTextLanguageNames[kNameScriptCount] = {1166, 1167, 1168, 1169, 1170};
constexpr uint32_t kTextTooLong = 1173;
constexpr uint32_t kTextRemaining = 1171;
constexpr uint32_t kTextFull = 1172;
constexpr uint32_t kTextUnset = 3;
constexpr uint32_t kNoHint = 0;
// Language 0 has no hint, and the tag kind never shows one.
constexpr uint32_t kTextHints[kNameScriptCount] = {kNoHint, 1175, 1176, 1177, 1178};

// Failed-rule bits and the row that reports them, first match first: the
// order of the rows on screen follows this table.
struct RuleBits {
    uint32_t bits;
    uint32_t rule;
};
// UpdateRules takes the first entry that matches, so a bit listed twice would only ever be
// reported by its first entry. The last entry joins two bits: either one shows rule 2, and both
// are cleared together.
constexpr RuleBits kRuleBits[] = {
    {kNameTooLong, 0},  {kNameTooShort, 1}, {kNameMissingScript, 3},
    {kNameOneWord, 4},  {kNameSpace, 5},    {kNameRefused | kNameDigit, 2},
};
static_assert(std::size(kRuleBits) == kUiNameRuleCount);

// Inverse lookup of the table, giving the failed bits that CheckName tests for a rule row; a rule
// missing from the table asserts.
uint32_t BitsOfRule(uint32_t rule) {
    for (const RuleBits& r : kRuleBits)
        if (r.rule == rule)
            return r.bits;
    AssertFail("", kSource, __LINE__);
    return 0;
}

// ---- the name kinds over GmName ----

const uint32_t* LanguageChoices(uint32_t kind, uint32_t territory, uint32_t* count) {
    return kind == kUiNameKindTag ? NameGetTagScripts(territory, count) : NameGetScripts(territory, count);
}

// Set by UiNameSetRuleMaskSource; while non-null, it replaces the GmName masks for every kind.
uint32_t (*s_ruleMask)(uint32_t kind, uint32_t language) = nullptr;

uint32_t RuleMask(uint32_t kind, uint32_t language) {
    if (s_ruleMask)
        return s_ruleMask(kind, language);
    switch (kind) {
    case kUiNameKindCharacter:
        return NameGetCharacterFlags(language);
    case kUiNameKindGuild:
        return NameGetGuildFlags(language);
    default:
        // Tag masks do not depend on the language.
        return NameGetTagFlags();
    }
}

void LengthLimits(uint32_t kind, uint32_t language, uint32_t* minimum, uint32_t* maximum) {
    switch (kind) {
    case kUiNameKindCharacter:
        NameGetCharacterLengths(language, minimum, maximum);
        break;
    case kUiNameKindGuild:
        NameGetGuildLengths(language, minimum, maximum);
        break;
    default:
        NameGetTagLengths(language, minimum, maximum);
        break;
    }
}

// As CheckName reads the results, out holds one marker per checked character, with '#' where that
// character breaks a rule, and flags gets the failed bits. remaining gets the count shown in the
// remaining message.
void Check(uint32_t kind, wchar_t* out, const wchar_t* in, uint32_t size, uint32_t language, uint32_t* flags,
           uint32_t* remaining) {
    switch (kind) {
    case kUiNameKindCharacter:
        NameCheckCharacter(out, in, size, language, flags, remaining);
        break;
    case kUiNameKindGuild:
        NameCheckGuild(out, in, size, language, flags, remaining);
        break;
    default:
        NameCheckGuildTag(out, in, size, language, flags, remaining);
        break;
    }
}

// ---- rule rows ----

constexpr uint32_t kTickFile = 157942;
HFrameImageList s_ticks = nullptr;
bool s_ticksMade = false;

struct FileName {
    wchar_t text[4];
};
// FileIdToName writes the file id's name into the four-character buffer, which starts zeroed.
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

// The rule's text id (before the passed step) and its argument.
void RuleText(uint32_t rule, uint32_t kind, uint32_t language, uint32_t* id, uint32_t* argument) {
    *argument = uint32_t(-1);
    // Each rule has a pair of texts: the failed text at id and the passed one at id + 1, because
    // ShowText adds passed. An argument of -1 means the text takes no number. Example: rule 0 with
    // a maximum of 20 gives id 1179 with argument 20, and a passed row shows 1180 with 20.
    switch (rule) {
    case 0:
    case 1: {
        uint32_t minimum = 0, maximum = 0;
        LengthLimits(kind, language, &minimum, &maximum);
        *id = rule == 0 ? 1179 : 1181;
        *argument = rule == 0 ? maximum : minimum;
        return;
    }
    case 2:
        // Languages 0 to 3 have their own pairs, two ids apart, so language 2 gives 1197. Language
        // 4 splits by kind: 1203 for tags, 1201 otherwise.
        if (language > 4)
            AssertFail("", kSource, __LINE__);
        *id = language < 4 ? 1193 + 2 * language : kind == kUiNameKindTag ? 1203 : 1201;
        return;
    case 3: {
        // Language 2 has no text here, so a mask asking for rule 3 in that language asserts.
        static constexpr uint32_t kIds[kNameScriptCount] = {18430, 1185, 0, 1187, 1189};
        if (language > 4 || !kIds[language])
            AssertFail("", kSource, __LINE__);
        *id = kIds[language];
        return;
    }
    case 4:
        *id = 1191;
        return;
    // Rule 5.
    default:
        *id = 1205;
        return;
    }
}

// One rule row, created by UpdateRules through UiNameRuleProc; it redraws only from its rule,
// kind, language and passed state.
class RuleRow : public UiClassWindow {
public:
    uint32_t kind = 0;
    uint32_t rule = 0;
    // Only 0 or 1, because it is added to the text id.
    uint32_t passed = 0;
    uint32_t language = kNoLanguage;
    HFrame tick = 0;
    HFrame text = 0;

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const UiNameRuleCreate*>(create[0]);
        ASSERT(record && record->rule < kUiNameRuleCount && record->kind < kKindCount);
        rule = record->rule;
        kind = record->kind;
        FrCodePair image = {uintptr_t(s_ticks), kUiNameRuleCellFailed};
        // The row starts on the failed cell. Without the shared list, the image child gets no list
        // and ShowTick leaves it alone.
        tick = FrCreate(frame, kChildStyle, 0, CtlImageListProc, s_ticks ? uintptr_t(&image) : 0, nullptr);
        text = FrCreate(frame, 0x20300, 1, CtlTextProc, 0, nullptr);
        // The text starts as the unset text, because the language arrives later through
        // kUiNameRuleSetLanguage.
        ShowTick();
        ShowText();
    }
    void ShowTick() {
        if (s_ticks)
            FrSend(tick, kCtlImageListSetIndex, passed ? kUiNameRuleCellPassed : kUiNameRuleCellFailed);
    }
    void ShowText() {
        if (language == kNoLanguage) {
            CtlTextSetText(text, TextEncodeStringArgs(kTextUnset, 1, uint32_t(-1), 0));
            return;
        }
        uint32_t id = 0, argument = 0;
        RuleText(rule, kind, language, &id, &argument);
        CtlTextSetText(text, TextEncodeStringArgs(id + passed, 1, argument, 0));
    }
    // The tick at the x0 side, the text beside it.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Each dock takes its part off rest, so the text gets whatever width the tick leaves.
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(tick, kRowDockFlags, &rest, nullptr);
        FrDock(text, kRowDockFlags, &rest, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        FrDockMeasure(tick, kRowDockFlags, &rest, &total, nullptr);
        FrDockMeasure(text, kRowDockFlags, &rest, &total, nullptr);
        *m->size = total;
    }
};

// ---- the name entry ----

class NameCreator : public UiClassWindow {
public:
    // Out of range until OnCreate stores the creation kind.
    uint32_t kind = kKindCount;
    // 1 when the last CheckName found no failed bits; kUiNameCreatorGetValid reads it without
    // checking again.
    uint32_t valid = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t* create) override {
        if (create[0] >= kKindCount)
            AssertFail("", kSource, __LINE__);
        kind = uint32_t(create[0]);
        HFrame languages = FrCreate(frame, kChildStyle, kUiNameChildLanguages, UiCtlDropListProc, 0, L"DropLanguage");
        uint32_t editStyle = (kind == kUiNameKindTag ? 0x922000u : 0x92E000u) | kChildStyle;
        FrCreate(frame, editStyle, kUiNameChildEdit, UiCtlEditProc, 0, L"EditName");
        FrCreate(frame, kChildStyle, kUiNameChildHint, CtlTextProc, 0, L"TxtHint");
        HFrame label = FrCreate(frame, kChildStyle, kUiNameChildLanguageLabel, CtlTextProc,
                                uintptr_t(TextEncodeString(kTextLanguageLabel)), L"TxtLanguage");
        FrCreate(frame, kChildStyle, kUiNameChildMessage, CtlTextMlProc, 0, L"TxtCheck");

        // A territory outside the name tables reads as the default one.
        uint32_t territory = uint32_t(UiGetServices()->gcGetAccountTerritory());
        uint32_t count = 0;
        const uint32_t* choices = LanguageChoices(kind, territory, &count);
        ASSERT(choices && count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t language = choices[i];
            if (language >= kNameScriptCount)
                AssertFail("", kSource, __LINE__);
            CtlDropListAddItem(languages, TextEncodeString(kTextLanguageNames[language]), language);
        }
        // The first choice is the starting language. With only one choice there is nothing to
        // pick, so the list and its label are hidden, and Stack leaves them out.
        FrSend(languages, kCtlDropListSelect, 0);
        if (count == 1) {
            FrShow(languages, 0);
            FrShow(label, 0);
        }
        // The order matters: rows must exist and be shown before CheckName, which sets ticks only
        // on shown rows.
        UpdateRules();
        UpdateHint();
        CheckName();
    }

    // Reads the selected index, then the value stored with that item in OnCreate's add loop, which
    // is the language number.
    uint32_t Language() const {
        HFrame languages = Child(kUiNameChildLanguages);
        int32_t index = -1;
        FrSend(languages, kCtlDropListGetSelection, &index);
        FrCodePair pair = {uintptr_t(index), 0};
        FrSend(languages, kCtlDropListGetValue, &pair);
        if (pair.second >= kNameScriptCount)
            AssertFail("", kSource, __LINE__);
        return uint32_t(pair.second);
    }

    void UpdateRules() {
        // Every row is hidden first, so rows the new mask no longer asks for stay hidden; rows are
        // kept, not destroyed.
        for (uint32_t rule = 0; rule < kUiNameRuleCount; ++rule)
            if (HFrame row = Child(kUiNameChildFirstRule + int32_t(rule)))
                FrShow(row, 0);
        uint32_t language = Language();
        uint32_t mask = RuleMask(kind, language);
        // Each pass clears the bits of the entry it handled, so the loop ends after at most six
        // passes. Rows are created or moved in child order as they are handled, so shown rows
        // follow the table's order, which Stack uses.
        while (mask) {
            const RuleBits* found = nullptr;
            for (const RuleBits& r : kRuleBits)
                if (mask & r.bits) {
                    found = &r;
                    break;
                }
            if (!found)
                break;  // bits no row reports
            int32_t id = kUiNameChildFirstRule + int32_t(found->rule);
            HFrame row = Child(id);
            if (!row) {
                UiNameRuleCreate record = {found->rule, kind};
                // A new row takes its rule and kind from the record; it learns the language from
                // the send below.
                row = FrCreate(frame, kChildStyle, id, UiNameRuleProc, uintptr_t(&record), nullptr);
            } else {
                FrShow(row, 1);
                FrMoveInOrder(row, 1, 0);
            }
            FrSend(row, kUiNameRuleSetLanguage, language);
            mask &= ~found->bits;
        }
        // The set of shown rows changed, so both the layout and the measured size are stale.
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }

    void UpdateHint() {
        HFrame hint = Child(kUiNameChildHint);
        uint32_t id = kind == kUiNameKindTag ? kNoHint : kTextHints[Language()];
        if (id == kNoHint) {
            FrShow(hint, 0);
            return;
        }
        CtlTextSetText(hint, TextEncodeString(id));
        FrShow(hint, 1);
    }

    void CheckName() {
        HFrame edit = Child(kUiNameChildEdit);
        // Only the first 33 characters plus a terminator are read, while length counts the whole
        // edit text.
        wchar_t name[kCheckedLength + 1] = {};
        CtlEditGetText(edit, name, kCheckedLength + 1);
        uint32_t length = 0;
        FrSend(edit, kCtlEditGetLength, {}, &length);

        wchar_t marker[kCheckedLength + 1] = {};
        uint32_t failed = 0, count = 0;
        Check(kind, marker, name, kCheckedLength + 1, Language(), &failed, &count);

        Array<uint32_t> highlight;
        highlight.Resize(length);
        bool ended = false;
        // Once ended is true it stays true: every character from index 33 on, or from where the
        // marker string stops, is marked. Example: 36 characters with no '#' in the marker mark
        // indexes 33 to 35.
        for (uint32_t i = 0; i < length; ++i) {
            ended = ended || i >= kCheckedLength || !marker[i];
            highlight[i] = (ended || marker[i] == L'#') ? 1 : 0;
        }
        const CtlEditHighlight marks = {length, highlight.Data()};
        FrSend(edit, kCtlEditSetHighlight, &marks);

        // Too long takes priority over the remaining count; a count of 0 shows the full text.
        const uint16_t* message = (failed & kNameTooLong) ? TextEncodeString(kTextTooLong)
                                  : count                  ? TextEncodeStringArgs(kTextRemaining, 1, count, 0)
                                                           : TextEncodeString(kTextFull);
        FrSend(Child(kUiNameChildMessage), kCtlTextMlSetText, message);

        // Hidden rows keep their last state; a row that UpdateRules shows again is set by the
        // CheckName that follows it.
        for (uint32_t rule = 0; rule < kUiNameRuleCount; ++rule)
            if (HFrame row = Child(kUiNameChildFirstRule + int32_t(rule)); row && FrIsShown(row))
                FrSend(row, kUiNameRuleSetPassed, (failed & BitsOfRule(rule)) ? 0u : 1u);
        valid = failed ? 0 : 1;
    }

    void OnEnableChanged(int32_t enabled) override {
        // Every child follows the creator's enabled state.
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            FrEnable(c, enabled ? 1 : 0);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // The edit box tells of its last changes while the children go
        // one by one; by then there is nothing left to check.
        if (!Child(kUiNameChildLanguages) || !Child(kUiNameChildMessage))
            return;
        // A new language changes the rows, the hint and the check; an edit change needs only the
        // check. The parent hears of either.
        if (n->frame == Child(kUiNameChildLanguages) && n->code == kCtlDropListNotifyChosen.code) {
            UpdateRules();
            UpdateHint();
            CheckName();
            FrNotify(frame, kUiNameCreatorNotifyChanged);
        } else if (n->frame == Child(kUiNameChildEdit) && n->code == kCtlEditNotifyChanged.code) {
            CheckName();
            FrNotify(frame, kUiNameCreatorNotifyChanged);
        }
    }

    // Stacked from the y1 edge down: the language choice, the edit box, the
    // check message, the hint, then the rule rows in child order.
    template <class DockOp, class GapOp>
    void Stack(DockOp dock, GapOp gap) {
        // Gaps are fractions of the font height: a quarter after the language choice, a half after
        // the edit box and before each rule row, and a whole before the hint.
        float h = FrGetFontHeight(frame);
        HFrame label = Child(kUiNameChildLanguageLabel);
        if (FrIsShown(label)) {
            dock(label, nullptr);
            dock(Child(kUiNameChildLanguages), nullptr);
            gap(h / 4);
        }
        // The edit box is at most 250 units wide.
        FrDockSize limit = {kFrDockWidthAtMost, kEditWidthLimit, 0, 0, 0, 0, 0};
        dock(Child(kUiNameChildEdit), &limit);
        gap(h / 2);
        dock(Child(kUiNameChildMessage), nullptr);
        HFrame hint = Child(kUiNameChildHint);
        if (FrIsShown(hint)) {
            gap(h);
            dock(hint, nullptr);
        }
        // Ids 0 to 4 are the fixed children, so every shown child from id 5 up is a rule row,
        // taken in child order.
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c)) {
            if (FrGetChildId(c) < kUiNameChildFirstRule || !FrIsShown(c))
                continue;
            gap(h / 2);
            dock(c, nullptr);
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        // Each dock takes its height off the top of rest, and each gap insets the top further.
        Stack([&](HFrame f, FrDockSize* size) { FrDock(f, kDockFlags, &rest, size); },
              [&](float amount) { FrRectInset(kFrDockTop, &rest, amount); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        // The same Stack order as in layout, but each dock and gap adds to total instead of
        // placing, so the measured size matches the layout.
        Stack([&](HFrame f, FrDockSize* size) { FrDockMeasure(f, kDockFlags, &rest, &total, size); },
              [&](float amount) { FrRectInsetAccumulate(kFrDockTop, &rest, amount, &total); });
        *m->size = total;
    }
};

}  // namespace

// Null returns RuleMask to the GmName masks.
void UiNameSetRuleMaskSource(uint32_t (*mask)(uint32_t kind, uint32_t language)) { s_ruleMask = mask; }

uintptr_t UiNameCreatorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Gaining focus (nonzero w) passes it on to the edit box.
    case kFrCodeFocus.code:
        if (w)
            FrSetFocus(UiCtlInstanceGetObject<NameCreator>(m)->Child(kUiNameChildEdit));
        break;
    case kUiNameCreatorGetText.code: {
        wchar_t* out = FrLParam(kUiNameCreatorGetText, l);
        ASSERT(out);
        CtlEditGetText(UiCtlInstanceGetObject<NameCreator>(m)->Child(kUiNameChildEdit), out,
                       FrWParam(kUiNameCreatorGetText, w));
        return 0;
    }
    case kUiNameCreatorGetLength.code: {
        uint32_t* out = FrLParam(kUiNameCreatorGetLength, l);
        ASSERT(out);
        *out = 0;
        FrSend(UiCtlInstanceGetObject<NameCreator>(m)->Child(kUiNameChildEdit), kCtlEditGetLength, {}, out);
        return 0;
    }
    case kUiNameCreatorGetValid.code: {
        uint32_t* out = FrLParam(kUiNameCreatorGetValid, l);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<NameCreator>(m)->valid;
        return 0;
    }
    default:
        break;
    }
    // Everything else, creation included, goes to the instance dispatcher that calls NameCreator's
    // handlers.
    return UiCtlInstance<NameCreator>(m, w, l);
}

uintptr_t UiNameRuleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        // The shared tick list is made once per first use; a second first use before the last
        // frame asserts.
        if (s_ticksMade)
            AssertFail("", kSource, __LINE__);
        s_ticksMade = true;
        s_ticks = FrImageListCreateFromTexture(0, 7, 26, {32, 32}, {64, 64}, NameOf(kTickFile).text, 4);
        return 0;
    case kFrCodeLastFrame.code:
        // With the last row gone, the list is closed and the flags reset, so a later first use
        // makes it again.
        HandleCloseIfSet(s_ticks);
        s_ticks = nullptr;
        s_ticksMade = false;
        return 0;
    case kUiNameRuleSetLanguage.code: {
        auto* row = UiCtlInstanceGetObject<RuleRow>(m);
        const uint32_t language = FrWParam(kUiNameRuleSetLanguage, w);
        // Redraws only when the language changes.
        if (row->language != language) {
            row->language = language;
            row->ShowText();
        }
        return 0;
    }
    case kUiNameRuleSetPassed.code: {
        auto* row = UiCtlInstanceGetObject<RuleRow>(m);
        // Any nonzero value is stored as 1, because ShowText uses id + passed.
        const uint32_t passed = FrWParam(kUiNameRuleSetPassed, w) ? 1 : 0;
        if (row->passed != passed) {
            row->passed = passed;
            row->ShowTick();
            row->ShowText();
        }
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstance<RuleRow>(m, w, l);
}
