/*
 * Shows one skill or equipment template as code text in an edit box. It is opened either for an
 * agent, whose current build or equipment is turned into code, or with a code and name handed in,
 * which are decoded. CCode keeps the decoded template and a ready flag, and each edit to the code
 * or name box decodes again. The enabled state of Save doubles as the record of whether the
 * current code is valid. Equipment waits for the item set's record, a broadcast that
 * TemplatesCodeProc routes to the instance. Apply, Save and Link act on the kept template: putting
 * it on the controlled character, broadcasting it to the save dialog, or inserting a bracketed
 * name and code into the chat input.
 */
#include "Templates.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliQuery.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmAgentName.h"
#include "GmChat.h"
#include "GmItemHelpers.h"
#include "ItCli.h"
#include "Log.h"
#include "PyCli.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cstring>

// The code dialog: a template as its code text and back, applied to the
// own character, handed to the save dialog or linked into the chat input.

namespace {

constexpr uint32_t kPathMax = kAcctCliTemplateNameMax;
constexpr uint32_t kTextClose = 24, kTextApply = 50491, kTextSave = 50492, kTextLink = 59954;
constexpr uint32_t kTextCodeLabel = 59956, kTextNameLabel = 50801, kTextLiteral = 8;
constexpr uint32_t kTextSkillsOf = 58904, kTextEquipOf = 58903;
constexpr uint32_t kTextOwnSkills = 44160, kTextOwnEquip = 59955;
constexpr uint32_t kNameSlot = 5;
constexpr uint32_t kStyle = 0x20300;
constexpr float kBoxWidth = 300, kButtonMinWidth = 100;

// A child that is already being destroyed counts as missing, so callers get 0 for it just as for a
// child that does not exist.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CCode : public UiClassWindow {
public:
    EquipTemplate equip{};
    SkillTemplate skill{};
    Array<uint16_t> agentName;  // encoded, as the character client names the agent
    uint32_t agent = 0;
    // Set once skill or equip holds something: read from the agent, taken from an item set's
    // record, or after any decode, valid or not. FillCode does nothing before that.
    bool ready = false;
    // Stays kTemplateKindNone only until OnCreate copies the record's kind, which the assert
    // limits to 0 or 1.
    uint32_t kind = kTemplateKindNone;

    HFrame CodeBox() const { return Live(frame, kTemplatesCodeChildCode); }
    HFrame NameBox() const { return Live(frame, kTemplatesCodeChildName); }
    HFrame Summary() const { return Live(frame, kTemplatesCodeChildSummary); }
    // Count 1 means only the terminator was added because no name was encoded. The encoded empty
    // literal is then passed as the text argument instead.
    const uint16_t* AgentName() const {
        return agentName.Count() > 1 ? agentName.Data() : TextEncodeStringArgs(kTextLiteral, 7, L"", 0);
    }

    void OnCreate(const uintptr_t* create) override {
        const auto* r = reinterpret_cast<const TemplatesCodeRecord*>(create[0]);
        // The record is read only here; later code uses only the copied agent and kind.
        ASSERT(r && r->kind <= 1 && r->code);
        agent = r->agent;
        kind = r->kind;
        if (agent) {
            const wchar_t* name = ChCliGetAgentName(agent);
            if (!name)
                LogPrintfA(2, "TemplatesCodeProc(): agent %u has no name yet", agent);
            if (const uint16_t* text = GmEncodedName(name, "TemplatesCodeProc"))
                for (const uint16_t* p = text; *p; ++p)
                    agentName.Add(*p);
            // The terminator is added even when GmEncodedName gives nothing, which leaves one
            // element and makes AgentName fall back.
            agentName.Add(0);
        }
        const struct {
            int32_t id;
            uint32_t text;
        } kButtons[] = {{kTemplatesCodeChildClose, kTextClose},
                        {kTemplatesCodeChildApply, kTextApply},
                        {kTemplatesCodeChildSave, kTextSave},
                        {kTemplatesCodeChildLink, kTextLink}};
        for (const auto& b : kButtons)
            FrCreate(frame, kStyle, b.id, UiCtlButtonProc, uintptr_t(TextEncodeString(b.text)), nullptr);
        FrCreate(frame, kStyle, kTemplatesCodeChildCodeLabel, CtlTextProc, uintptr_t(TextEncodeString(kTextCodeLabel)),
                 nullptr);
        FrCreate(frame, kStyle, kTemplatesCodeChildNameLabel, CtlTextProc, uintptr_t(TextEncodeString(kTextNameLabel)),
                 nullptr);
        FrCreate(frame, 0x300, kTemplatesCodeChildCode, UiCtlEditProc, 0, nullptr);
        HFrame name = FrCreate(frame, kStyle, kTemplatesCodeChildName, UiCtlEditProc, 0, nullptr);
        // The name is capped at kPathMax, the same size as the buffer Link reads it into.
        FrSend(name, kCtlEditSetMaximum, kPathMax);
        HFrame summary = FrCreate(frame, 0x300, kTemplatesCodeChildSummary, TemplatesSummaryProc, 0, nullptr);
        FrSend(summary, kTemplatesSummarySetAgent, agent);
        // Skills are read from the agent at once. Equipment needs the item set's record, so ready
        // stays false and FillCode returns until OnEquipmentRecord fills the template.
        if (agent) {
            if (kind == kTemplateKindSkill) {
                TemplatesSkillFromAgent(agent, &skill);
                ready = true;
            } else if (const uint32_t items = GmGetAgentItems(agent)) {
                ItCliRequestEquipmentRecord(items);
            } else {
                LogPrintfA(2, "TemplatesCodeProc(): agent %u has no item set", agent);
            }
            FillCode();
        } else {
            FrSend(summary, kTemplatesSummarySetCaption, r->name ? r->name : L"");
            CtlEditSetText(name, r->name ? r->name : L"");
            CtlEditSetText(CodeBox(), r->code);
            Decode();
        }
        UpdateSummary();
        // Registered so that TemplatesCodeProc receives these broadcasts before the instance's own
        // handling.
        FrRegisterBroadcast(frame, kItCliEventEquipmentRecord.code);
        FrRegisterBroadcast(frame, kPyCliEventLock.code);
        // Whether a skill template fits turns on the primary profession.
        FrRegisterBroadcast(frame, kChCliEventProfessions.code);
    }
    void OnDestroy() override { agentName.Free(); }

    // Writes the kept template's code into the code box and enables the buttons as for valid code.
    // For the controlled character it also asks for the own-build name text, which comes back
    // through OnTextDecoded on kNameSlot into the name box.
    void FillCode() {
        if (!ready)
            return;
        Array<wchar_t> code;
        if (kind == kTemplateKindSkill)
            AcctCliSkillsToCode(&skill, &code);
        else
            AcctCliEquipmentToCode(&equip, &code);
        CtlEditSetText(CodeBox(), code.Data());
        code.Free();
        if (agent && agent == ChCliGetControlledAgentId())
            FrDecodeText(frame,
                         TextEncodeStringArgs(kind == kTemplateKindSkill ? kTextOwnSkills : kTextOwnEquip, 10,
                                              AgentName(), 0),
                         kNameSlot);
        UpdateButtons(true);
    }

    void Decode() {
        Array<wchar_t> text;
        text.Make(kPathMax * 4);
        // The code text is read into kPathMax * 4 characters.
        CtlEditGetText(CodeBox(), text.Data(), text.Count());
        uint32_t result = kAcctCliResultOk;
        const uint32_t valid = kind == kTemplateKindSkill ? AcctCliCodeToSkills(text.Data(), &skill, &result)
                                                          : AcctCliCodeToEquipment(text.Data(), &equip, &result);
        text.Free();
        // Validity is the converter's return value. Ready is set even for invalid text, so the
        // summary shows an empty entry instead of waiting.
        UpdateButtons(valid != 0);
        ready = true;
        UpdateSummary();
    }

    // Apply is for the own character, whoever the dialog was opened for.
    void UpdateButtons(bool valid) {
        const uint32_t controlled = ChCliGetControlledAgentId();
        bool applicable = false;
        if (valid && controlled) {
            // Example: a valid skill code while the party is locked enables Save, and Link once a
            // name is typed, but not Apply.
            applicable = kind == kTemplateKindEquip
                             ? TemplatesEquipCanApply(controlled, &equip, nullptr, nullptr) != 0
                             : TemplatesSkillCanApply(controlled, &skill, nullptr) && !PyCliIsPartyLocked();
        }
        uint32_t nameLength = 0;
        FrSend(NameBox(), kCtlEditGetLength, {}, &nameLength);
        FrEnable(Live(frame, kTemplatesCodeChildApply), applicable ? 1 : 0);
        FrEnable(Live(frame, kTemplatesCodeChildSave), valid ? 1 : 0);
        FrEnable(Live(frame, kTemplatesCodeChildLink), valid && nameLength ? 1 : 0);
        // Zeroing both templates leaves nothing of an earlier valid code behind after invalid
        // text.
        if (!valid) {
            memset(&skill, 0, sizeof skill);
            memset(&equip, 0, sizeof equip);
        }
    }

    // Reads validity back from Save's enabled state, so it has to run after UpdateButtons for the
    // current code.
    void UpdateSummary() {
        HFrame summary = Summary();
        if (agent)
            FrSend(summary, kTemplatesSummarySetHeader,
                   TextEncodeStringArgs(kind == kTemplateKindSkill ? kTextSkillsOf : kTextEquipOf, 10, AgentName(), 0));
        const bool valid = FrIsEnabled(Live(frame, kTemplatesCodeChildSave)) != 0;
        if (!ready || !valid)
            FrSend(summary, kTemplatesSummarySetEntry, 0u);
        else if (kind == kTemplateKindSkill)
            FrSend(summary, kTemplatesSummarySetSkill, &skill);
        else
            FrSend(summary, kTemplatesSummarySetEquip, &equip);
        FrClearContent(frame);
    }

    void Apply() {
        const uint32_t controlled = ChCliGetControlledAgentId();
        // The button is pressed only while the template fits; it is tested
        // again, the state may have moved on.
        if (!controlled || !FrIsEnabled(Live(frame, kTemplatesCodeChildApply)))
            return;
        if (kind == kTemplateKindSkill) {
            if (TemplatesSkillCanApply(controlled, &skill, nullptr))
                TemplatesSkillApply(controlled, &skill);
        } else if (TemplatesEquipCanApply(controlled, &equip, nullptr, nullptr)) {
            TemplatesEquipApply(controlled, &equip);
        }
    }

    void Save() {
        TemplatesSaveRecord record{};
        record.kind = kind;
        // Agent 0 makes the save dialog take the template from this record instead of from a
        // character.
        record.agent = 0;
        if (kind == kTemplateKindSkill)
            record.skill = skill;
        else
            record.equip = equip;
        FrBroadcast(kTemplatesEvtSave, &record);
    }

    void Link() {
        Array<wchar_t> code;
        if (kind == kTemplateKindEquip) {
            AcctCliEquipmentToCode(&equip, &code);
        } else {
            // Bar skills are linked as templates keep them (3068 becomes 411). Empty slots and ids
            // outside the skill table stay as they are, because TemplatesBaseSkill needs a row.
            SkillTemplate base = skill;
            for (uint32_t slot = 8; slot-- > 0;)
                if (base.skills[slot] && base.skills[slot] < ConstSkillTable().Count())
                    base.skills[slot] = TemplatesBaseSkill(base.skills[slot]);
            AcctCliSkillsToCode(&base, &code);
        }
        wchar_t name[kPathMax] = {};
        CtlEditGetText(NameBox(), name, kPathMax);
        Array<wchar_t> link;
        // Example: name Tank and code XYZ give the chat text [Tank;XYZ].
        StrAppendPrintfW(&link, L"[%s;%s]", name, code.Data());
        FrBroadcast(kGmChatEvtInsertText, link.Data());
        link.Free();
        code.Free();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTemplatesCodeChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        case kTemplatesCodeChildApply:
            if (n->code == kCtlBtnNotifyClicked.code)
                Apply();
            return;
        case kTemplatesCodeChildSave:
            if (n->code == kCtlBtnNotifyClicked.code)
                Save();
            return;
        case kTemplatesCodeChildLink:
            if (n->code == kCtlBtnNotifyClicked.code)
                Link();
            return;
        // Both boxes decode again: the code to refresh the template, the name because Link's
        // enabling depends on the name's length.
        case kTemplatesCodeChildCode:
        case kTemplatesCodeChildName:
            if (n->code == kCtlEditNotifyChanged.code)
                Decode();
            return;
        default:
            return;
        }
    }

    // Only the text requested in FillCode, on kNameSlot, fills the name box.
    void OnTextDecoded(const FrDecodedText* decoded) override {
        if (decoded && decoded->slot == kNameSlot && decoded->text)
            CtlEditSetText(NameBox(), decoded->text);
    }

    // Takes the first record for the agent's current item set while an equipment template is still
    // awaited. Records that arrive after ready, or for other item sets, are ignored.
    void OnEquipmentRecord(const uint32_t* record) {
        if (ready || !agent || kind != kTemplateKindEquip || !record || record[0] != GmGetAgentItems(agent))
            return;
        TemplatesEquipFromItemSet(record[0], &equip);
        ready = true;
        FillCode();
        UpdateSummary();
    }

    // The summary at the top, the name and code rows, the buttons below.
    template <class Place>
    void Rows(FrRect* rest, Place place) {
        const float h = FrGetFontHeight(frame);
        place(Summary(), rest, kFrDockTop | kFrDockCentre | kFrDockCutHeight, nullptr, 0.0f);
        for (int32_t pair : {0, 1}) {
            const int32_t label = pair ? kTemplatesCodeChildCodeLabel : kTemplatesCodeChildNameLabel;
            const int32_t box = pair ? kTemplatesCodeChildCode : kTemplatesCodeChildName;
            // A gap of half the font height goes above each pair; pair 0 is the name row, pair 1
            // the code row.
            place(HFrame{}, rest, kFrDockTop, nullptr, h / 2);
            Vec2 measured{};
            FrMeasure(&measured, Live(frame, box), {kBoxWidth, 0});
            // The label is made at least as tall as the box measured at 300 wide, so both share
            // one row height.
            FrDockSize labelSize = {kFrDockHeightAtLeast, 0, measured.y, 0, 0, 0, 0};
            FrRect row = *rest;
            place(Live(frame, label), &row, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &labelSize, 0.0f);
            place(HFrame{}, &row, kFrDockLeft, nullptr, h / 2);
            FrDockSize boxSize = {kFrDockWidthFixed, kBoxWidth, 0, 0, 0, 0, 0};
            place(Live(frame, box), &row, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &boxSize, 0.0f);
            // Carries the row's remaining extent back into rest, so the next pair is placed below
            // this one.
            rest->y1 = row.y1;
        }
        place(HFrame{}, rest, kFrDockTop, nullptr, h / 2);
        FrRect row = *rest;
        // Docked right in turn, so Close sits at the far right, then Save, Apply and Link
        // leftward, each at least 100 wide with a half-font-height gap.
        for (int32_t id : {int32_t(kTemplatesCodeChildClose), int32_t(kTemplatesCodeChildSave),
                           int32_t(kTemplatesCodeChildApply), int32_t(kTemplatesCodeChildLink)}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            place(Live(frame, id), &row, kFrDockTop | kFrDockRight | kFrDockCutWidth, &size, 0.0f);
            place(HFrame{}, &row, kFrDockRight, nullptr, h / 2);
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        Rows(&rest, [](HFrame f, FrRect* rect, uint32_t flags, FrDockSize* size, float inset) {
            if (f)
                FrDock(f, flags, rect, size);
            else
                FrRectInset(flags, rect, inset);
        });
    }

    // Mirrors Rows without docking. Width is the largest of the summary, label + h/2 + 300, and
    // the buttons' sum of max(width, 100) + h/2. Example: h 16, summary 100 high, box 20, label
    // 16, tallest button 24 gives height 100 + 2 * (8 + 20) + 8 + 24 = 188.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float h = FrGetFontHeight(frame);
        Vec2 summary{}, label{}, box{}, button{};
        // Only a skill summary is measured against the box width; an equipment summary is measured
        // unconstrained.
        FrMeasure(&summary, Summary(), {kind == kTemplateKindSkill ? kBoxWidth : 0, 0});
        // The code label's size stands for both labels.
        FrMeasure(&label, Live(frame, kTemplatesCodeChildCodeLabel), {0, 0});
        FrMeasure(&box, CodeBox(), {kBoxWidth, 0});
        float buttons = 0, tallest = 0;
        for (int32_t id : {int32_t(kTemplatesCodeChildClose), int32_t(kTemplatesCodeChildSave),
                           int32_t(kTemplatesCodeChildApply), int32_t(kTemplatesCodeChildLink)}) {
            FrMeasure(&button, Live(frame, id), {0, 0});
            buttons += std::max(button.x, kButtonMinWidth) + h / 2;
            tallest = std::max(tallest, button.y);
        }
        m->size->x = std::max({summary.x, label.x + h / 2 + kBoxWidth, buttons});
        m->size->y = summary.y + 2 * (h / 2 + std::max(label.y, box.y)) + h / 2 + tallest;
    }
};

}  // namespace

// The broadcasts registered in OnCreate are handled first. Other codes at or past
// kFrFirstControlCode go to the default frame handling, and the rest go to the CCode instance.
uintptr_t TemplatesCodeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kItCliEventEquipmentRecord.code:
        UiCtlInstanceGetObject<CCode>(m)->OnEquipmentRecord(FrWParam(kItCliEventEquipmentRecord, w));
        return 0;
    case kPyCliEventLock.code:
    case kChCliEventProfessions.code: {
        // Still waiting for an item set's record, there is nothing to
        // decode yet: decoding would end the wait.
        CCode* code = UiCtlInstanceGetObject<CCode>(m);
        if (code->ready)
            code->Decode();
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CCode>(m, w, l);
}
