/*
 * Keeps an inner equipment doll (child kGmAgentDollChildDoll) dressed like one agent by turning
 * agent, item and guild broadcasts into the doll's own codes: item slots, appearance word or
 * composite, cape and hide options. Every outside query goes through the table `s`, which
 * GmAgentDollSetServices can replace and which null puts back to kReal. GmAgentDollProc hands drag
 * and drop to the instance, sends its own control codes to OnControl and broadcast codes to
 * OnEvent, and asserts on the inner doll's codes. The look is chosen in a fixed order: the
 * controlled player's appearance word, an agent-look record, hero or pet model files, and last the
 * agent view's composite. Each live instance is listed in s_agentDolls so GmAgentDollGetAgent can
 * find one by its frame.
 */
#include "GmAgentDoll.h"
#include "GmViewCodes.h"
#include "AvApi.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "InvSlot.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmAgentName.h"
#include "GmGold.h"
#include "GmItemHelpers.h"
#include "GuCli.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "Prop.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include "AvAgent.h"

namespace {

constexpr const char* kSource = "GmAgentDoll";
// The doll's equipment slots: SetAgent clears all nine, and equip events for a slot of 9 or more
// are ignored.
constexpr uint32_t kSlots = 9;
// How many equipment/value pairs RealLook reads and RefreshLook can send to the doll as models.
constexpr uint32_t kOwnLookSlots = 5;
constexpr uint32_t kAppearanceWord = 3;  // of the appearance block: the packed look
constexpr uint32_t kDollStyle = 0x4080;
constexpr uint32_t kMouseDropTarget = 8;
// Answers to a drag-over; Drop acts only on kAcceptEquip, so an accepted gold drag never
// broadcasts an equip request.
constexpr uint32_t kAcceptGold = 5, kAcceptEquip = 6;
constexpr uint32_t kFixedViewHero = 16;
constexpr uint32_t kPresetFace = 3;
// Part mask sent when a pose asks for preset kPresetFace immediately; every other pose sends 0,
// which shows all parts.
constexpr uint32_t kHideBelowHead = 0xFFFFFF70u;
constexpr uint32_t kAllParts = 0xFFFFFFFFu;
constexpr uint32_t kDefaultProfessionField = 3;
constexpr float kHighlightMargin = 4;
constexpr uint32_t kHighlightTexB = 257163, kHighlightTexA = 265544;
constexpr uint32_t kTexOpFrame = 7, kTexOpMod2x = 14;

// UI events the agent doll follows.
enum : uint32_t {
};
// The broadcasts each instance registers in OnCreate; OnEvent has a case for each of these eight
// codes.
constexpr uint32_t kEvents[] = {kAvEventCharViewCreated.code, kChCliEventHeroValue.code,  kChCliEventFeatureFlags.code, kGuCliEventOwnGuild.code,
                                kGuCliEventLeft.code, kGuCliEventNotice.code, kItCliEventEquipped.code, kItCliEventUnequipped.code};

// ---- real services ----

uint32_t RealControlled() { return ChCliGetControlledAgentId(); }
// Agent 0 is answered with no item set without asking the game view.
uint32_t RealItems(uint32_t agent) { return agent ? GmGetAgentItems(agent) : 0; }
// `shown` comes back nonzero only for an item the doll should wear; callers put item 0 in the slot
// otherwise.
uint32_t RealEquipped(uint32_t set, uint32_t slot, uint32_t* shown) { return ItCliGetEquippedItem(set, slot, shown); }
// Reads the player composite's items with a null composite and keeps only the appearance word.
uint32_t RealPlayerAppearance() {
    CpsPlayerItems items = {};
    CpsGetPlayerItems(nullptr, &items);
    return items.appearance;
}
// An agent with an appearance word of its own (another player's
// character, or an NPC made like one) is dressed from the character
// client's record of it: the word, then the five equipment values (model
// and dye) with their second words.
uint32_t RealLook(uint32_t agent, uint32_t* word, uint32_t* equipment, uint32_t* values) {
    // Without both property slots no agent has a look of its own, and RefreshLook goes on to the
    // hero, pet and composite cases.
    if (!agent || !PropGet(kPropSlotCharacter) || !PropGet(kPropSlotAgents))
        return 0;
    const uint32_t* block = ChCliGetAgentAppearance(agent);
    // An appearance word of 0 counts as no look of its own.
    if (!block || !block[kAppearanceWord])
        return 0;
    *word = block[kAppearanceWord];
    for (uint32_t slot = 0; slot < kOwnLookSlots; ++slot) {
        equipment[slot] = ChCliGetAgentValueA(agent, slot);
        values[slot] = ChCliGetAgentValueB(agent, slot);
    }
    return 1;
}
// heroId is set even when the pool record is missing; the models then stay 0, so RefreshLook logs
// and falls back to the agent's composite.
uint32_t RealHeroModels(uint32_t agent, uint32_t* heroId, uint32_t models[2]) {
    const ChCliHeroRecord* hero = ChCliFindHeroByAgent(agent);
    if (!hero)
        return 0;
    *heroId = hero->hero;
    // Words 2 and 3 of the pool record are the model and geometry files passed on to
    // createComposite.
    const ChCliHeroPetRecord* record = ChCliFindHeroRecord(hero->hero);
    models[0] = record ? record->words[2] : 0;
    models[1] = record ? record->words[3] : 0;
    return 1;
}
uint32_t RealPetModels(uint32_t agent, uint32_t models[2]) {
    ChCliPetRecord pet = {};
    // Returns 0 for an agent that is no pet, leaving `models` untouched.
    if (!ChCliFindPet(agent, &pet))
        return 0;
    models[0] = pet.valueA;
    models[1] = pet.valueB;
    return 1;
}
HHandle RealCreateComposite(uint32_t model, uint32_t geometry) {
    // The composite is made at the origin from the model and geometry files.
    return CpsCreateComposite(model, geometry, {0, 0, 0}, nullptr, nullptr);
}
// A second composite dressed like the agent's body; none without a view.
HHandle RealAgentComposite(uint32_t agent) {
    HHandle model = nullptr, composite = nullptr;
    // AvBuildPortrait fills both handles; only the composite is handed on, so the model is closed
    // here and the caller owns the composite reference.
    AvBuildPortrait(agent, &model, &composite);
    HandleCloseIfSet(model);
    return composite;
}
const CompositeCapeRecord* RealOwnCape() {
    // The guild client's cape record is read as the composite layer's cape record.
    return reinterpret_cast<const CompositeCapeRecord*>(GuCliGetGuildCape(GuCliGetOwnGuildIndex()));
}
uint32_t RealSlotMask(uint32_t item) {
    if (!item || !ItCliItemExists(item) || !ItCliItemIsComplete(item) || !ItCliIsItemEquippable(item))
        return 0;
    // Only the low nine bits, one per doll slot (kSlots), are kept; an item not complete or not
    // equippable gives 0, which DragOver refuses.
    return ItCliGetItemSlotMask(item) & 0x1FF;
}
const wchar_t* RealName(uint32_t agent) { return ChCliGetAgentName(agent); }

// Order must match GmAgentDollServices: ChCliGetFeatureFlags fills `visibility`,
// MsCliGetMissionMap `mapKind` and MsCliGetMapFlags `mapFlags`.
constexpr GmAgentDollServices kReal = {
    RealControlled,      RealItems,          RealEquipped,        RealPlayerAppearance, RealLook,
    RealHeroModels,      RealPetModels,      RealCreateComposite, RealAgentComposite,   RealOwnCape,
    ChCliGetFeatureFlags, MsCliGetMissionMap, MsCliGetMapFlags,   RealSlotMask,         GmGoldWithdrawable,
    RealName,
};
// Never null: GmAgentDollSetServices turns null into &kReal.
const GmAgentDollServices* s = &kReal;

// ---- highlight frame ----

class CHighlight : public UiClassWindow {
public:
    // Bit 1 comes from code kGmAgentDollFrameSetA, bit 2 from kGmAgentDollFrameSetB; each draws
    // its own nine-grid.
    uint32_t bits = 0;

    // Only a real change clears the frame's content, so repeated highlight codes with the same
    // value cost nothing.
    void Set(uint32_t bit, uintptr_t on) {
        const uint32_t next = on ? bits | bit : bits & ~bit;
        if (next == bits)
            return;
        bits = next;
        FrClearContent(frame);
    }
    void OnPaint(const FrPaintInfo* p) override {
        // The frame is drawn 4 units outside the frame's own rectangle on every side; a 100 by 150
        // rectangle becomes 108 by 158.
        FrRect r = p->own;
        r.x0 -= kHighlightMargin, r.y0 -= kHighlightMargin;
        r.x1 += kHighlightMargin, r.y1 += kHighlightMargin;
        wchar_t name[8] = {};
        // Layer 1 carries the B texture and layer 0x20 the A texture, each only while its bit is
        // set.
        if ((p->layers & 1) && (bits & 2)) {
            FileIdToName(kHighlightTexB, name);
            FrAddNineGridDefault(frame, r, name, {32, 32}, kTexOpFrame, 0, 0, nullptr);
        }
        if ((p->layers & 0x20) && (bits & 1)) {
            FileIdToName(kHighlightTexA, name);
            FrAddNineGridDefault(frame, r, name, {32, 32}, kTexOpMod2x, 0, 5, nullptr);
        }
    }
};

// Set is reached only once the instance exists; both set codes carry the same value, so the A
// code's type reads either.
uintptr_t HighlightProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->userData && *m->userData && (m->code == kGmAgentDollFrameSetA.code || m->code == kGmAgentDollFrameSetB.code))
        UiCtlInstanceGetObject<CHighlight>(m)->Set(m->code == kGmAgentDollFrameSetA.code ? 1 : 2,
                                                   FrWParam(kGmAgentDollFrameSetA, w));
    return UiCtlInstance<CHighlight>(m, w, l);
}

// ---- agent doll ----

class CAgentDoll;
// Filled in CAgentDoll::OnCreate and emptied in its destructor; GmAgentDollGetAgent searches it.
Array<CAgentDoll*> s_agentDolls(8);

class CAgentDoll : public UiClassWindow {
public:
    uint32_t agent = 0;
    CompositeCapeRecord cape = {};
    bool hasCape = false;

    // Removes only the first match; OnCreate adds each instance once.
    ~CAgentDoll() {
        for (uint32_t i = 0; i < s_agentDolls.Count(); ++i)
            if (s_agentDolls[i] == this) {
                s_agentDolls.RemoveAt(i);
                break;
            }
    }

    // Looked up by child id on each call rather than kept.
    HFrame Doll() const { return FrGetChild(frame, kGmAgentDollChildDoll); }
    uint32_t Style() const { return FrTestStyle(frame, 0xFFFFFFFFu); }
    template <class W>
    void ToDoll(FrCode<W> code, std::type_identity_t<W> w) { FrSend(Doll(), code, w); }

    // The doll starts hidden until SetAgent gives it an agent; the drop-target flag goes on this
    // outer frame because the doll's own mouse options leave that bit alone.
    void OnCreate(const uintptr_t*) override {
        s_agentDolls.Add(this);
        if (Style() & kGmAgentDollPanel)
            FrAddHandler(FrCreate(frame, 0x80, kGmAgentDollChildPanel, FrDefBoxProc, 0, nullptr), UiCtlPanelProc, 1);
        // The glow style is passed on so the inner doll builds its glow quad.
        const uint32_t style = Style() & kGmAgentDollGlow ? kDollStyle | kGmDollGlow : kDollStyle;
        HFrame doll = FrCreate(frame, style, kGmAgentDollChildDoll, GmDollProc, 0, nullptr);
        FrShow(doll, 0);
        FrMouseSetFlags(frame, kMouseDropTarget, 0);
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }

    // Only the doll child's press and hover notifications are passed on, under the agent doll's
    // codes with the same record.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kGmAgentDollChildDoll)
            return;
        if (n->code == kGmDollNotifyPressed.code)
            FrNotify(frame, kGmAgentDollNotifyPressed, FrWParam(kGmDollNotifyPressed, n));
        else if (n->code == kGmDollNotifyHover.code)
            FrNotify(frame, kGmAgentDollNotifyHover, FrWParam(kGmDollNotifyHover, n));
    }

    // Agent 0 is never the controlled agent.
    bool IsControlled() const { return agent && agent == s->controlledAgent(); }

    // The same agent again does nothing; agent 0 hides the doll and drops its tooltip; any other
    // agent is cleared, restyled and dressed from scratch.
    void SetAgent(uint32_t next) {
        if (next == agent)
            return;
        agent = next;
        FrShow(Doll(), agent ? 1 : 0);
        if (!agent) {
            FrClearTip(Doll());
            return;
        }
        // Every slot is emptied first so items of the previous agent do not stay on slots the new
        // agent leaves empty or when it has no item set.
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
            GmDollItem empty = {0, slot, 0};
            ToDoll(kGmDollSetItem, &empty);
        }
        RefreshLook();
        RefreshCape();
        RefreshVisibility();
        if (const uint32_t set = s->agentItems(agent)) {
            uint32_t word = 0, equipment[kOwnLookSlots], values[kOwnLookSlots];
            // An uncontrolled agent with a look of its own takes only slots 0 and 1 from its item
            // set; the rest of its equipment comes as models from RefreshLook. Every other agent
            // fills all nine slots.
            const uint32_t slots = !IsControlled() && s->agentLook(agent, &word, equipment, values) ? 2 : kSlots;
            for (uint32_t slot = 0; slot < slots; ++slot) {
                uint32_t shown = 0;
                uint32_t item = s->equipped(set, slot, &shown);
                GmDollItem record = {shown ? item : 0, slot, 0};
                ToDoll(kGmDollSetItem, &record);
            }
        }
        if (Style() & kGmAgentDollNameTip) {
            // With no encoded name the tooltip becomes an encoded empty string; the size counts
            // 16-bit units plus the terminator, so five characters give 12 bytes.
            const uint16_t* text = GmEncodedName(s->agentName(agent), "GmAgentDollProc");
            if (!text)
                text = TextEncodeStringArgs(8, 7, L"", 0);
            uint32_t length = 0;
            while (text[length])
                ++length;
            FrSetTip(Doll(), 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
            FrSetTipPlacement(Doll(), 4, 2, {0, 0});
        }
    }

    // A null composite leaves the doll as it is; the doll duplicates the handle it is given, so
    // this reference is released right after.
    void ShowComposite(FrCode<const HHandle*> code, HHandle composite) {
        if (!composite)
            return;
        ToDoll(code, &composite);
        HandleClose(composite);  // the doll keeps its own reference
    }

    // The look is chosen in order: controlled player, own look record, hero, pet, then the agent
    // view's composite.
    void RefreshLook() {
        if (!agent)
            return;
        if (IsControlled()) {
            // Null drops any override so the doll goes back to its own player composite before the
            // word is set.
            ToDoll(kGmDollSetModel, nullptr);
            ToDoll(kGmDollSetWord, s->playerAppearance());
            return;
        }
        uint32_t word = 0, equipment[kOwnLookSlots] = {}, values[kOwnLookSlots] = {};
        if (s->agentLook(agent, &word, equipment, values)) {
            ToDoll(kGmDollSetModel, nullptr);
            ToDoll(kGmDollSetWord, word);
            for (uint32_t slot = 0; slot < kOwnLookSlots; ++slot) {
                // The low 16 bits name the model and 0 there means an empty slot; 0x00030025 gives
                // model 0x25 with dye 3.
                if (!(equipment[slot] & 0xFFFF))
                    continue;
                GmDollModel model = {equipment[slot] & 0xFFFF, equipment[slot] >> 16, values[slot]};
                ToDoll(kGmDollAddModel, &model);
            }
            return;
        }
        // A hero's and a pet's model files come with the server's records:
        // one that names none (a hero the party lists before its pool record
        // came, or a record without a look) is shown as its agent view shows
        // it, since no composite can be made of file 0.
        uint32_t heroId = 0, models[2] = {};
        if (s->heroModels(agent, &heroId, models)) {
            if (models[0]) {
                // Hero kFixedViewHero is shown with the doll's fixed ten-degree view angle.
                ShowComposite(heroId == kFixedViewHero ? kGmDollSetModelFixed : kGmDollSetModel,
                              s->createComposite(models[0], models[1]));
                return;
            }
            LogPrintfA(2, "GmAgentDollProc(): hero %u of agent %u has no model file", heroId, agent);
        } else if (s->petModels(agent, models)) {
            if (models[0]) {
                ShowComposite(kGmDollSetModel, s->createComposite(models[0], models[1]));
                return;
            }
            LogPrintfA(2, "GmAgentDollProc(): pet agent %u has no model file", agent);
        }
        // Also reached after a hero or pet without model files was logged.
        ShowComposite(kGmDollSetModel, s->agentComposite(agent));
    }

    void RefreshCape() {
        // An explicit cape from kGmAgentDollSetCape wins; otherwise the controlled agent wears its
        // own guild's cape, and anyone else none, which clears it.
        const CompositeCapeRecord* design = hasCape ? &cape : IsControlled() ? s->ownCape() : nullptr;
        ToDoll(kGmDollSetCape, design);
    }

    // For the controlled agent the visibility word has two bits per part k: bit 2k+1 in a town or
    // outpost (kind 0), bit 2k in an explorable map (kind 1); a clear bit hides part k, and kind 2
    // hides nothing. Kind 0 with v = 2 leaves bits 3, 5 and 7 clear, so mask is 0xE.
    void RefreshVisibility() {
        uint32_t mask = 0;
        if (IsControlled()) {
            const uint32_t v = s->visibility(), kind = s->mapKind();
            for (uint32_t k = 0; k < 4; ++k) {
                if (kind == 0 && !(v & (1u << (2 * k + 1))))
                    mask |= 1u << k;
                else if (kind == 1 && !(v & (1u << (2 * k))))
                    mask |= 1u << k;
            }
            const uint32_t flags = s->mapFlags();
            // Explorable maps with flag 0x40000 and without 0x40000000 also set bits 2 and 3.
            if (kind == 1 && (flags & 0x40000) && !(flags & 0x40000000))
                mask |= 0xC;
        }
        // An explicit cape clears bit 0 and sets bits 2 and 3 whatever the map says.
        if (hasCape)
            mask = (mask & ~1u) | 0xC;
        GmDollOptions options = {0xF, mask};
        ToDoll(kGmDollSetOptions, &options);
    }

    // Storage gold is taken only on the controlled agent's doll and only while gold is
    // withdrawable; an item needs an agent with an item set and a nonzero slot mask.
    uint32_t DragOver(const FrDragMsg* drag) {
        if (FrDragIs(kInvDragStorageGold, drag) && IsControlled())
            return s->goldWithdrawable() ? kAcceptGold : 0;
        const uint32_t item = FrDragData(kInvDragItem, drag).value_or(0);
        if (!item || !agent || !s->agentItems(agent))
            return 0;
        const uint32_t mask = s->itemSlotMask(item);
        if (!mask)
            return 0;
        // Heroes wear the armour they came with.
        if (!IsControlled() && GmItemMaskHasArmour(mask))
            return 0;
        return kAcceptEquip;
    }

    void Drop(const FrDragMsg* drag) {
        const uint32_t item = FrDragData(kInvDragItem, drag).value_or(0);
        // Only a drag answered with kAcceptEquip becomes an equip request, so refused items and
        // gold drops broadcast nothing here.
        if (!item || drag->answer != kAcceptEquip || !agent)
            return;
        const GmEquipRequest record = {item, agent};
        FrBroadcast(kGmEvtItemEquip, &record);
    }

    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kAvEventCharViewCreated.code:
            // The agent views broadcast the new view's agent id as it is.
            if (agent && FrWParam(kAvEventCharViewCreated, w) == agent)
                RefreshLook();
            break;
        case kChCliEventHeroValue.code: {
            // A hero record naming this agent may arrive after SetAgent, so the look is built
            // again once it does.
            const HeroPoolRecord* hero = FrWParam(kChCliEventHeroValue, w);
            if (hero && hero->words[kChCliHeroPetAgent] == agent)
                RefreshLook();
            break;
        }
        case kChCliEventFeatureFlags.code:
            if (IsControlled())
                RefreshVisibility();
            break;
        case kGuCliEventOwnGuild.code:
        case kGuCliEventLeft.code:
        case kGuCliEventNotice.code:
            RefreshCape();
            break;
        case kItCliEventEquipped.code:
        case kItCliEventUnequipped.code: {
            // Both carry {inventory, item, slot, shown}.
            const ItCliEquipEvent* e = FrWParam(kItCliEventEquipped, w);
            // Events for another item set, or for a slot past the doll's nine, are ignored.
            if (!e || !agent || e->inventory != s->agentItems(agent) || e->slot >= kSlots)
                break;
            // An unequip, or an item not shown, empties the slot.
            const uint32_t item = code == kItCliEventEquipped.code && e->shown ? e->item : 0;
            GmDollItem record = {item, e->slot, 0};
            ToDoll(kGmDollSetItem, &record);
            break;
        }
        default:
            break;
        }
    }

    void OnControl(uint32_t code, uintptr_t w) {
        switch (code) {
        case kGmAgentDollSetAgent.code:
            SetAgent(FrWParam(kGmAgentDollSetAgent, w));
            break;
        case kGmAgentDollSetColour.code:
            // The colour code is only valid on a glow-styled agent doll.
            ASSERT_AS(w && (Style() & kGmAgentDollGlow), kSource);
            ToDoll(kGmDollSetColour, FrWParam(kGmAgentDollSetColour, w));
            // With no agent the doll gets the default appearance and every part hidden; the inner
            // doll also stops animating on an all-parts mask, so only the glow shows.
            if (!agent) {
                ToDoll(kGmDollSetWord, ChCliAppearanceSet(kDefaultProfessionField, 1));
                ToDoll(kGmDollSetPartMask, kAllParts);
            }
            break;
        case kGmAgentDollHighlightA.code:
        case kGmAgentDollHighlightB.code: {
            // The highlight child is made on the first highlight code and reused after.
            HFrame highlight = FrGetChild(frame, kGmAgentDollChildHighlight);
            if (!highlight)
                highlight = FrCreate(frame, 0x80, kGmAgentDollChildHighlight, HighlightProc, 0, nullptr);
            // Both codes carry the bit alike.
            FrSend(highlight, code == kGmAgentDollHighlightA.code ? kGmAgentDollFrameSetA : kGmAgentDollFrameSetB,
                   FrWParam(kGmAgentDollHighlightA, w));
            break;
        }
        case kGmAgentDollSetFraming.code:
            ToDoll(kGmDollSetFraming, FrWParam(kGmAgentDollSetFraming, w));
            break;
        case kGmAgentDollSetCape.code:
            // w 0 removes the explicit cape; a given record is copied, then visibility is rebuilt
            // because hasCape changes its mask.
            hasCape = w != 0;
            if (const CompositeCapeRecord* design = FrWParam(kGmAgentDollSetCape, w))
                cape = *design;
            RefreshCape();
            RefreshVisibility();
            break;
        case kGmAgentDollSetPose.code: {
            ASSERT_AS(w, kSource);
            const GmDollPose* pose = FrWParam(kGmAgentDollSetPose, w);
            ToDoll(kGmDollSetPose, pose);
            // Any pose other than an immediate face preset clears the part mask to 0.
            ToDoll(kGmDollSetPartMask, pose->preset == kPresetFace && pose->immediate ? kHideBelowHead : 0);
            break;
        }
        default:
            break;
        }
    }
};

}  // namespace

uintptr_t GmAgentDollProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes of the inner doll's range must go to the doll child, not this frame.
    if (m->code >= kGmDollFirstCode && m->code <= kGmDollLastCode)
        AssertFail("doll code sent to the agent doll", kSource, __LINE__);
    if (m->userData && *m->userData) {
        CAgentDoll* doll = UiCtlInstanceGetObject<CAgentDoll>(m);
        switch (m->code) {
        case kFrCodeDragOver.code:
            // The answer is set on the drag before default processing sees it.
            if (w) {
                auto* drag = FrWParam(kFrCodeDragOver, w);
                FrDragAnswer(drag, doll->DragOver(drag));
            }
            return FrDefProc(m, w, l);
        case kFrCodeDrop.code:
            if (w)
                doll->Drop(FrWParam(kFrCodeDrop, w));
            return FrDefProc(m, w, l);
        default:
            // Its own control codes run from kGmAgentDollSetAgent to kGmAgentDollSetPose; codes at
            // or above 0x10000000 are taken as broadcasts.
            if (m->code >= kGmAgentDollSetAgent.code && m->code <= kGmAgentDollSetPose.code)
                doll->OnControl(m->code, w);
            else if (m->code >= 0x10000000u)
                doll->OnEvent(m->code, w);
            break;
        }
    }
    // Every message, handled above or not, goes on to the instance wrapper.
    return UiCtlInstance<CAgentDoll>(m, w, l);
}

// A linear search; an unknown frame and a doll without an agent both give 0.
uint32_t GmAgentDollGetAgent(HFrame frame) {
    for (CAgentDoll* d : s_agentDolls)
        if (d->frame == frame)
            return d->agent;
    return 0;
}

const GmAgentDollServices* GmAgentDollGetServices() { return s; }
// Null puts the real table back, so `s` is never null.
void GmAgentDollSetServices(const GmAgentDollServices* services) { s = services ? services : &kReal; }
