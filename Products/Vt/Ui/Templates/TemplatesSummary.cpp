/*
 * CSummary is the outer window, and TemplatesSummaryProc applies its setters. Refresh reloads any
 * stored entry and picks the header (a set header, else the caption, else the entry's name). It
 * then passes agent and template to the view child and rebuilds the error and header lines. The
 * view child is CSkillView or CEquipView, created by SetView under id view+1. Both views compare
 * each new template to the one they hold byte for byte and rebuild only on change. Stack gives
 * layout and measuring one shared order of children and gaps.
 */
#include "Templates.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCli.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmCtlSkImage.h"
#include "GmSkHelpers.h"
#include "GmTipSkill.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cstring>

// The summary of one template: a header line, the skill or equipment view
// and an error line, in one style with a button that opens the template's
// code. It shows a record handed to it or a stored entry, which it loads
// itself and follows while shown.

namespace {

constexpr uint32_t kTextNothing = 3, kTextLiteral = 8, kTextJoin = 9;
constexpr uint32_t kTextInvalid = 47349, kTextOther = 47350, kTextUnreadable = 47351;
constexpr uint32_t kTextCode = 59953, kTextTwoProfessions = 767, kTextRank = 47348;
constexpr uint32_t kHeaderColour = 0xFFFFEAB8u;
// Child ids are view+1, so the skill view is child 1 and the equipment view child 2; kViewNone has
// no child.
constexpr uint32_t kViewSkill = 0, kViewEquip = 1, kViewNone = 2;
constexpr uint32_t kMapFlagPvp = 0x40000, kMapTypePvp = 4;
constexpr uint32_t kFlagVariant = 0x400000, kNoLinkedSkill = 3422;
constexpr uint32_t kDockTopLeft = kFrDockTop | kFrDockLeft | kFrDockCutHeight;  // 276
constexpr uint32_t kDockCell = kFrDockTop | kFrDockLeft | kFrDockCutWidth;      // 148
// kTipCell is the skill cell size in tip style or when no width is known. kEquipTipWidth is the
// least width of an equipment tip.
constexpr float kTipCell = 32, kEquipColumn = 29.25f, kEquipCell = 36, kEquipTipWidth = 400;
// Size of the rank lookup; attribute ids at or above it are ignored.
constexpr uint32_t kAttribSlots = 51;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// The text in the warning colour.
const uint16_t* Warn(const uint16_t* text) {
    // Wraps the text in colour tags, each encoded as a literal string.
    const uint16_t* open = TextEncodeStringArgs(kTextLiteral, 7, L"<c=@Warning>", 0);
    const uint16_t* close = TextEncodeStringArgs(kTextLiteral, 7, L"</c>", 0);
    return TextEncodeConcat(TextEncodeConcat(open, text), close);
}

const uint16_t* ProfessionName(uint32_t profession) {
    return TextEncodeString(ConstCharProfessionNameId(profession));
}

// Guards ConstSkillGet against ids past the skill table.
bool HasSkillRow(uint32_t skill) { return skill < ConstSkillTable().Count(); }

// ---- skill view ----

class CSkillView : public UiClassWindow {
public:
    // The template shown last; SetTemplate compares against it.
    SkillTemplate t{};
    uint32_t agent = 0;
    // Read from the style once. In tip mode no child takes the mouse and slots get no tips of
    // their own.
    bool tip = false;

    void OnCreate(const uintptr_t*) override {
        tip = FrTestStyle(frame, kTemplatesSummaryTip) != 0;
        // Slot images use ids 0 to 7, matching their slot index.
        for (int32_t slot = 0; slot < 8; ++slot)
            FrCreate(frame, 0x300, slot, GmCtlSkImageProc, 0, nullptr);
        HFrame attributes = FrCreate(frame, 0x300, kTemplatesSkillChildAttributes, CtlTextMlProc, 0, nullptr);
        FrShow(attributes, 0);
        FrCreate(frame, 0x300, kTemplatesSkillChildProfessions, CtlTextMlProc, 0, nullptr);
        if (tip)
            for (HFrame f = FrGetChildByOrder(frame, kFrFirstChild, 0); f; f = FrGetChildByOrder(frame, kFrNextChild, f))
                FrMouseSetFlags(f, 0, 0xFFFFFFFFu);
        // Profession changes reach Professions through SkillViewProc.
        FrRegisterBroadcast(frame, kChCliEventProfessionBits.code);
        Professions();
    }

    // With an agent, TemplatesSkillCanApply reports what stops the template. The primary name is
    // warned for the profession flag and the secondary for any bit of 0xe. The secondary appears
    // only when the template uses it, and a missing primary shows the nothing text.
    void Professions() {
        HFrame line = Live(frame, kTemplatesSkillChildProfessions);
        if (!line)
            return;
        uint32_t flags = 0;
        if (agent) {
            const uint32_t pass = TemplatesSkillCanApply(agent, &t, &flags);
            // A pass never comes with flags set.
            ASSERT(!pass || !flags);
        }
        const uint16_t* p = nullptr;
        if (t.primary)
            p = flags & kTemplatesFlagProfession ? Warn(ProfessionName(t.primary)) : ProfessionName(t.primary);
        if (AcctCliSkillTemplateUsesSecondary(&t)) {
            const uint16_t* q = ProfessionName(t.secondary);
            if (flags & 0xe)
                q = Warn(q);
            CtlTextMlSetText(line, TextEncodeStringArgs(kTextTwoProfessions, 10, p ? p : TextEncodeString(kTextNothing),
                                                        11, q, 0));
            return;
        }
        CtlTextMlSetText(line, p ? p : TextEncodeString(kTextNothing));
    }

    void SetTemplate(const SkillTemplate* in) {
        const bool pvp = (MsCliGetMapFlags() & kMapFlagPvp) || MsCliGetMapType() == kMapTypePvp;
        // An identical template skips everything, tips included.
        if (!memcmp(in, &t, sizeof t))
            return;
        t = *in;
        Professions();
        uint32_t ranks[kAttribSlots] = {};
        // At most 12 pairs go into a table indexed by attribute id. For ids {3,7} with ranks
        // {12,9}, ranks[3] = 12 and ranks[7] = 9.
        for (uint32_t i = 0; i < t.attribCount && i < 12; ++i)
            if (t.attribIds[i] < kAttribSlots)
                ranks[t.attribIds[i]] = t.attribRanks[i];
        const bool sealed = ConstSealedDeckIsSealedMap(MsCliGetMapId()) != 0;
        for (uint32_t slot = 8; slot-- > 0;) {
            uint32_t s = t.skills[slot];
            // In PvP a skill that is not a variant and has an existing linked skill is shown as
            // that linked skill.
            if (s && pvp && HasSkillRow(s)) {
                const ConstSkill::CSkill* record = ConstSkillGet(s);
                const uint32_t linked = GmSkLinkedSkill(record);
                if (!(record->flags & kFlagVariant) && linked != kNoLinkedSkill && HasSkillRow(linked))
                    s = linked;
            }
            if (sealed && s == 411)
                s = 3068;
            HFrame image = Live(frame, int32_t(slot));
            FrSend(image, kGmSkImageSetSkill, s);
            // Tip mode sets the image but leaves the tip alone.
            if (tip)
                continue;
            if (!s || !HasSkillRow(s)) {
                FrClearTip(image);
                continue;
            }
            const uint32_t attribute = ConstSkillGet(s)->attribute;
            // The tip shows the skill at the rank its attribute has in this template, or 0 when
            // the attribute is absent or out of range.
            GmTipSkillRecord record = {s, 0, kGmTipSkillAtLevel, 0, attribute < kAttribSlots ? ranks[attribute] : 0};
            FrSetTip(image, 0, GmTipSkillProc, &record, sizeof record);
        }
        Attributes();
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    // Lowest rank first: sorted by rank from the highest (equal ranks keep
    // their order), then read from the end.
    void Attributes() {
        HFrame line = Live(frame, kTemplatesSkillChildAttributes);
        const uint32_t n = t.attribCount < 12 ? t.attribCount : 12;
        uint32_t ids[12], ranks[12];
        memcpy(ids, t.attribIds, sizeof ids);
        memcpy(ranks, t.attribRanks, sizeof ranks);
        // Swapping only on a strict less keeps equal ranks in order. Example: A12, B9, C10 sorts
        // to A12, C10, B9 and reads back as B 9, C 10, A 12.
        for (uint32_t pass = 0; n && pass + 1 < n; ++pass)
            for (uint32_t i = 0; i + 1 < n - pass; ++i)
                if (ranks[i] < ranks[i + 1]) {
                    std::swap(ranks[i], ranks[i + 1]);
                    std::swap(ids[i], ids[i + 1]);
                }
        const uint16_t* text = nullptr;
        for (uint32_t i = n; i-- > 0;) {
            // Attributes missing from the table are skipped; if every one is skipped, text stays
            // null and the line is hidden.
            if (ids[i] >= ConstAttribTable().Count())
                continue;
            const uint16_t* entry =
                TextEncodeStringArgs(kTextRank, 1, ranks[i], 10, TextEncodeString(ConstAttribNameId(ids[i])), 0);
            text = text ? TextEncodeConcat(TextEncodeAppend(text, kTextJoin), entry) : entry;
        }
        if (text)
            CtlTextMlSetText(line, text);
        // A hidden line is skipped by both layout and measuring.
        FrShow(line, text ? 1 : 0);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Live(frame, kTemplatesSkillChildProfessions), kDockTopLeft, &rest, nullptr);
        HFrame attributes = Live(frame, kTemplatesSkillChildAttributes);
        if (attributes && FrIsShown(attributes)) {
            FrRectInset(kFrDockTop, &rest, 2);
            FrDock(attributes, kDockTopLeft, &rest, nullptr);
        }
        FrRectInset(kFrDockTop, &rest, 2);
        // Eight equal square cells across: a width of 256 gives cells of 32.
        const float cell = (rest.x1 - rest.x0) / 8;
        for (int32_t slot = 0; slot < 8; ++slot) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, cell, cell, 0, 0, 0, 0};
            FrDock(Live(frame, slot), kDockCell, &rest, &size);
        }
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        // Height is the text lines, a gap of 2 and one row of cells.
        float cell = tip ? kTipCell : m->availableWidth / 8;
        if (cell <= 0)
            cell = kTipCell;
        FrRect rest = {0, 0, 8 * cell, m->availableHeight};
        Vec2 total = {0, 0};
        FrDockMeasure(Live(frame, kTemplatesSkillChildProfessions), kDockTopLeft, &rest, &total, nullptr);
        HFrame attributes = Live(frame, kTemplatesSkillChildAttributes);
        if (attributes && FrIsShown(attributes)) {
            total.y += 2;
            FrDockMeasure(attributes, kDockTopLeft, &rest, &total, nullptr);
        }
        m->size->x = std::max(total.x, 8 * cell);
        // The width is cut back to what is available when one is given.
        if (m->availableWidth > 0 && m->size->x > m->availableWidth)
            m->size->x = m->availableWidth;
        m->size->y = total.y + 2 + cell;
    }
};

// Agent changes and profession broadcasts for this agent re-run Professions; setting a template
// requires a record.
uintptr_t SkillViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesViewSetAgent.code: {
        CSkillView* v = UiCtlInstanceGetObject<CSkillView>(m);
        const uint32_t agent = FrWParam(kTemplatesViewSetAgent, w);
        if (v->agent != agent) {
            v->agent = agent;
            v->Professions();
        }
        return 0;
    }
    case kTemplatesSkillViewSet.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CSkillView>(m)->SetTemplate(FrWParam(kTemplatesSkillViewSet, w));
        return 0;
    case kChCliEventProfessionBits.code: {
        CSkillView* v = UiCtlInstanceGetObject<CSkillView>(m);
        const ChCliProfessionBitsEvent* e = FrWParam(kChCliEventProfessionBits, w);
        if (e && v->agent && e->agent == v->agent)
            v->Professions();
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSkillView>(m, w, l);
}

// ---- equipment view ----

bool ItemShown(const EquipTemplateItem& item) { return item.slot != 7 && item.slot != 8 && item.code; }

class CEquipView : public UiClassWindow {
public:
    EquipTemplate t{};
    uint32_t agent = 0;

    void OnCreate(const uintptr_t*) override {
        // Child 0 is the profession line. Item j has its image at j+1 and upgrades at j+11, j+21
        // and j+31, so item 2 uses 2, 12, 22 and 32.
        HFrame line = FrCreate(frame, 0x300, 0, CtlTextMlProc, 0, nullptr);
        FrMouseSetFlags(line, 0, 0xFFFFFFFFu);
        for (int32_t i = 0; i < 7; ++i)
            for (int32_t k = 0; k < 4; ++k) {
                const ItemImageParam param = {0, 0, 0, k ? kItemImagePvpUpgrade : kItemImagePvpItem};
                HFrame image = FrCreate(frame, 0, i + 1 + 10 * k, GmCtlItemImageProc, uintptr_t(&param), nullptr);
                FrShow(image, 0);
            }
        Professions();
    }

    void Professions() {
        HFrame line = Live(frame, 0);
        // Without an agent, the template is checked against the controlled agent.
        const uint32_t who = agent ? agent : ChCliGetControlledAgentId();
        uint32_t flags = 0, profession = kTemplatesNoProfession;
        const uint32_t pass = TemplatesEquipCanApply(who, &t, &flags, &profession);
        ASSERT(!pass || !flags);
        // Any profession value above 10 hides the line.
        if (profession > 10) {
            FrShow(line, 0);
            return;
        }
        const uint16_t* name = ProfessionName(profession);
        CtlTextMlSetText(line, flags & kTemplatesFlagProfession ? Warn(name) : name);
        FrShow(line, 1);
    }

    void SetTemplate(const EquipTemplate* in) {
        if (!memcmp(in, &t, sizeof t))
            return;
        t = *in;
        Professions();
        // At most 7 items count; images past itemCount are hidden.
        const uint32_t count = t.itemCount < 7 ? t.itemCount : 7;
        for (uint32_t j = 0; j < 7; ++j) {
            const EquipTemplateItem& item = t.items[j];
            const bool shown = j < count && ItemShown(item);
            HFrame image = Live(frame, int32_t(j + 1));
            if (shown) {
                const ItemImageItem look = {item.dye, item.code, kItemImagePvpItem};
                FrSend(image, kItemImageSetItem, &look);
            }
            FrShow(image, shown ? 1 : 0);
            for (uint32_t u = 0; u < 3; ++u) {
                HFrame upgrade = Live(frame, int32_t(j + 11 + 10 * u));
                // An item shows at most three upgrades, and never more than its modCount.
                const bool used = shown && u < item.modCount;
                if (used) {
                    const ItemImageItem look = {0, item.mods[u], kItemImagePvpUpgrade};
                    FrSend(upgrade, kItemImageSetItem, &look);
                }
                FrShow(upgrade, used ? 1 : 0);
            }
        }
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    // Each shown item takes one column, with its image on top and its upgrades docked below in a
    // copy of rest. rest then moves right by one column, and hidden items take none.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        HFrame line = Live(frame, 0);
        if (FrIsShown(line))
            FrDock(line, kDockTopLeft, &rest, nullptr);
        FrRectInset(kFrDockTop, &rest, 2);
        const uint32_t count = t.itemCount < 7 ? t.itemCount : 7;
        for (uint32_t j = 0; j < count; ++j) {
            const EquipTemplateItem& item = t.items[j];
            if (!ItemShown(item))
                continue;
            FrRect column = rest;
            for (uint32_t k = 0; k <= item.modCount && k < 4; ++k) {
                FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, kEquipColumn, kEquipCell, 0, 0, 0, 0};
                FrDock(Live(frame, int32_t(j + 1 + 10 * k)), kDockTopLeft, &column, &size);
            }
            FrRectInset(kFrDockLeft, &rest, kEquipColumn);
        }
    }

    // Width is the shown columns times kEquipCell, and height adds one cell per upgrade row. Two
    // items with at most 2 upgrades give 72 by 108 plus the line and 2.
    void OnMeasure(const FrMeasureRecord* m) override {
        uint32_t columns = 0, deepest = 0;
        const uint32_t count = t.itemCount < 7 ? t.itemCount : 7;
        for (uint32_t j = 0; j < count; ++j)
            if (ItemShown(t.items[j])) {
                ++columns;
                deepest = std::max(deepest, std::min(t.items[j].modCount, 3u));
            }
        Vec2 line = {0, 0};
        HFrame text = Live(frame, 0);
        if (FrIsShown(text))
            FrMeasure(&line, text, {m->availableWidth, 0});
        m->size->x = std::max(kEquipCell * float(columns), line.x);
        m->size->y = kEquipCell * float(1 + deepest) + line.y + 2;
    }
};

uintptr_t EquipViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesViewSetAgent.code: {
        CEquipView* v = UiCtlInstanceGetObject<CEquipView>(m);
        const uint32_t agent = FrWParam(kTemplatesViewSetAgent, w);
        if (v->agent != agent) {
            v->agent = agent;
            v->Professions();
        }
        return 0;
    }
    case kTemplatesEquipViewSet.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CEquipView>(m)->SetTemplate(FrWParam(kTemplatesEquipViewSet, w));
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CEquipView>(m, w, l);
}

// ---- the summary ----

class CSummary : public UiClassWindow {
public:
    // entry is 0 while a handed record is shown. caption and header hold their terminator, so a
    // Count of 0 means unset.
    uint32_t agent = 0;
    uint32_t view = kViewNone;
    EquipTemplate equip{};
    SkillTemplate skill{};
    uint32_t entry = 0;
    Array<wchar_t> caption;
    Array<uint16_t> header;

    // The tip and button styles exclude each other, as OnCreate asserts.
    bool Tip() const { return FrTestStyle(frame, kTemplatesSummaryTip) != 0; }
    bool ButtonMode() const { return FrTestStyle(frame, kTemplatesSummaryButton) != 0; }

    void OnCreate(const uintptr_t*) override {
        ASSERT(!(Tip() && ButtonMode()));
        if (Tip())
            FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        FrRegisterBroadcast(frame, kAcctCliEventTemplateSaved.code);
        FrRegisterBroadcast(frame, kAcctCliEventTemplateRemoved.code);
    }
    void OnDestroy() override {
        caption.Free();
        header.Free();
    }

    // Destroys the old view child and creates the new one. In button mode the code button exists
    // exactly while a view is shown.
    void SetView(uint32_t v) {
        if (v == view)
            return;
        if (HFrame old = Live(frame, int32_t(view + 1)); old && view != kViewNone)
            FrDestroy(old);
        view = v;
        if (v != kViewNone)
            FrCreate(frame, Tip() ? 0x1300 : 0x300, int32_t(v + 1), v == kViewSkill ? TemplatesSkillSummaryProc
                                                                                       : TemplatesEquipSummaryProc,
                     0, nullptr);
        if (!ButtonMode())
            return;
        HFrame button = Live(frame, kTemplatesSummaryChildButton);
        if (v == kViewNone && button)
            FrDestroy(button);
        else if (v != kViewNone && !button)
            FrCreate(frame, 0x20300, kTemplatesSummaryChildButton, UiCtlButtonProc,
                     uintptr_t(TextEncodeString(kTextCode)), nullptr);
    }

    // Each call reloads a stored entry from AcctCli. A failed load drops the view and fills the
    // error line.
    void Refresh() {
        const uint16_t* error = nullptr;
        const uint16_t* head = nullptr;
        if (entry) {
            head = TextEncodeStringArgs(kTextLiteral, 7, AcctCliTemplateGetDisplayName(entry), 0);
            const uint32_t type = AcctCliTemplateGetType(entry);
            uint32_t result = kAcctCliResultOk;
            const uint32_t loaded = type == kTemplateKindEquip ? AcctCliTemplateLoadEquipment(entry, &equip, &result)
                                                               : AcctCliTemplateLoadSkill(entry, &skill, &result);
            // An invalid result, a file failure and any other failure each get their own text.
            if (!loaded)
                error = TextEncodeString(result == kAcctCliResultInvalid ? kTextInvalid
                                         : result == kAcctCliResultFile  ? kTextUnreadable
                                                                         : kTextOther);
            SetView(loaded ? type : kViewNone);
        }
        if (caption.Count())
            head = TextEncodeStringArgs(kTextLiteral, 7, caption.Data(), 0);
        if (view != kViewNone) {
            HFrame v = Live(frame, int32_t(view + 1));
            // The view gets the current agent on every refresh and ignores it when unchanged.
            FrSend(v, kTemplatesViewSetAgent, agent);
            if (view == kViewSkill)
                FrSend(v, kTemplatesSkillViewSet, &skill);
            else
                FrSend(v, kTemplatesEquipViewSet, &equip);
        }
        if (header.Count())
            head = header.Data();
        // A null text destroys the line, so an earlier error disappears after a good load.
        SetLine(kTemplatesSummaryChildError, error);
        SetLine(kTemplatesSummaryChildHeader, head);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    // The error line is multi-line text. The header is single-line and gets its priority and
    // colour once, when created.
    void SetLine(int32_t id, const uint16_t* text) {
        HFrame line = Live(frame, id);
        if (!text) {
            if (line)
                FrDestroy(line);
            return;
        }
        if (id == kTemplatesSummaryChildError) {
            if (!line)
                line = FrCreate(frame, 0x300, id, CtlTextMlProc, 0, nullptr);
            CtlTextMlSetText(line, text);
            return;
        }
        if (!line) {
            line = FrCreate(frame, 0x300, id, CtlTextProc, 0, nullptr);
            FrSetPriority(line, 7);
            FrSend(line, kCtlTextSetColour, &kHeaderColour);
        }
        CtlTextSetText(line, text);
    }

    // The name is the header's shown text, or an empty string. Both arrays are freed as soon as
    // the broadcast returns, so receivers must copy them during it.
    void OpenCode() {
        ASSERT(view != kViewNone);
        Array<wchar_t> name, code;
        if (HFrame head = Live(frame, kTemplatesSummaryChildHeader))
            CtlTextGetDisplayText(head, &name);
        if (!name.Count())
            name.Add(0);
        if (view == kViewEquip)
            AcctCliEquipmentToCode(&equip, &code);
        else
            AcctCliSkillsToCode(&skill, &code);
        const TemplatesCodeRecord record = {0, view, code.Data(), name.Data()};
        FrBroadcast(kTemplatesEvtCode, &record);
        name.Free();
        code.Free();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kTemplatesSummaryChildButton && n->code == kCtlBtnNotifyClicked.code)
            OpenCode();
    }

    // Header, view, error line and button from the top, each with the
    // width it asks for.
    template <class Place>
    void Stack(FrRect* rest, Place place) {
        const float gap = FrGetFontHeight(frame) / 2;
        HFrame head = Live(frame, kTemplatesSummaryChildHeader);
        if (head)
            place(head, rest);
        if (view != kViewNone) {
            if (head)
                place(HFrame{}, rest, 2.0f);
            place(Live(frame, int32_t(view + 1)), rest);
        }
        for (int32_t id : {kTemplatesSummaryChildError, kTemplatesSummaryChildButton})
            if (HFrame f = Live(frame, id)) {
                place(HFrame{}, rest, gap);
                place(f, rest);
            }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        Stack(&rest, [](HFrame f, FrRect* rect, float inset = 0) {
            if (f)
                FrDock(f, kDockTopLeft, rect, nullptr);
            else
                FrRectInset(kFrDockTop, rect, inset);
        });
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        float width = m->availableWidth;
        // An equipment tip is at least kEquipTipWidth wide: own width 180 with 600 available gives
        // 180, raised to 400. A skill view takes its own width when that fits.
        if (Tip() && view != kViewNone) {
            Vec2 own = {0, 0};
            FrMeasure(&own, Live(frame, int32_t(view + 1)), {0, 0});
            if (view == kViewEquip)
                width = std::max(width > 0 ? std::min(width, own.x) : own.x, kEquipTipWidth);
            else if (width <= 0 || own.x <= width)
                width = own.x;
        }
        FrRect rest = {0, 0, width, m->availableHeight};
        Vec2 total = {0, 0};
        Stack(&rest, [&total](HFrame f, FrRect* rect, float inset = 0) {
            if (f)
                FrDockMeasure(f, kDockTopLeft, rect, &total, nullptr);
            else
                total.y += inset;
        });
        m->size->x = std::max(total.x, Tip() ? width : 0.0f);
        m->size->y = total.y;
    }
};

// Null matches only an empty array. Otherwise both length and terminator must match: text of 5
// units matches an array of Count 6 holding the same units.
bool SameHeader(const Array<uint16_t>& have, const uint16_t* text) {
    if (!text)
        return have.Count() == 0;
    uint32_t n = 0;
    while (text[n])
        ++n;
    return have.Count() == n + 1 && !memcmp(have.Data(), text, 2 * (n + 1));
}

}  // namespace

uintptr_t TemplatesSkillSummaryProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return SkillViewProc(m, w, l); }

uintptr_t TemplatesEquipSummaryProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return EquipViewProc(m, w, l); }

uintptr_t TemplatesSummaryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesSummarySetHeader.code: {
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        const uint16_t* text = FrWParam(kTemplatesSummarySetHeader, w).words;
        if (SameHeader(s->header, text))
            return 0;
        // A null text leaves the array empty, so Refresh falls back to the caption or the entry's
        // name.
        s->header.Clear();
        for (const uint16_t* p = text; p && *p; ++p)
            s->header.Add(*p);
        if (text)
            s->header.Add(0);
        s->Refresh();
        return 0;
    }
    case kTemplatesSummarySetCaption.code: {
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        // The caption causes no refresh and takes effect at the next Refresh.
        s->caption.Clear();
        for (const wchar_t* p = FrWParam(kTemplatesSummarySetCaption, w); p && *p; ++p)
            s->caption.Add(*p);
        if (s->caption.Count())
            s->caption.Add(0);
        return 0;
    }
    case kTemplatesSummarySetAgent.code: {
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        const uint32_t agent = FrWParam(kTemplatesSummarySetAgent, w);
        if (s->agent != agent) {
            s->agent = agent;
            s->Refresh();
        }
        return 0;
    }
    case kTemplatesSummarySetEquip.code: {
        ASSERT(w);
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        // The record is copied, and any stored entry is dropped in favour of it.
        s->equip = *FrWParam(kTemplatesSummarySetEquip, w);
        s->entry = 0;
        s->SetView(kViewEquip);
        s->Refresh();
        return 0;
    }
    case kTemplatesSummarySetEntry.code: {
        // 0 empties the summary even after a record: the dialogs show
        // "nothing known" with it.
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        const uint32_t entry = FrWParam(kTemplatesSummarySetEntry, w);
        // A repeated nonzero entry is ignored; 0 is ignored only when the summary is already
        // empty.
        if (s->entry == entry && (entry || s->view == kViewNone))
            return 0;
        s->entry = entry;
        if (!entry)
            s->SetView(kViewNone);
        s->Refresh();
        return 0;
    }
    case kTemplatesSummarySetSkill.code: {
        ASSERT(w);
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        s->skill = *FrWParam(kTemplatesSummarySetSkill, w);
        s->entry = 0;
        s->SetView(kViewSkill);
        s->Refresh();
        return 0;
    }
    // A shown entry that goes is forgotten: its handle is dead.
    case kAcctCliEventTemplateRemoved.code: {
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        if (s->entry && s->entry == FrWParam(kAcctCliEventTemplateRemoved, w)) {
            s->entry = 0;
            s->SetView(kViewNone);
            s->Refresh();
        }
        return 0;
    }
    case kTemplatesSummaryGetView.code:
        // Returns the current view value, kViewNone when nothing is shown.
        return UiCtlInstanceGetObject<CSummary>(m)->view;
    case kAcctCliEventTemplateSaved.code: {
        CSummary* s = UiCtlInstanceGetObject<CSummary>(m);
        // A save to the shown entry reloads it, so the summary follows edits made elsewhere.
        if (s->entry && s->entry == FrWParam(kAcctCliEventTemplateSaved, w))
            s->Refresh();
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSummary>(m, w, l);
}
