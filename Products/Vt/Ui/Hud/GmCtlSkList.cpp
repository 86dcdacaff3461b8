/*
 * Builds the skill list window: a scroll view whose frame list holds one group child per grouping
 * value, drop-down menus for grouping, view mode and, on sealed maps, a sealed pick, an optional
 * card for the selected skill, and a caption. Records enter through Add, which asks
 * GmCtlSkListGroupOf for the record's group id, order and heading under the current grouping key
 * and creates the group on its first record. Menu choices only write preferences; the preference
 * broadcast comes back to SetGroupKey or SetViewMode, which regroup every record or push the mode
 * to each group. Group open states come from stored state looked up by owner, kind, grouping and
 * group id.
 */
#include "GmCtlSkList.h"
#include "FrCodes.h"
#include "GmCtlSkCard.h"
#include "GmCtlSkListLocal.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmSkHelpers.h"
#include "Handle.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiDrop.h"
#include "UiTip.h"
#include <cmath>
#include <cwchar>
#include <iterator>

// The skill list: groups of skill entries under menus for the grouping and
// the view mode, over a card that shows the selected skill.

namespace {

// Both start outside every valid grouping and view mode, so the first SetGroupKey and SetViewMode
// calls in OnCreate never return early as unchanged.
constexpr uint32_t kNoKey = 8;
constexpr uint32_t kNoMode = 3;
constexpr uint32_t kFirstKind = 5;  // a new list keeps every group open
// Preference numbers read when the sealed menu reports a pick; the five class flags follow from
// 73.
constexpr uint32_t kPrefSealedCount = 35;
constexpr uint32_t kPrefSealedClass0 = 73;  // flags 73..77

// ---- Groupings -------------------------------------------------------------

const uint16_t* Text(uint32_t id) { return TextEncodeString(id); }

// Groups by attribute id, else by title id plus 52, else into group 51; orders 0, 1 and 2 put
// attribute groups before title groups before the rest. The assertion requires that no skill
// carries both an attribute and a title.
GmSkListGroupInfo KeyAttribute(const ConstSkill::CSkill* s) {
    const bool attribute = s->attribute != 51;
    const bool title = s->title != kConstSkillTitleNone;
    ASSERT(!(attribute && title));
    if (attribute)
        return {s->attribute, 0, GmSkGetAttributeName(s->id)};
    if (title)
        return {uint32_t(s->title) + 52, 1, Text(ConstTitleGet(s->title)->nameId)};
    return {51, 2, Text(886)};
}

// The list groups by the byte the account's unlock groups are kept by.
GmSkListGroupInfo KeyChapter(const ConstSkill::CSkill* s) {
    // Chapter 0 and chapters past the chapter table share one fixed heading; the chapter serves as
    // both group id and order.
    const uint32_t chapter = s->group;
    if (!chapter || chapter >= ConstChapterTable().Count())
        return {chapter, int32_t(chapter), Text(888)};
    return {chapter, int32_t(chapter), Text(ConstChapterGroupLabelId(chapter))};
}

GmSkListGroupInfo KeyCost(const ConstSkill::CSkill* s) {
    // Energy costs order after adrenaline costs, which order after no cost: energy 5 gives
    // 0x20005, adrenaline 101 scales to ceil(4.04) = 5 and gives 0x10005, and neither gives 0.
    const uint32_t v = s->energyIndex ? *ConstSkillEnergyCost(s->energyIndex) : 0;
    if (v > 0)
        return {0x20000 + v, int32_t(0x20000 + v), TextEncodeStringArgs(58916, 1, v, 0)};
    if (s->adrenaline) {
        const auto scaled = uint32_t(std::ceil(0.04 * s->adrenaline));
        return {0x10000 + scaled, int32_t(0x10000 + scaled), TextEncodeStringArgs(58915, 1, scaled, 0)};
    }
    return {0, 0, Text(892)};
}

// Elite skills take order 0 and so come first.
GmSkListGroupInfo KeyElite(const ConstSkill::CSkill* s) {
    if (s->flags & 0x4)
        return {0, 0, Text(59869)};
    return {1, 1, Text(59870)};
}

// Orders 0 for no profession, 1 for the owner's primary, 2 for the secondary, 3 for any other, and
// 4 with no owner, where the heading names the profession itself instead of coming from kTexts.
GmSkListGroupInfo KeyProfession(const ConstSkill::CSkill* s, AgentId owner) {
    const uint32_t p = s->profession;
    uint32_t r = 3;
    if (!p)
        r = 0;
    else if (!owner)
        r = 4;
    else if (p == ChCliProfGetPrimary(owner))
        r = 1;
    else if (p == ChCliProfGetSecondary(owner))
        r = 2;
    static const uint32_t kTexts[5] = {57818, 57820, 57822, 57819, 0};
    if (r == 4)
        return {p, 4, TextEncodeStringArgs(57821, 10, Text(ConstCharProfessionNameId(p)), 0)};
    return {p, int32_t(r), Text(kTexts[r])};
}

GmSkListGroupInfo KeyRecharge(const ConstSkill::CSkill* s) {
    const uint32_t v = s->recharge;
    // 0x7fffffff has its own heading and, as the largest order value, sorts last.
    if (v == 0x7fffffff)
        return {v, int32_t(v), Text(58918)};
    if (v == 0)
        return {0, 0, Text(58917)};
    return {v, int32_t(v), TextEncodeStringArgs(58919, 1, v, 0)};
}

GmSkListGroupInfo KeyType(const ConstSkill::CSkill* s) {
    // Type 16 shares type 10's group. The id packs d in the top four bits, e from bit 16, the type
    // from bit 8 and c in the low byte, so type 22 splits by profession and types 6 and 14 by
    // record fields: type 22 at profession 3 gives (4 << 28) + (22 << 8) + 3. Every type group has
    // order 0, so heading texts decide their order.
    uint32_t t = s->type == 16 ? 10 : s->type;
    uint32_t d = 4, e = 0, c = 11;
    if (s->type == 6)
        e = s->flags >> 23 & 1;
    else if (s->type == 14)
        d = s->small[0], e = s->values0[4];
    else if (s->type == 22)
        c = s->profession;
    const uint32_t id = (d << 28) + (e << 16) + (t << 8) + c;
    return {id, 0, GmSkGetTypeName(s->id)};
}

GmSkListGroupInfo KeyActivation(const ConstSkill::CSkill* s) {
    const float seconds = GmSkGetTimeSeconds(s->id);
    // Rounded to whole milliseconds for id and order, so 1.5 seconds gives 1500; a time of 0 or
    // less gets the fixed heading.
    const auto ms = uint32_t(std::lround(double(seconds) * 1000));
    if (seconds > 0)
        return {ms, int32_t(ms), TextEncodeStringArgs(58921, 10, GmSkFormatSeconds(seconds), 0)};
    return {ms, int32_t(ms), Text(58920)};
}

// Groups ascend by order value, then by their headings' display texts.
int CompareGroups(HFrame a, HFrame b) {
    // Returns 1 when a goes after b and 0 otherwise; the higher order value goes after, and on
    // equal order wcscmp of the headings decides.
    int32_t oa = 0, ob = 0;
    FrSend(a, kGmSkGroupGetOrder, {}, &oa);
    FrSend(b, kGmSkGroupGetOrder, {}, &ob);
    if (oa != ob)
        return oa > ob ? 1 : 0;
    Array<wchar_t> first, second;
    FrSend(a, kGmSkGroupGetHeading, {}, &first);
    FrSend(b, kGmSkGroupGetHeading, {}, &second);
    return wcscmp(first.Data(), second.Data()) > 0 ? 1 : 0;
}

// ---- Menus -----------------------------------------------------------------

struct MenuOption {
    uint32_t value;
    uint32_t icon;
    uint32_t label;
    uint32_t tip;
};
// One menu kind: its options and the notice sent to the menu's parent on a choice. kKinds is
// indexed by kind 1..5; entry 0 is empty for a menu that has no kind yet.
struct MenuKind {
    const MenuOption* options;  // in the order the menu lists them
    uint32_t count;
    FrNotice<uint32_t> notify;
};
const MenuOption kKind1[] = {{0, 0, 57738, 57739}, {1, 1, 57740, 57741}, {2, 2, 57742, 57743}};
const MenuOption kKind2[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
const MenuOption kGrouping[] = {{0, 5, 901, 57811},     {4, 8, 57816, 57817}, {6, 10, 57825, 57826},
                                {2, 7, 57814, 57815},   {7, 11, 57827, 57828}, {5, 9, 57823, 57824},
                                {3, 2, 59867, 59868},   {1, 6, 57812, 57813}};
const MenuOption kView[] = {{0, 12, 57753, 57754}, {1, 13, 57755, 57756}, {2, 14, 57751, 57752}};
const MenuOption kSealed[] = {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}};
const MenuKind kKinds[6] = {{nullptr, 0, {0}},
                            {kKind1, 3, kGmSkMenuNotifyKind1},
                            {kKind2, 2, kGmSkMenuNotifyKind2},
                            {kGrouping, 8, kGmSkMenuNotifyGrouping},
                            {kView, 3, kGmSkMenuNotifyView},
                            {kSealed, 2, kGmSkMenuNotifySealed}};
// Shown when the current value matches no option of the kind.
const MenuOption kNoOption = {0, 17, 100298, 100298};

// Option values of kind 2 are nonzero or zero.
const MenuOption* FindOption(uint32_t kind, uint32_t value) {
    // A kind 2 value is folded to 0 or 1 first, so any nonzero value picks option 1; returns null
    // when nothing matches.
    const MenuKind& k = kKinds[kind];
    if (kind == 2)
        value = value ? 1 : 0;
    for (uint32_t i = 0; i < k.count; ++i)
        if (k.options[i].value == value)
            return &k.options[i];
    return nullptr;
}

// Icon cells of the menu faces' atlas, by icon index; the cell above for
// the selected face.
constexpr uint32_t kIconCells[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

// Shared by every menu face and open-menu icon; loaded at the face class's first use and closed
// with its last frame.
HFrameImageList s_plates, s_icons, s_arrow;

HFrameImageList Images(uint32_t file, uint32_t format, uint32_t op, uint32_t flags, ImgSize cell, ImgSize texture,
                       uint32_t count) {
    wchar_t name[4];
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, op, flags, cell, texture, name, count);
}

// A child being destroyed counts as absent, so callers skip it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Wraps a drop menu as child 0; kind selects the option set and shown is the option on the face.
// While kind is 0, child notices are ignored.
class CSkillListMenu : public UiClassWindow {
public:
    uint32_t kind = 0;
    MenuOption shown = kNoOption;

    void OnCreate(const uintptr_t*) override {
        const UiDropMenuCreate menu = {GmCtlSkListMenuIconProc, 0};
        FrCreate(frame, 640, 0, UiCtlDropMenuProc, uintptr_t(&menu), nullptr);
    }
    // The tip differs for a disabled menu, so enabling refreshes it too.
    void OnEnableChanged(int32_t enabled) override {
        if (HFrame menu = Live(frame, 0))
            FrEnable(menu, int(enabled));
        UpdateLabel();
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size = {0, 0};
        if (HFrame menu = Live(frame, 0))
            FrMeasure(&size, menu, {m->availableWidth, m->availableHeight});
        *m->size = size;
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        HFrame menu = Live(frame, 0);
        if (n->childId != 0 || !menu || !kind)
            return;
        const MenuKind& k = kKinds[kind];
        // Options are added on every opening, in the kind's listed order.
        if (n->code == kUiDropMenuNotifyOpened.code) {
            for (uint32_t i = 0; i < k.count; ++i) {
                const UiDropMenuItem item = {k.options[i].value, nullptr, GmCtlSkListMenuEntryIconProc,
                                             k.options[i].icon, TextEncodeString(k.options[i].label)};
                FrSend(menu, kUiDropMenuAdd, &item);
            }
        } else if (n->code == kUiDropMenuNotifyChosen.code) {
            const uint32_t value = uint32_t(FrWParam(kUiDropMenuNotifyChosen, n));
            // A value no option matches changes nothing and notifies nobody.
            const MenuOption* option = FindOption(kind, value);
            if (!option)
                return;
            shown = *option;
            UpdateLabel();
            // The parent gets the raw chosen value through the kind's own notice.
            FrNotify(frame, k.notify, value);
        }
    }
    void SetKind(uint32_t newKind, uint32_t value) {
        ASSERT(newKind >= 1 && newKind <= 5);
        // A kind change empties the drop menu, so it holds only the new kind's options when it
        // next opens.
        if (newKind != kind)
            if (HFrame menu = Live(frame, 0))
                FrSend(menu, kUiDropMenuEmpty);
        kind = newKind;
        const MenuOption* option = FindOption(kind, value);
        shown = option ? *option : kNoOption;
        UpdateLabel();
    }
    void UpdateLabel() {
        HFrame menu = Live(frame, 0);
        if (!menu)
            return;
        FrSend(menu, kUiDropMenuSetImage, shown.icon);
        HFrame face = 0;
        FrSend(menu, kUiDropMenuGetButton, {}, &face);
        if (!face)
            return;
        // A disabled menu replaces the option's tip with text 58762 for kinds 1 and 2, and text 3
        // for the others.
        uint32_t tipText = shown.tip;
        if (!FrIsEnabled(frame))
            tipText = kind == 1 || kind == 2 ? 58762 : 3;
        const uint16_t* tip = TextEncodeString(tipText);
        uint32_t length = 0;
        // Counts 16-bit units up to the terminator so the byte size includes it: four characters
        // give 10 bytes.
        while (tip[length])
            ++length;
        FrSetTip(face, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
    }
};

}  // namespace

// The face of a menu button: plates by state, the arrow, and the shown
// option's icon.
uintptr_t GmCtlSkListMenuIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeBoxRequest.code: {
        const auto* box = FrWParam(kFrCodeBoxRequest, w);
        if (!box)
            return 0;
        // Box kinds 1 and 2 take a plate, 3 the arrow, 4 and 5 the shown option's icon, whose
        // index comes in box state and is checked against kIconCells first.
        const bool disabled = m->frame && !FrIsEnabled(m->frame);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        switch (box->kind) {
        case 1:
        case 2:
            list = s_plates, image = disabled ? 0 : box->kind == 1 ? 2 : 1;
            break;
        case 3: list = s_arrow, image = 0; break;
        case 4:
        case 5: {
            if (box->state >= std::size(kIconCells))
                return 0;
            list = s_icons;
            // Kind 4 takes the next cell, as a selected face does. Disabled faces replace icons
            // 0..2 with image 11 and icons 3..4 with image 6.
            image = kIconCells[box->state] + (box->kind == 4 ? 1 : 0);
            if (disabled && box->state <= 2)
                image = 11;
            else if (disabled && box->state <= 4)
                image = 6;
            break;
        }
        default: return 0;
        }
        if (list)
            FrAddImageListImage(m->frame, box->rect, list, image, box->layer, box->model);
        return 0;
    }
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlDropButtonProc;
        return 0;
    case kFrCodeFirstUse.code:
        // The three lists must not exist yet; kFrCodeLastFrame closes them and resets them to null
        // for the next first use.
        ASSERT(!s_plates && !s_icons && !s_arrow);
        s_plates = Images(293022, 19, 7, 18, {24, 24}, {64, 64}, 3);
        s_icons = Images(277156, 19, 7, 18, {24, 24}, {256, 128}, 36);
        s_arrow = Images(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList* list : {&s_plates, &s_icons, &s_arrow}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
        return 0;
    case kFrCodeEnable.code:
        // Drops the content built for the previous enabled state, which chose plates and icons.
        FrClearContent(m->frame);
        break;
    case kFrCodeMeasure.code:
        if (const auto* measure = FrWParam(kFrCodeMeasure, w)) {
            *measure->size = {23, 23};
            return 0;
        }
        break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

// An option's icon in the open menu; its user data holds the icon index,
// and bit 16 while the entry is lit.
uintptr_t GmCtlSkListMenuEntryIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The low 16 bits of the user data hold the icon index given when the item was added.
    constexpr uintptr_t kLit = 0x10000;
    switch (m->code) {
    case kFrCodePaint.code: {
        const auto* paint = FrWParam(kFrCodePaint, w);
        const uint32_t icon = uint32_t(*m->userData & 0xFFFF);
        // Draws only for layer bit 1 and only while the shared icons exist; a lit entry takes the
        // next cell, as a selected face does.
        if (paint && (paint->layers & 1) && s_icons && icon < std::size(kIconCells))
            FrAddImageListImage(m->frame, {0, 0, paint->width, paint->height}, s_icons,
                                kIconCells[icon] + ((*m->userData & kLit) ? 1 : 0), 0, nullptr);
        break;
    }
    case kUiDropMenuIconLit.code:
        *m->userData = (*m->userData & 0xFFFF) | (w ? kLit : 0);
        FrClearContent(m->frame);
        return 0;
    case kFrCodeMeasure.code:
        if (const auto* measure = FrWParam(kFrCodeMeasure, w)) {
            *measure->size = {23, 23};
            return 0;
        }
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t GmCtlSkListMenuProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The five codes show the five kinds in order; all but the sealed
    // menu's carry the option to show.
    static_assert(kGmSkMenuShowSealed.code - kGmSkMenuShowKind1.code == 4);
    // Show codes map to kinds 1..5 by their distance from kGmSkMenuShowKind1; the sealed code
    // always asks for value 0.
    if (m->code >= kGmSkMenuShowKind1.code && m->code <= kGmSkMenuShowSealed.code) {
        const uint32_t value = m->code == kGmSkMenuShowSealed.code ? 0 : FrWParam(kGmSkMenuShowKind1, w);
        UiCtlInstanceGetObject<CSkillListMenu>(m)->SetKind(m->code - kGmSkMenuShowKind1.code + 1, value);
        return 0;
    }
    // Other control codes bypass the instance; lower codes reach the class's handlers.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSkillListMenu>(m, w, l);
}

namespace {

// ---- The list --------------------------------------------------------------

class CSkillList : public UiClassWindow {
public:
    // The owner shapes the profession grouping and the stored open states; options is only stored
    // here, by kGmSkListSetOptions; kind and key select which stored open states apply.
    AgentId owner = 0;
    uint32_t options = 0xFFFFFFFFu;
    // Kind 5 reads no stored toggle: heading clicks open or close the group in place.
    uint32_t kind = kFirstKind;
    uint32_t key = kNoKey;
    uint32_t mode = kNoMode;

    bool HasCard() const { return !FrTestStyle(frame, kGmSkListNoCard); }
    HFrame View() const { return Live(frame, kGmSkListChildGroups); }
    HFrame Groups() const {
        HFrame view = View();
        return view ? CtlViewGetContent(view) : 0;
    }
    HFrame Card() const { return HasCard() ? Live(frame, kGmSkListChildCard) : 0; }

    void OnCreate(const uintptr_t*) override {
        const CtlViewChild content = {0x8000, CtlFrameListSelectProc, 0};
        // The scroll view's content is a frame list whose items are the groups, ordered by
        // CompareGroups.
        HFrame view = FrCreate(frame, 0x20000, kGmSkListChildGroups, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        CtlViewSetScrollStep(view, 64);
        FrSend(Groups(), kCtlFrameListSetCompare, CompareGroups);
        FrAddHandler(view, UiCtlPanelProc, 0);
        const uint32_t map = MsCliGetMapId();
        // The sealed menu exists only on a sealed map and shows its sealed options at once.
        if (map != kMsCliNoMap && ConstSealedDeckIsSealedMap(map)) {
            HFrame sealed = FrCreate(frame, 256, kGmSkListChildSealed, GmCtlSkListMenuProc, 0, nullptr);
            FrSend(sealed, kGmSkMenuShowSealed);
        }
        FrCreate(frame, 256, kGmSkListChildGrouping, GmCtlSkListMenuProc, 0, nullptr);
        FrCreate(frame, 256, kGmSkListChildView, GmCtlSkListMenuProc, 0, nullptr);
        if (HasCard())
            FrCreate(frame, 0, kGmSkListChildCard, GmCtlSkCardProc, 0, nullptr);
        HFrame caption = FrCreate(frame, 0x80100, kGmSkListChildCaption, CtlTextProc, 0, nullptr);
        FrSetFont(caption, 8);
        // Group key and view mode come from preferences, out-of-range values read as 0; the
        // broadcasts registered below keep them current.
        SetGroupKey(PrefValue(kGmSkListPrefGrouping, kGmSkListGroupingCount));
        SetViewMode(PrefValue(kGmSkListPrefViewMode, kGmSkListViewModeCount));
        FrRegisterBroadcast(frame, kChCliEventProfessions.code);
        FrRegisterBroadcast(frame, kPrEvtNumberChanged.code);
        FrRegisterBroadcast(frame, kGmSkListEvtGroupState.code);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        // A zero or negative size skips layout.
        if (!(w > 0 && h > 0))
            return;
        FrRect rest = {0, 0, w, h};
        float tallest = 0;
        // Menus dock first over the whole client rectangle; the tallest docked height sets how far
        // the card and view move in.
        for (int32_t id : {kGmSkListChildView, kGmSkListChildGrouping, kGmSkListChildSealed})
            if (HFrame menu = Live(frame, id)) {
                FrDockSize size = {};
                FrDock(menu, 0x98, &rest, &size);
                tallest = std::fmax(tallest, size.outHeight);
            }
        // The caption takes a rectangle inset by 4; rest is then reset so the card and view lay
        // out from the full rectangle inset by the menus' height plus 2.
        FrRectInset(0x10, &rest, 4);
        if (HFrame caption = Live(frame, kGmSkListChildCaption))
            FrDock(caption, 0x14, &rest, nullptr);
        rest = {0, 0, w, h};
        FrRectInset(0x10, &rest, tallest);
        FrRectInset(0x10, &rest, 2);
        // The card docks at fixed height 145; if what remains after the 3 inset is under 60 tall,
        // the card is hidden and the view gets the rectangle from before the card.
        if (HFrame card = Card()) {
            FrShow(card, 1);
            const FrRect before = rest;
            FrDockSize size = {kFrDockHeightFixed, 0, 145, 0, 0, 0, 0};
            FrDock(card, 0x121, &rest, &size);
            FrRectInset(1, &rest, 3);
            if (rest.y1 - rest.y0 < 60) {
                rest = before;
                FrShow(card, 0);
            }
        }
        if (HFrame view = View())
            FrDock(view, 0x60, &rest, nullptr);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kGmSkListChildGroups:
            if (n->code == kCtlFrameListNotifyItem.code)
                OnGroupNote(FrWParam(kCtlFrameListNotifyItem, n));
            break;
        case kGmSkListChildSealed:
            if (n->code == kGmSkMenuNotifySealed.code) {
                // The pick is broadcast with the stored seed, the count preference, the five class
                // flags and the chosen menu value.
                GmSkListSealedEvent e = {PrGetNumber(kGmSkPrefSealedSeed), PrGetNumber(kPrefSealedCount), {},
                                         FrWParam(kGmSkMenuNotifySealed, n)};
                for (uint32_t i = 0; i < 5; ++i)
                    e.classes[i] = PrGetFlag(kPrefSealedClass0 + i);
                FrBroadcast(kGmSkListEvtSealedPick, &e);
            }
            break;
        case kGmSkListChildGrouping:
            // Choices only write preferences; the preference broadcast then calls SetGroupKey or
            // SetViewMode on each list registered for it, this one included.
            if (n->code == kGmSkMenuNotifyGrouping.code)
                PrSetNumber(kGmSkListPrefGrouping, FrWParam(kGmSkMenuNotifyGrouping, n));
            break;
        case kGmSkListChildView:
            if (n->code == kGmSkMenuNotifyView.code)
                PrSetNumber(kGmSkListPrefViewMode, FrWParam(kGmSkMenuNotifyView, n));
            break;
        case kGmSkListChildCard:
            // The card asks as an entry would, through the list's parent.
            if (n->code == kGmSkCardNotifyDragSize.code)
                n->result = FrNotify(frame, kGmSkListNotifyDragSize, {}, FrLParam(kGmSkCardNotifyDragSize, n));
            else if (n->code == kGmSkCardNotifyMayDrag.code)
                n->result = FrNotify(frame, kGmSkListNotifyMayDrag, {}, FrLParam(kGmSkCardNotifyMayDrag, n));
            break;
        default: break;
        }
    }

    void OnGroupNote(const CtlFrameListNote* note) {
        switch (note->code) {
        case kGmSkGroupNotifyCleared.code: {
            // Clearing the selection empties the card and tells the parent with a zeroed record.
            const SkillRecord none = {};
            ShowInCard(none);
            FrNotify(frame, kGmSkListNotifySelected, &none);
            break;
        }
        case kGmSkGroupNotifyDragSize.code:
            FrNotify(frame, kGmSkListNotifyDragSize, {}, FrLParam(kGmSkGroupNotifyDragSize, note));
            break;
        case kGmSkGroupNotifyMayDrag.code:
            FrNotify(frame, kGmSkListNotifyMayDrag, {}, FrLParam(kGmSkGroupNotifyMayDrag, note));
            break;
        case kGmSkGroupNotifyHeading.code:
            // With an owner, a kind other than 5 and a slot, the click goes to the stored open
            // state for owner, kind, grouping and group; otherwise it acts on the group frame
            // directly.
            if (owner && kind != 5 && GmCtlSkListHasSlot(owner))
                GmCtlSkListToggleGroup(owner, kind, key, uint32_t(note->childId));
            else if (HFrame group = GroupFrame(note->childId))
                // No stored state: the heading's click opens or closes the group here alone.
                FrSend(group, kGmSkGroupSetOpen, FrWParam(kGmSkGroupNotifyHeading, note) ? 1 : 0);
            break;
        case kGmSkGroupNotifyResort.code:
            if (HFrame groups = Groups())
                FrSend(groups, kCtlFrameListSortItem, note->childId);
            break;
        case kGmSkGroupNotifyPicked.code: {
            const SkillRecord* record = FrWParam(kGmSkGroupNotifyPicked, note);
            ASSERT(record && record->skill);
            // The card and the parent get this local copy rather than the group's pointer.
            const SkillRecord copy = *record;
            ShowInCard(copy);
            FrNotify(frame, kGmSkListNotifySelected, &copy);
            break;
        }
        default: break;
        }
    }

    // Values at or above count are logged and replaced by 0.
    static uint32_t PrefValue(uint32_t pref, uint32_t count) {
        const uint32_t v = PrGetNumber(pref);
        if (v < count)
            return v;
        LogPrintfA(2, "GmCtlSkListProc(): preference %u holds %u; 0 is used", pref, v);
        return 0;
    }
    HFrame GroupFrame(int32_t id) const {
        HFrame groups = Groups();
        HFrame g = groups ? FrGetChild(groups, id) : 0;
        return g && !FrIsDestroying(g) ? g : 0;
    }
    template <class F>
    void ForEachGroup(F&& f) const {
        HFrame groups = Groups();
        if (!groups)
            return;
        // Groups being destroyed are skipped.
        for (HFrame g = FrGetChildByOrder(groups, kFrFirstChild, 0); g;
             g = FrGetChildByOrder(groups, kFrNextChild, g))
            if (!FrIsDestroying(g))
                f(g);
    }
    void ShowInCard(const SkillRecord& r) {
        if (HFrame card = Card()) {
            FrSend(card, kGmSkCardSetSkill, r.skill);
            // Only the low three flag bits reach the card.
            FrSend(card, kGmSkCardSetFlags, r.flags & 7);
        }
    }
    SkillRecord Selection() const {
        SkillRecord r = {};
        HFrame groups = Groups();
        int32_t id = 0;
        // The selected group's selected record; zeroed when no group is selected.
        if (groups && CtlFrameListGetSelection(groups, &id))
            if (HFrame g = GroupFrame(id))
                FrSend(g, kGmSkGroupGetSelected, {}, &r);
        return r;
    }
    void Add(const SkillRecord* record) {
        ASSERT(record && record->skill);
        // Skill ids come from windows that may pass what a server sent.
        if (record->skill >= ConstSkillTable().Count()) {
            LogPrintfA(2, "GmCtlSkListProc(): skill %u has no row; not added", record->skill);
            return;
        }
        // The group id depends on the key, and for key 4 on the owner; GroupOfSkill repeats this
        // lookup, so a change of either must regroup before records are found again.
        ASSERT(key < kGmSkListGroupingCount);
        const GmSkListGroupInfo info = GmCtlSkListGroupOf(key, record->skill, owner);
        HFrame groups = Groups();
        HFrame group = GroupFrame(int32_t(info.group));
        // A group's first record creates it with its order and heading, the NoCard style, the
        // list's owner and view mode and its stored open state; when the list was empty the new
        // group is selected.
        if (!group) {
            uint32_t wasEmpty = 0;
            FrSend(groups, kCtlFrameListIsEmpty, {}, &wasEmpty);
            const GmSkListGroupParam param = {info.order, info.heading};
            const uint32_t style = FrTestStyle(frame, kGmSkListNoCard) ? kGmSkListNoCard : 0;
            group = CtlFrameListAddItem(groups, int32_t(info.group), {style, GmCtlSkListGroupProc, uintptr_t(&param)});
            FrSend(group, kGmSkGroupSetOwner, owner);
            FrSend(group, kGmSkGroupSetViewMode, mode);
            FrSend(group, kGmSkGroupSetOpen, GmCtlSkListIsGroupOpen(owner, kind, key, info.group));
            FrSend(group, kGmSkGroupAdd, record);
            if (wasEmpty)
                FrSend(groups, kCtlFrameListSelect, int32_t(info.group));
            return;
        }
        FrSend(group, kGmSkGroupAdd, record);
    }
    HFrame GroupOfSkill(uint32_t skill) const {
        // An out-of-range skill, or the key before the first SetGroupKey, gives no group.
        if (skill >= ConstSkillTable().Count() || key >= kGmSkListGroupingCount)
            return 0;
        return GroupFrame(int32_t(GmCtlSkListGroupOf(key, skill, owner).group));
    }
    void Remove(uint32_t skill) {
        // The group must exist; a group left empty is removed from the list.
        HFrame group = GroupOfSkill(skill);
        ASSERT(group);
        FrSend(group, kGmSkGroupRemove, skill);
        uint32_t empty = 0;
        FrSend(group, kGmSkGroupIsEmpty, {}, &empty);
        if (empty)
            FrSend(Groups(), kCtlFrameListRemove, FrGetChildId(group));
    }
    void Select(uint32_t skill) {
        if (HFrame group = GroupOfSkill(skill))
            FrSend(group, kGmSkGroupSelect, skill);
        // The card shows the list's selection after the attempt, so an unknown skill leaves the
        // previous selection shown.
        ShowInCard(Selection());
    }
    void Regroup() {
        // Every record is collected from the old groups, the groups cleared and each record added
        // again under the current key; the old selection is restored, or the card shows what Add
        // selected.
        const SkillRecord selected = Selection();
        Array<SkillRecord> records(100);
        records.SetCapacity(100);
        ForEachGroup([&records](HFrame g) { FrSend(g, kGmSkGroupCollect, {}, &records); });
        FrSend(Groups(), kCtlFrameListClear);
        for (const SkillRecord& r : records)
            Add(&r);
        if (selected.skill)
            Select(selected.skill);
        else
            ShowInCard(Selection());
    }
    void SetGroupKey(uint32_t value) {
        ASSERT(value < kGmSkListGroupingCount);
        if (value == key)
            return;
        key = value;
        // The grouping menu is kept in step before regrouping.
        if (HFrame menu = Live(frame, kGmSkListChildGrouping))
            FrSend(menu, kGmSkMenuShowGrouping, key);
        Regroup();
    }
    void SetViewMode(uint32_t value) {
        ASSERT(value < kGmSkListViewModeCount);
        if (value == mode)
            return;
        mode = value;
        if (HFrame menu = Live(frame, kGmSkListChildView))
            FrSend(menu, kGmSkMenuShowView, mode);
        // Existing groups get the mode here; groups created later take it in Add.
        ForEachGroup([this](HFrame g) { FrSend(g, kGmSkGroupSetViewMode, mode); });
    }
    void RefreshOpenStates() {
        ForEachGroup([this](HFrame g) {
            // Each group's child id is its group id under the current key.
            const uint32_t open = GmCtlSkListIsGroupOpen(owner, kind, key, uint32_t(FrGetChildId(g)));
            FrSend(g, kGmSkGroupSetOpen, open);
        });
    }
    void SetOwner(AgentId value) {
        if (value == owner)
            return;
        owner = value;
        if (HFrame card = Card())
            FrSend(card, kGmSkCardSetOwner, owner);
        ForEachGroup([this](HFrame g) { FrSend(g, kGmSkGroupSetOwner, owner); });
        // Only the profession grouping reads the owner; open states are looked up by owner, so
        // they are refreshed on every change.
        if (key == 4)
            Regroup();
        RefreshOpenStates();
    }
};

}  // namespace

// Dispatches on grouping 0..7; Add and GroupOfSkill check the skill id against the table first.
GmSkListGroupInfo GmCtlSkListGroupOf(uint32_t grouping, uint32_t skill, AgentId owner) {
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    switch (grouping) {
    case 0: return KeyAttribute(s);
    case 1: return KeyChapter(s);
    case 2: return KeyCost(s);
    case 3: return KeyElite(s);
    case 4: return KeyProfession(s, owner);
    case 5: return KeyRecharge(s);
    case 6: return KeyType(s);
    case 7: return KeyActivation(s);
    default: ASSERT(!"grouping key out of range"); return {};
    }
}

// Returns the static pair table for the rarity, grouping and view-mode preferences, and null with
// count 0 for any other.
void GmCtlSkListGetPrefChoices(uint32_t pref, const uint32_t (**pairs)[2], uint32_t* count) {
    static const uint32_t kRarity[][2] = {{2, 2}, {0, 0}, {1, 1}};
    static const uint32_t kSort[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
    static const uint32_t kView[][2] = {{2, 2}, {0, 0}, {1, 1}};
    ASSERT(pairs && count);
    *pairs = nullptr;
    *count = 0;
    if (pref == kGmSkListPrefRarity)
        *pairs = kRarity, *count = uint32_t(std::size(kRarity));
    else if (pref == kGmSkListPrefGrouping)
        *pairs = kSort, *count = uint32_t(std::size(kSort));
    else if (pref == kGmSkListPrefViewMode)
        *pairs = kView, *count = uint32_t(std::size(kView));
}

uintptr_t GmCtlSkListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes below the first control code go to the class instance; the rest are the list's own
    // codes and registered broadcasts.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CSkillList>(m, w, l);
    CSkillList* list = UiCtlInstanceGetObject<CSkillList>(m);
    switch (m->code) {
    case kGmSkListClear.code:
        if (HFrame groups = list->Groups())
            FrSend(groups, kCtlFrameListClear);
        return 0;
    case kGmSkListAdd.code:
        list->Add(FrWParam(kGmSkListAdd, w));
        return 0;
    case kGmSkListRemove.code:
        list->Remove(FrWParam(kGmSkListRemove, w));
        return 0;
    case kGmSkListIsEmpty.code:
        if (HFrame groups = list->Groups())
            FrSend(groups, kCtlFrameListIsEmpty, {}, FrLParam(kGmSkListIsEmpty, l));
        return 0;
    case kGmSkListGetSelection.code:
        *FrLParam(kGmSkListGetSelection, l) = list->Selection();
        return 0;
    case kGmSkListCount.code: {
        const uint32_t skill = FrWParam(kGmSkListCount, w);
        uint32_t n = 0;
        if (HFrame group = list->GroupOfSkill(skill))
            FrSend(group, kGmSkGroupCount, skill, &n);
        *FrLParam(kGmSkListCount, l) = n;
        return 0;
    }
    case kGmSkListSelect.code:
        list->Select(FrWParam(kGmSkListSelect, w));
        return 0;
    case kGmSkListSetOwner.code:
        list->SetOwner(FrWParam(kGmSkListSetOwner, w));
        return 0;
    case kGmSkListSetOptions.code:
        list->options = FrWParam(kGmSkListSetOptions, w);
        return 0;
    case kGmSkListSetKind.code: {
        // A changed kind re-reads every group's open state.
        const uint32_t kind = FrWParam(kGmSkListSetKind, w);
        ASSERT(kind <= 5);
        if (list->kind != kind) {
            list->kind = kind;
            list->RefreshOpenStates();
        }
        return 0;
    }
    case kGmSkListSetCaption.code:
        CtlTextSetText(Live(m->frame, kGmSkListChildCaption), FrWParam(kGmSkListSetCaption, w).words);
        return 0;
    case kChCliEventProfessions.code: {
        const auto* record = FrWParam(kChCliEventProfessions, w);
        // Regroups only for the list's own owner and only while the profession grouping is in use.
        if (record && record->agent == list->owner && list->key == 4)
            list->Regroup();
        return 0;
    }
    case kPrEvtNumberChanged.code: {
        const auto* change = FrWParam(kPrEvtNumberChanged, w);
        // Only the grouping and view-mode preferences are acted on, and only with values in range.
        if (change && change->index == kGmSkListPrefGrouping && change->value < kGmSkListGroupingCount)
            list->SetGroupKey(uint32_t(change->value));
        else if (change && change->index == kGmSkListPrefViewMode && change->value < kGmSkListViewModeCount)
            list->SetViewMode(uint32_t(change->value));
        return 0;
    }
    case kGmSkListEvtGroupState.code: {
        const GmSkListGroupEvent* e = FrWParam(kGmSkListEvtGroupState, w);
        // A stored open state applies only to the list with the same owner, kind and grouping, and
        // only to a group it has.
        if (e && e->owner == list->owner && e->kind == list->kind && e->grouping == list->key)
            if (HFrame group = list->GroupFrame(int32_t(e->group)))
                FrSend(group, kGmSkGroupSetOpen, e->open);
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}
