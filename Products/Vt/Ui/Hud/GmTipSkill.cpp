/*
 * Implements two tooltip windows: the skill tooltip, with a skill's name, its statistic icons and
 * a description, and the upkeep tooltip, with three fixed text lines about a maintained skill. The
 * skill tooltip copies its record at creation. After that it rebuilds only its description,
 * through GmTipSkillDescription, when GmTipSkillProc sees a matching attribute row, title or
 * concise-text preference change. Every other message goes to the UiCtlInstance window. Its layout
 * puts the icons beside the name and the description below the taller of the two, and its width
 * comes from GmTipSkillWidth. The upkeep tooltip is built once and never listens for changes.
 */
#include "GmTipSkill.h"
#include "FrCodes.h"
#include "GmAgentName.h"
#include "GmCtlSkProgress.h"
#include "GmSkHelpers.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliQuery.h"
#include "ConstKey.h"
#include "ConstSkill.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cmath>

namespace {

constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kNameColour = 0xFFFFEAB8, kDescriptionColour = 0xFFF0F0F0;
constexpr uint32_t kUpkeepNameColour = 0xFFFFFF80, kWhite = 0xFFFFFFFF;
constexpr uint32_t kKeyActionUseSkill = 208;
constexpr uint32_t kTextSeparator = 7, kTextHintUse = 54515, kTextHintOther = 56680;
constexpr uint32_t kTextNotACharacter = 704, kTextUpkeepHint = 1114;
constexpr uint32_t kViewCharacter = 219;
// Icons dock at least 35 wide. kStatReach shifts the rect before they dock and is subtracted from
// their height when placing the description. Below kMinWidth, the description's own width is
// consulted.
constexpr float kStatWidth = 35.0f, kStatReach = 4.0f, kGap = 5.0f, kMinWidth = 200.0f, kNamePad = 2.0f;
// The statistic icons in the order they line up beside the name.
constexpr int32_t kStatOrder[] = {6, 5, 1, 3, 9, 4, 7};

// Decides which kinds get an icon; any kind not listed here gets none.
bool HasStat(const ConstSkill::CSkill* s, uint32_t kind) {
    switch (kind) {
    case 1: return s->adrenaline != 0;
    // energyIndex is checked against 19 before the energy cost table is read.
    case 3: return s->energyIndex < 19 && *ConstSkillEnergyCost(s->energyIndex) != 0;
    case 4: return s->furtherCost != 0;
    case 9: return s->shownNumber != 0 && (s->flags & 0x1);
    // A recharge of 0x7FFFFFFF counts as none, just like 0.
    case 6: return s->recharge != 0 && s->recharge != 0x7FFFFFFF;
    case 5: return s->time != 0.0f;
    case 7: return s->thirdPair[0] == 0x20000;
    default: return false;
    }
}

const uint16_t* KeyName() {
    uint32_t position = 0, key = 0;
    // With no key bound to the use-skill action, the action number itself is looked up as the
    // key's name.
    if (!FrFindKeyAction(kKeyActionUseSkill, &position, &key))
        key = kKeyActionUseSkill;
    return ConstKeyGetName(key);
}

class SkillTip : public UiClassWindow {
public:
    // A copy of the creation record, so the caller's record is needed only while the tooltip is
    // being created.
    GmTipSkillRecord tip = {};

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmTipSkillRecord*>(create[0]);
        // The record must name a skill, have mode 0 to 2 and carry at most one hint flag.
        ASSERT(record && record->skill);
        ASSERT(record->mode <= kGmTipSkillAtLevel);
        ASSERT((record->flags & 0x3) != 0x3);
        tip = *record;
        const ConstSkill::CSkill* s = ConstSkillGet(tip.skill);
        // Each present stat becomes a child whose id is its kind; the kinds stay below the ids of
        // the name (12) and the description (11).
        for (int32_t kind : kStatOrder)
            if (HasStat(s, uint32_t(kind))) {
                const GmSkStatRecord stat = {tip.skill, uint32_t(kind)};
                Quiet(FrCreate(frame, kChildStyle, kind, GmCtlSkStatProc, uintptr_t(&stat), nullptr));
            }
        HFrame name = Quiet(FrCreate(frame, kChildStyle, kGmTipSkillName, CtlTextMlProc, 0, nullptr));
        FrSend(name, kCtlTextMlSetColour, &kNameColour);
        CtlTextMlSetText(name, TextEncodeString(s->nameId));
        HFrame text = Quiet(FrCreate(frame, kChildStyle, kGmTipSkillDescription, CtlTextMlProc, 0, nullptr));
        FrSend(text, kCtlTextMlSetColour, &kDescriptionColour);
        // Runs after the description child exists, since Describe looks it up by id.
        Describe();
        // Only mode 0 depends on the agent's rank and the skill's title; every mode follows the
        // preference flag.
        if (tip.mode == kGmTipSkillAtOwnRank) {
            FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
            FrRegisterBroadcast(frame, kChCliEventTitle.code);
        }
        FrRegisterBroadcast(frame, kPrEvtFlagChanged.code);
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        const float w = laidOut->clientWidth, h = laidOut->clientHeight;
        FrRect r = {0, 0, w, h};
        FrDockSize size = {};
        // The name docks first, and its docked height is kept.
        FrDock(FrGetChild(frame, kGmTipSkillName), 0x94, &r, &size);
        const float nameHeight = std::fmax(size.outHeight, 0.0f);
        r.y1 += kStatReach;
        float tallest = 0;
        for (int32_t kind : kStatOrder)
            if (HFrame stat = FrGetChild(frame, kind)) {
                // Each icon docks at the fixed width of 35 in the shifted rect, and the tallest
                // height is kept.
                FrDockSize statSize = {kFrDockWidthFixed, kStatWidth, 0, 0, 0, 0, 0};
                FrDock(stat, 0x98, &r, &statSize);
                tallest = std::fmax(tallest, statSize.outHeight);
            }
        // Worked example: a name 18 high and a tallest icon of 26 give a cut of max(18, 26 - 4) =
        // 22. The description then docks in a fresh full rect inset by 22 and then by 5.
        const float cut = std::fmax(nameHeight, std::fmax(tallest - kStatReach, 0.0f));
        r = {0, 0, w, h};
        FrRectInset(0x10, &r, cut);
        FrRectInset(0x10, &r, kGap);
        FrDock(FrGetChild(frame, kGmTipSkillDescription), 0x14, &r, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 name = {}, size = {};
        // The name and the icons are measured without limits; the scan over ids 0 to 9 finds every
        // stat child.
        FrMeasure(&name, FrGetChild(frame, kGmTipSkillName), {0, 0});
        float statWidth = 0, tallest = 0;
        for (int32_t id = 0; id <= 9; ++id)
            if (HFrame stat = FrGetChild(frame, id)) {
                FrMeasure(&size, stat, {0, 0});
                statWidth += std::fmax(size.x, kStatWidth);
                tallest = std::fmax(tallest, size.y);
            }
        // Same rule as in OnSizeChanged: the icons count 4 less than their height.
        const float line = std::fmax(tallest - kStatReach, 0.0f);
        HFrame description = FrGetChild(frame, kGmTipSkillDescription);
        // The lambda captures nothing, so the description's handle travels through the user
        // pointer and is measured at width 200.
        const float width = GmTipSkillWidth(
            name.x, statWidth,
            [](const void* user) {
                Vec2 at = {};
                FrMeasure(&at, *static_cast<const HFrame*>(user), {kMinWidth, 0});
                return at.x;
            },
            &description);
        // The description is measured at the final width. The height is the taller of name and
        // icons, plus the description, plus the 5 gap: for example max(18, 22) + 60 + 5 = 87.
        Vec2 text = {};
        FrMeasure(&text, FrGetChild(frame, kGmTipSkillDescription), {width, 0});
        *measure->size = {width, std::fmax(name.y, line) + text.y + kGap};
    }
    // Rebuilds the text from the stored record, so rank, title and preference changes show without
    // recreating the tooltip.
    void Describe() { CtlTextMlSetText(FrGetChild(frame, kGmTipSkillDescription), GmTipSkillDescription(tip)); }

private:
    // The tip leaves the mouse to its owner, which hides it on leaving.
    static HFrame Quiet(HFrame child) {
        FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        return child;
    }
};

class UpkeepTip : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmUpkeepInfoRecord*>(create[0]);
        ASSERT(record && record->skill);
        // The upkeep tooltip sets its own mouse flags, not its children's.
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        Line(0, TextEncodeString(ConstSkillGet(record->skill)->nameId), kUpkeepNameColour);
        // The target's name is shown only for view type 219; other targets, and a null encoded
        // name, fall back to string 704.
        const uint16_t* name = AvGetViewType(record->target) == kViewCharacter
                                   ? GmEncodedName(ChCliGetAgentName(record->target), "GmUpkeepInfoProc")
                                   : nullptr;
        Line(1, name ? name : TextEncodeString(kTextNotACharacter), kWhite);
        Line(2, TextEncodeString(kTextUpkeepHint), kWhite);
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        FrRect r = {0, 0, laidOut->clientWidth, laidOut->clientHeight};
        // Docks the three lines in id order with the same flags OnMeasure uses, so the measured
        // and docked sizes agree.
        for (int32_t i = 0; i < 3; ++i)
            FrDock(FrGetChild(frame, i), 0x114, &r, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        FrRect r = {0, 0, measure->availableWidth, measure->availableHeight};
        Vec2 total = {};
        for (int32_t i = 0; i < 3; ++i)
            FrDockMeasure(FrGetChild(frame, i), 0x114, &r, &total, nullptr);
        *measure->size = total;
    }

private:
    // The text is handed to CtlTextProc as its creation parameter; font 0 and the colour are set
    // afterwards.
    void Line(int32_t id, const uint16_t* text, uint32_t colour) {
        HFrame line = FrCreate(frame, kChildStyle, id, CtlTextProc, uintptr_t(text), nullptr);
        FrSetFont(line, 0);
        FrSend(line, kCtlTextSetColour, &colour);
    }
};

}  // namespace

float GmTipSkillWidth(float nameWidth, float statWidths, float (*descriptionAt200)(const void* user),
                      const void* user) {
    // Worked example: a name of 80, two icons at 35 each and the 2 pad give 152. That is under
    // 200, so the description's width at 200 is asked for, and 190 wins. A sum of 210 returns 210
    // without measuring.
    const float width = nameWidth + statWidths + kNamePad;
    return width < kMinWidth ? std::fmax(width, descriptionAt200(user)) : width;
}

const uint16_t* GmTipSkillDescription(const GmTipSkillRecord& t) {
    ASSERT(t.skill);
    ASSERT((t.flags & 0x3) != 0x3);
    const uint16_t* text = nullptr;
    switch (t.mode) {
    // Mode 0 reads the agent's current rank for the skill each time it is called.
    case kGmTipSkillAtOwnRank: text = GmSkDescribeAtRank(t.skill, GmSkGetAttributeRank(t.skill, t.agent)); break;
    case kGmTipSkillOverRanks: text = GmSkDescribe(t.skill); break;
    case kGmTipSkillAtLevel: text = GmSkDescribeAtRank(t.skill, t.level); break;
    // Any other mode fails the assertion and leaves the text null.
    default: ASSERT(!"a skill tooltip's mode is 0, 1 or 2");
    }
    // A hint follows a separator. The use hint wins when its bit is set, and either hint takes the
    // bound key's name.
    if (t.flags & (kGmTipSkillHintUse | kGmTipSkillHintOther)) {
        text = TextEncodeAppend(text, kTextSeparator);
        text = TextEncodeAppendArgs(text, t.flags & kGmTipSkillHintUse ? kTextHintUse : kTextHintOther, 10,
                                    KeyName(), 0);
    }
    return text;
}

uintptr_t GmTipSkillProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: FrAnswerTipProc(m, w); return 0;
    case kChCliEventAttribRow.code: {
        auto* t = UiCtlInstanceGetObject<SkillTip>(m);
        const ChCliAttribRowEvent* event = FrWParam(kChCliEventAttribRow, w);
        // The description is rebuilt only for a row of the tooltip's agent whose attribute is the
        // skill's.
        if (event && event->agent == t->tip.agent && event->row &&
            event->row->attribute == ConstSkillGet(t->tip.skill)->attribute)
            t->Describe();
        return 0;
    }
    case kChCliEventTitle.code: {
        auto* t = UiCtlInstanceGetObject<SkillTip>(m);
        // The event's wparam is compared directly with the skill's title.
        if (w == ConstSkillGet(t->tip.skill)->title)
            t->Describe();
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        auto* t = UiCtlInstanceGetObject<SkillTip>(m);
        // Only the concise-text preference affects the description.
        if (w && FrWParam(kPrEvtFlagChanged, w)->index == kGmSkPrefConciseText)
            t->Describe();
        return 0;
    }
    // Handled broadcasts return 0 above and never reach UiCtlInstance.
    default: return UiCtlInstance<SkillTip>(m, w, l);
    }
}

uintptr_t GmUpkeepInfoProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        // Besides the shared tip answer, the upkeep tooltip sets 0x20 in its base flags.
        FrAnswerTipProc(m, w);
        *FrWParam(kFrCodePreCreate, w)->baseFlags |= 0x20;
        return 0;
    }
    return UiCtlInstance<UpkeepTip>(m, w, l);
}
