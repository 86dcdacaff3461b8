/*
 * Shows one skill as a card of child frames: a skill picture, a name, an optional tag line, stat
 * children built by GmCtlSkListMakeStats, and a scrolling description. GmCtlSkCardProc turns the
 * owner, flags and skill codes and the watched broadcasts into either Show or RenewTexts on
 * CSkillCard, doing nothing when the value is unchanged. RenewTexts rewrites the description at
 * the owner's attribute rank, the name and the tag. It also swaps between two form tables so that
 * the name and stats move to make room for the tag line.
 */
#include "GmCtlSkCard.h"
#include "FrCodes.h"
#include "GmCtlSkList.h"
#include "GmCtlSkListLocal.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ConstSkill.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCursor.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrText.h"
#include "GmCtlSkImage.h"
#include "GmSkHelpers.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include <iterator>

// The skill card. Changing the skill rebuilds the statistics and scrolls
// the description to its top; the owner, the flags and the watched events
// only renew the texts.

namespace {

constexpr uint32_t kTextNone = 1;
constexpr uint32_t kTextTagA = 903;
constexpr uint32_t kTextTagB = 904;
constexpr const wchar_t* kLayoutTag = L"GmCtlSkList-Description-Tag";
constexpr const wchar_t* kLayoutNoTag = L"GmCtlSkList-Description-NoTag";
// Passed to GmCtlSkListMakeStats together with kGmSkCardChildCost, the first of the four stat
// child ids.
const wchar_t* const kStatNames[4] = {L"SkillStat2", L"SkillStat3", L"SkillStat4", L"SkillStat1"};

// The built-in forms, used while no form file names the layouts.
constexpr int32_t kDesign[2] = {300, 145};
// Anchored on all four sides, so the description grows and shrinks with the card.
constexpr uint32_t kAll = kFrFormLeft | kFrFormRight | kFrFormTop | kFrFormBottom;
constexpr uint32_t kTopLeft = kFrFormLeft | kFrFormTop;
constexpr uint32_t kTopWide = kFrFormLeft | kFrFormRight | kFrFormTop;
// Without a tag the name sits at y 6 and the stats at y 28; the tag form below moves the name to
// 2, adds the tag at 20 and pushes the stats to 36, with icon and description unchanged.
const FrFormTableRecord kFormNoTag[] = {
    {kGmSkCardChildIcon, 4, 4, 56, 56, kTopLeft, 56, 56},
    {kGmSkCardChildName, 66, 6, 228, 18, kTopWide, 32, 18},
    {kGmSkCardChildCost, 66, 28, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildActivation, 103, 28, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildRecharge, 140, 28, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildExtra, 177, 28, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildDescription, 4, 64, 292, 77, kAll, 32, 16},
};
const FrFormTableRecord kFormTag[] = {
    {kGmSkCardChildIcon, 4, 4, 56, 56, kTopLeft, 56, 56},
    {kGmSkCardChildName, 66, 2, 228, 18, kTopWide, 32, 18},
    {kGmSkCardChildTag, 66, 20, 228, 14, kTopWide, 32, 14},
    {kGmSkCardChildCost, 66, 36, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildActivation, 103, 36, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildRecharge, 140, 36, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildExtra, 177, 36, 35, 20, kTopLeft, 35, 20},
    {kGmSkCardChildDescription, 4, 64, 292, 77, kAll, 32, 16},
};

// A child being destroyed counts as absent, so callers never send to a frame being torn down.
HFrame Child(HFrame card, int32_t id) {
    HFrame child = FrGetChild(card, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CSkillCard : public UiClassWindow {
public:
    uint32_t skill = 0;
    uint32_t flags = 0;
    AgentId owner = 0;

    // Only the icon, description, name and tag are made here; the stat children exist only after
    // Show with a non-zero skill.
    void OnCreate(const uintptr_t*) override {
        HFrame icon = FrCreate(frame, 0, kGmSkCardChildIcon, GmCtlSkImageProc, 0, L"ImgIcon");
        FrMouseSetFlags(icon, 0, 0xFFFFFFFFu);
        const CtlViewChild content = {0, CtlTextMlProc, 0};
        FrCreate(frame, 0x20000, kGmSkCardChildDescription, UiCtlScrollViewProc, uintptr_t(&content), L"TxtDesc");
        HFrame name = FrCreate(frame, 0x80000, kGmSkCardChildName, CtlTextProc, 0, L"TxtName");
        FrSetFont(name, 8);
        HFrame tag = FrCreate(frame, 0x88000, kGmSkCardChildTag, CtlTextProc, 0, L"TxtTag");
        FrSetFont(tag, 2);
        // The tag stays hidden until RenewTexts finds a tag flag.
        FrShow(tag, 0);
        ApplyLayout(false);
        FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
        FrRegisterBroadcast(frame, kChCliEventTitle.code);
        FrRegisterBroadcast(frame, kPrEvtFlagChanged.code);
        // Renewed once so a card without a skill shows kTextNone in place of the description and
        // the name.
        RenewTexts();
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only button 0 on a card that has a skill starts a drag.
        if (!skill || !mouse || mouse->button != 0)
            return;
        GmCtlSkListBeginDrag(frame, skill, flags, owner, kGmSkCardNotifyMayDrag, kGmSkCardNotifyDragSize);
    }

    void ApplyLayout(bool tag) {
        if (tag)
            FrSetLayoutTable(frame, kLayoutTag, kDesign, uint32_t(std::size(kFormTag)), kFormTag);
        else
            FrSetLayoutTable(frame, kLayoutNoTag, kDesign, uint32_t(std::size(kFormNoTag)), kFormNoTag);
    }
    // The four stat children are destroyed and rebuilt from kGmSkCardChildCost on; skill 0 leaves
    // them gone.
    void Show(uint32_t id) {
        skill = id;
        HFrame icon = Child(frame, kGmSkCardChildIcon);
        FrSend(icon, kGmSkImageSetSkill, skill);
        FrSend(icon, kGmSkImageUnusable, GmSkIsUsableHere(skill) ? 0 : 1);
        for (int32_t child : {kGmSkCardChildExtra, kGmSkCardChildRecharge, kGmSkCardChildActivation,
                              kGmSkCardChildCost})
            if (HFrame stat = FrGetChild(frame, child))
                FrDestroy(stat);
        if (skill)
            GmCtlSkListMakeStats(frame, skill, kGmSkCardChildCost, 0, false, kStatNames);
        RenewTexts();
        // A new skill puts the description back at its top.
        CtlViewSetScrollPos(Child(frame, kGmSkCardChildDescription), 0);
    }
    void RenewTexts() {
        HFrame view = Child(frame, kGmSkCardChildDescription);
        // Text kTextNone stands for both the description and the name while the card has no skill.
        const uint16_t* description = TextEncodeString(kTextNone);
        if (skill)
            description =
                owner ? GmSkDescribeAtRank(skill, GmSkGetAttributeRank(skill, owner)) : GmSkDescribe(skill);
        if (HFrame text = CtlViewGetContent(view))
            CtlTextMlSetText(text, description);
        CtlTextSetText(Child(frame, kGmSkCardChildName),
                       TextEncodeString(skill ? ConstSkillGet(skill)->nameId : kTextNone));
        HFrame tag = Child(frame, kGmSkCardChildTag);
        // Flag 0x2 wins over 0x4: flags 0x6 show kTextTagA.
        const uint32_t tagText = flags & 0x2 ? kTextTagA : flags & 0x4 ? kTextTagB : 0;
        if (tagText) {
            CtlTextSetText(tag, TextEncodeString(tagText));
            FrShow(tag, 1);
            // The layout is reapplied on each renewal, so the tag form follows the tag's
            // visibility.
            ApplyLayout(true);
        } else {
            FrShow(tag, 0);
            ApplyLayout(false);
        }
    }
};

}  // namespace

uintptr_t GmCtlSkCardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragEnd.code:
        // break, not return, so the drag end also reaches the CSkillCard handlers.
        FrCursorDetachFrame();
        break;
    case kGmSkCardSetOwner.code: {
        CSkillCard* c = UiCtlInstanceGetObject<CSkillCard>(m);
        const AgentId owner = FrWParam(kGmSkCardSetOwner, w);
        if (c->owner != owner) {
            c->owner = owner;
            c->RenewTexts();
        }
        return 0;
    }
    case kGmSkCardSetFlags.code: {
        CSkillCard* c = UiCtlInstanceGetObject<CSkillCard>(m);
        const uint32_t flags = FrWParam(kGmSkCardSetFlags, w);
        // XOR leaves only the changed bits: old 0x2 and new 0x6 give 0x4, which renews the texts
        // but leaves the icon's dimming alone.
        const uint32_t changed = c->flags ^ flags;
        if (!changed)
            return 0;
        c->flags = flags;
        if (changed & kSkillRecordDimmed)
            FrSend(Child(m->frame, kGmSkCardChildIcon), kGmSkImageDimmed, flags & kSkillRecordDimmed);
        if (changed & (kSkillRecordTagA | kSkillRecordTagB))
            c->RenewTexts();
        return 0;
    }
    case kGmSkCardSetSkill.code: {
        CSkillCard* c = UiCtlInstanceGetObject<CSkillCard>(m);
        const uint32_t skill = FrWParam(kGmSkCardSetSkill, w);
        if (c->skill != skill)
            c->Show(skill);
        return 0;
    }
    case kChCliEventAttribRow.code: {
        CSkillCard* c = UiCtlInstanceGetObject<CSkillCard>(m);
        const auto* event = FrWParam(kChCliEventAttribRow, w);
        // Only a row for this card's owner and for the skill's own attribute changes the rank the
        // description uses.
        if (c->skill && event && event->row && event->agent == c->owner &&
            event->row->attribute == ConstSkillGet(c->skill)->attribute)
            c->RenewTexts();
        return 0;
    }
    case kChCliEventTitle.code: {
        CSkillCard* c = UiCtlInstanceGetObject<CSkillCard>(m);
        // The broadcast's wparam is compared with the skill's title.
        if (c->skill && w == ConstSkillGet(c->skill)->title)
            c->RenewTexts();
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        const auto* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kGmSkPrefConciseText)
            UiCtlInstanceGetObject<CSkillCard>(m)->RenewTexts();
        return 0;
    }
    default:
        // Unknown control codes go to the default procedure; framework codes go to the instance.
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        break;
    }
    return UiCtlInstance<CSkillCard>(m, w, l);
}
