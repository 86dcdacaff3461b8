/*
 * Runs the skill trainer's page. The open record's skill and flag pairs become entries of a skill
 * list, each one marked known or flagged. The cost text and the Accept button follow the
 * selection, the carried gold and the unspent skill points. Accept sends the chosen skill with
 * kVnLearnRequestMark through the replaceable services and keeps it in pending. The wait ends when
 * a skill-gained event names that skill (sound and cost refresh), or when a service-value failure
 * of this kind clears it and shows an error dialog. VnLearnSkillProc routes the registered
 * broadcasts to the page object and passes the other codes to UiCtlInstance.
 */
#include "VnLearnSkill.h"
#include "VnLocal.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliSkillBar.h"
#include "ConstChar.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "GmCtlSkList.h"
#include "GmSkHelpers.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiError.h"
#include <iterator>

namespace {

constexpr uint32_t kTextAccept = 1039, kTextCancel = 967, kTextCost = 1047;
constexpr uint32_t kTextLiteral = 8, kTextSeparator = 9, kTextPoints = 2507;
constexpr uint32_t kTextTwoProfessions = 58900, kTextOneProfession = 58901;
constexpr uint32_t kSoundLearned = 144759;
constexpr uint32_t kCostColour = 0xFFF0F0F0u;
// LinkedOf returns this both for a linked id past the table and for one equal to it, so callers
// only compare against kNoSkill.
constexpr uint32_t kNoSkill = kConstSkillCount;  // a linked skill id that names none
constexpr uint32_t kFlagNoKnownMark = 0x10;     // never shown as known
constexpr uint32_t kFlagVariant = 0x400000;     // the variant of its linked skill
// An entry's state: kStateKnown sets bit 0, which UpdateCost reads as known and which keeps Accept
// off; kStateFlag carries the pair's flag.
constexpr uint32_t kStateKnown = 0x3, kStateFlag = 0x4;
constexpr uint32_t kMapFlagVariant = 0x40000, kMapTypeVariant = 4;
constexpr uint32_t kSkillNotListed = 3;  // gaining it changes no entry

// Returns 1 when the map's flags have kMapFlagVariant or its type is kMapTypeVariant, else 0; each
// page reads it once, in OnCreate.
uint32_t RealVariantMode() {
    return (MsCliGetMapFlags() & kMapFlagVariant) || MsCliGetMapType() == kMapTypeVariant ? 1 : 0;
}
// The default services; VnLearnSkillSetServices points s_services at a test's table, and null puts
// this one back.
constexpr VnLearnSkillServices kReal = {RealVariantMode, ChCliSend41};
const VnLearnSkillServices* s_services = &kReal;

// The built-in layout, used while no form file names "VnLearnSkill".
constexpr int32_t kDesign[2] = {400, 420};
// Each row gives a child id, then x, y, width and height in the 400 by 420 design, then the sides
// it is anchored to. The list stretches every way, the cost text follows the bottom and both
// sides, and each button keeps to its own bottom corner.
constexpr uint32_t kAll = kFrFormLeft | kFrFormRight | kFrFormTop | kFrFormBottom;
const FrFormTableRecord kForm[] = {
    {kVnLearnChildList, 8, 8, 384, 320, kAll, 200, 160},
    {kVnLearnChildCost, 8, 334, 384, 40, kFrFormLeft | kFrFormRight | kFrFormBottom, 100, 20},
    {kVnLearnChildAccept, 8, 384, 120, 28, kFrFormLeft | kFrFormBottom, 60, 24},
    {kVnLearnChildCancel, 272, 384, 120, 28, kFrFormRight | kFrFormBottom, 60, 24},
};

// A linked id at or past the skill table's count becomes kNoSkill, so any other result indexes an
// existing row.
uint32_t LinkedOf(uint32_t skill) {
    const uint32_t linked = GmSkLinkedSkill(ConstSkillGet(skill));
    return linked < ConstSkillTable().Count() && linked != kNoSkill ? linked : kNoSkill;
}

// Before the player's inventory exists the carried gold counts as 0, so any non-zero gold cost
// reads as unaffordable.
uint32_t CarriedGold() { return ItCliHasPlayerInventory() ? ItCliGetGoldCharacter() : 0; }

// Appends the tag only when warn is set, so the opening and closing calls must be given the same
// condition to stay paired.
void Wrap(Array<uint16_t>* buffer, bool warn, const wchar_t* tag) {
    if (warn)
        TextAppendToBuffer(buffer, kTextLiteral, 7, tag, 0);
}

// The points part of a cost: nothing for 0 points; in the warning colour
// when the character has too few and warn is set; the separator after it.
bool VnCostAppendPoints(Array<uint16_t>* buffer, uint32_t points, const uint16_t* separator, bool warn) {
    // Zero points also skips the separator, and this part then counts as affordable, so gold alone
    // decides.
    if (!points)
        return true;
    const bool affordable = VnUnspentSkillPoints() >= points;
    Wrap(buffer, !affordable && warn, L"<c=@Warning>");
    TextAppendToBuffer(buffer, kTextPoints, 1, points, 0);
    Wrap(buffer, !affordable && warn, L"</c>");
    TextAppendStringToBuffer(buffer, separator);
    return affordable;
}

bool VnCostAppendGold(Array<uint16_t>* buffer, uint32_t gold, bool warn) {
    // Gold is always printed, even 0; affordable compares the carried gold with it.
    const bool affordable = CarriedGold() >= gold;
    Wrap(buffer, !affordable && warn, L"<c=@Warning>");
    TextAppendStringToBuffer(buffer, ItCliFormatGold(gold, 1));
    Wrap(buffer, !affordable && warn, L"</c>");
    return affordable;
}

// Appends points, separator and gold in that order and is true only when both parts are
// affordable; both are appended even when the first fails, so the text stays complete.
bool VnCostText(Array<uint16_t>* buffer, uint32_t gold, uint32_t points, bool warn) {
    const bool pointsOk = VnCostAppendPoints(buffer, points, TextEncodeString(kTextSeparator), warn);
    const bool goldOk = VnCostAppendGold(buffer, gold, warn);
    return pointsOk && goldOk;
}

class CVnLearnSkillPage : public UiClassWindow {
public:
    // Non-zero while a request waits for the server, which keeps Accept off. It must equal the id
    // the gained event reports, which is the base skill when a variant was chosen.
    uint32_t pending = 0;  // the skill whose learning was asked for
    // Set from the services at creation; Shown uses it to put linked variants in place of base
    // skills.
    bool variant = false;

    // A child that is missing or being destroyed yields 0; callers that may run during teardown
    // test for it before sending.
    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        return child && !FrIsDestroying(child) ? child : 0;
    }

    // Order matters: the children must exist before Offer and UpdateCost send to them, and the
    // broadcasts are registered last, once the page has its first state.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnLearnSkillRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnLearnSkill);
        variant = s_services->variantMode() != 0;
        FrCreate(frame, 0x220000, kVnLearnChildAccept, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextAccept)),
                 L"BtnAccept");
        FrCreate(frame, 0x220000, kVnLearnChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 L"BtnCancel");
        HFrame list = FrCreate(frame, 0, kVnLearnChildList, GmCtlSkListProc, 0, L"ListStock");
        FrSend(list, kGmSkListSetOptions, uint32_t(-3));
        FrSend(list, kGmSkListSetOwner, ChCliGetControlledAgentId());
        FrSend(list, kGmSkListSetKind, 3);
        HFrame cost = FrCreate(frame, 0, kVnLearnChildCost, CtlTextMlProc, 0, L"TxtCost");
        FrSend(cost, kCtlTextMlSetColour, &kCostColour);
        FrSetLayoutTable(frame, L"VnLearnSkill", kDesign, uint32_t(std::size(kForm)), kForm);
        // The offer comes from the server: a count without its pairs is
        // refused, a skill without a row is left out by the list.
        if (record->count && !record->pairs)
            LogPrintfA(2, "VnLearnSkillProc(): %u skills without their ids", record->count);
        else
            for (uint32_t i = 0; i < record->count; ++i)
                Offer(record->pairs[i]);
        UpdateCost();
        SetCaption(list);
        for (uint32_t code : {kChCliEventProfessions.code, uint32_t(kSkillEventCopiesAdded.code), kChCliEventStat.code, uint32_t(kChCliEventServiceValue.code),
                              kItCliEventGoldCarried.code})
            FrRegisterBroadcast(frame, code);
    }
    // Accept sends the request, Cancel asks the parent to close the page, and a new selection in
    // the list recomputes the cost and Accept's state.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kVnLearnChildAccept && n->code == kCtlBtnNotifyClicked.code)
            Learn();
        else if (n->childId == kVnLearnChildCancel && n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kVnPageNotifyClose);
        else if (n->childId == kVnLearnChildList && n->code == kGmSkListNotifySelected.code)
            UpdateCost();
    }

    void Offer(const VnLearnSkillPair& pair) {
        // Skill 0 and ids at or past the table's count are logged and dropped, so ConstSkillGet
        // below only sees existing rows.
        if (pair.skill == 0 || pair.skill >= ConstSkillTable().Count()) {
            LogPrintfA(2, "VnLearnSkillProc(): skill %u has no row; not offered", pair.skill);
            return;
        }
        uint32_t state = pair.flag ? kStateFlag : 0;
        const ConstSkill::CSkill* s = ConstSkillGet(pair.skill);
        // Skills with kFlagNoKnownMark never get the known bits, so they stay learnable even when
        // listed.
        if (!(s->flags & kFlagNoKnownMark) && ChCliIsSkillListed(pair.skill))
            state |= kStateKnown;
        // The entry carries the id the list shows, which in variant mode may be the linked variant
        // rather than the offered skill.
        const SkillRecord entry = {Shown(pair.skill), state};
        FrSend(Child(kVnLearnChildList), kGmSkListAdd, &entry);
    }
    // In variant mode a base skill shows as its variant.
    uint32_t Shown(uint32_t skill) const {
        // A skill already flagged as a variant, or any skill outside variant mode, shows as
        // itself; otherwise it shows as its linked skill if it has one. Example: base 40 linked to
        // 41 shows as 41 in variant mode.
        if (!variant || (ConstSkillGet(skill)->flags & kFlagVariant))
            return skill;
        const uint32_t linked = LinkedOf(skill);
        return linked != kNoSkill ? linked : skill;
    }
    // A zero record stands for no selection, as when the list child is gone.
    SkillRecord Selected() const {
        SkillRecord r = {};
        if (HFrame list = Child(kVnLearnChildList))
            FrSend(list, kGmSkListGetSelection, {}, &r);
        return r;
    }
    void SetCaption(HFrame list) {
        const AgentId me = ChCliGetControlledAgentId();
        // Professions come from the server: one beyond the table is shown as none.
        const uint32_t professions = ConstCharProfessionTable().Count();
        uint32_t primary = ChCliGetPrimaryProfession(me), secondary = ChCliGetSecondaryProfession(me);
        // Example with 10 rows: primary 12 and secondary 3 become 0 and 3, and the log line keeps
        // the server's values from before they were replaced.
        if (primary >= professions || secondary >= professions) {
            LogPrintfA(2, "VnLearnSkillProc(): professions %u and %u have no rows; shown as none", primary, secondary);
            primary = primary < professions ? primary : 0;
            secondary = secondary < professions ? secondary : 0;
        }
        // A secondary of 0, including one just replaced, picks the one-profession text with only
        // the primary's name.
        const uint16_t* text =
            secondary ? TextEncodeStringArgs(kTextTwoProfessions, 10,
                                             TextEncodeString(ConstCharProfessionNameId(primary)), 11,
                                             TextEncodeString(ConstCharProfessionNameId(secondary)), 0)
                      : TextEncodeStringArgs(kTextOneProfession, 10,
                                             TextEncodeString(ConstCharProfessionNameId(primary)), 0);
        FrSend(list, kGmSkListSetCaption, text);
    }
    void UpdateCost() {
        const SkillRecord selected = Selected();
        // Points already spent are all points minus unspent ones, with a negative difference taken
        // as 0 before the learn cost is looked up. Example: 30 points with 5 unspent gives 25.
        const int32_t spent = VnGetServices()->charStat(kVnStatSkillPoints) - VnGetServices()->charStat(kVnStatUnspent);
        const uint32_t gold = ChCliGetLearnCost(spent > 0 ? uint32_t(spent) : 0);
        // Accept needs a selection, no pending request, an entry without the known bit, enough
        // gold and at least one unspent point.
        const bool enable = selected.skill && !pending && !(selected.flags & 1) && CarriedGold() >= gold &&
                            VnUnspentSkillPoints() != 0;
        if (HFrame accept = Child(kVnLearnChildAccept))
            FrEnable(accept, enable ? 1 : 0);
        Array<uint16_t> buffer;
        // Each skill costs one point plus the gold; warn colours whichever part the character
        // can't pay.
        VnCostText(&buffer, gold, 1, true);
        // Terminates the built text so its data can be passed as a string argument.
        buffer.Add(0);
        if (HFrame cost = Child(kVnLearnChildCost))
            CtlTextMlSetText(cost, TextEncodeStringArgs(kTextCost, 10, buffer.Data(), 0));
    }
    void Learn() {
        ASSERT(!pending);
        SkillRecord selected = Selected();
        ASSERT(selected.skill);
        uint32_t skill = selected.skill;
        // A selected variant is sent as its linked base skill, and pending holds that id, so the
        // gained event for the base skill ends the wait.
        if ((ConstSkillGet(skill)->flags & kFlagVariant) && LinkedOf(skill) != kNoSkill)
            skill = LinkedOf(skill);
        s_services->sendChoice(skill | kVnLearnRequestMark);
        pending = skill;
        // Accept goes off at once; UpdateCost would also keep it off while pending is set.
        if (HFrame accept = Child(kVnLearnChildAccept))
            FrEnable(accept, 0);
    }
    void OnSkillGained(uint32_t skill) {
        // A gained skill still in the list is replaced by a known entry under its shown id, which
        // drops the pair's flag bit. kSkillNotListed and ids past the table change no entry.
        if (skill != kSkillNotListed && skill < ConstSkillTable().Count()) {
            const uint32_t shown = Shown(skill);
            HFrame list = Child(kVnLearnChildList);
            uint32_t count = 0;
            FrSend(list, kGmSkListCount, shown, &count);
            if (count) {
                FrSend(list, kGmSkListRemove, shown);
                const SkillRecord entry = {shown, kStateKnown};
                FrSend(list, kGmSkListAdd, &entry);
            }
        }
        // Only the awaited skill ends the wait; any other gain just re-marks its entry.
        if (pending && skill == pending) {
            pending = 0;
            VnPlaySound(kSoundLearned);
            UpdateCost();
        }
    }
    void OnFailed(const ChCliServiceValueEvent* record) {
        // Failures of other service kinds are ignored; a failure of this kind clears pending and
        // refreshes Accept before the error shows.
        if (!record || record->kind != kVnLearnSkill)
            return;
        if (pending) {
            pending = 0;
            UpdateCost();
        }
        // The previous error dialog is destroyed first because the new one takes the same child
        // id.
        if (HFrame old = FrGetChild(frame, kVnLearnChildError))
            FrDestroy(old);
        UiShowErrorDialog(frame, kVnLearnChildError, TextEncodeString(VnErrorTextId(kVnLearnSkill, record->value)), 0, 0);
    }
};

}  // namespace

// Null restores kReal; the pointer is kept, so the given table must outlive its use.
void VnLearnSkillSetServices(const VnLearnSkillServices* services) { s_services = services ? services : &kReal; }

uintptr_t VnLearnSkillProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // A professions change of the controlled character closes the page; events for other agents or
    // with a zero agent are ignored.
    case kChCliEventProfessions.code: {
        const ChCliProfessionsEvent* record = FrWParam(kChCliEventProfessions, w);
        if (record && record->agent && record->agent == ChCliGetControlledAgentId())
            FrNotify(m->frame, kVnPageNotifyClose);
        return 0;
    }
    case kSkillEventCopiesAdded.code:
        if (const SkillInventoryEvent* e = FrWParam(kSkillEventCopiesAdded, w))
            UiCtlInstanceGetObject<CVnLearnSkillPage>(m)->OnSkillGained(e->skill);
        return 0;
    case kChCliEventStat.code:
        // Only the unspent points statistic triggers a cost refresh; other statistics are ignored.
        if (w == kVnStatUnspent)
            UiCtlInstanceGetObject<CVnLearnSkillPage>(m)->UpdateCost();
        return 0;
    case kChCliEventServiceValue.code:
        UiCtlInstanceGetObject<CVnLearnSkillPage>(m)->OnFailed(FrWParam(kChCliEventServiceValue, w));
        return 0;
    case kItCliEventGoldCarried.code:
        UiCtlInstanceGetObject<CVnLearnSkillPage>(m)->UpdateCost();
        return 0;
    // Control codes the page doesn't handle stop here with 0; the rest, such as creation and child
    // notifications, go to the page object.
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CVnLearnSkillPage>(m, w, l);
    }
}
