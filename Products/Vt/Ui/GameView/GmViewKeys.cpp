#include "GmViewInput.h"
#include "InvCodes.h"
#include "GmViewLocal.h"
#include "GmChat.h"
#include "GmStartMenu.h"
#include "GmStartMenuBase.h"
#include "GmHeroCommander.h"
#include "GmSkBarLocal.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "TextApi.h"
#include "UiCtlDialog.h"

// The key actions that select agents and party members, use the skill
// bar, open the bags, the party search and the observer windows, toggle
// the template windows and reach the chat and the start menu.

namespace {

enum : uint32_t {
    kMaskB = 0x8000,    // name group B
    kMaskExtra = 0x2000,
    kStateCannotAct = 0x10,
    kSelectQuiet = 4,   // the kind bit of a selection that starts no interaction
    kRowInventory = 17,
    kRowObserveSelect = 26,
    kRowPartySearch = 29,
    kChildLeaveObserver = 87,
    kLeaveObserverStyle = 0x254000,
    kTextLeaveObserver = 830,
    kTextYes = 25,
    kTextNo = 26,
    kNoBagsMapClass = 5,
};

const GmViewInputServices* In() { return GmViewGetInputServices(); }
uint32_t Modifier4(uint32_t modifiers) { return modifiers & 4; }

void SelectAgentQuietly(uint32_t agent) {
    const GmSelectRequest record = {kSelectQuiet, agent};
    FrBroadcast(kGmEvtSelect, &record);
}

void SelectPlayerQuietly(uint32_t player) {
    const GmSelectRequest record = {kSelectQuiet, player};
    FrBroadcast(kGmEvtSelectPlayer, &record);
}

// Party entry n: a player, or an agent (hero or henchman); nothing for a
// missing entry.
void SelectPartyMember(uint32_t position) {
    uint32_t kind = 0, id = 0;
    if (!In()->partyMember(position, &kind, &id))
        return;
    if (kind == 0)
        SelectPlayerQuietly(id);
    else
        SelectAgentQuietly(id);
}

uint32_t SelectedOrHovered() { return In()->selected() ? In()->selected() : In()->hovered(); }

// Steps through the party from the base agent's entry to the next entry
// whose agent can be seen; while the character cannot act any entry counts.
void GmViewCycleParty(bool forward) {
    const GmViewInputServices* in = In();
    const uint32_t controlled = in->controlledWithView();
    const bool cannotAct = !controlled || (in->charState(controlled) & kStateCannotAct);
    const uint32_t base = cannotAct ? controlled : SelectedOrHovered();
    const uint32_t size = in->partySize();
    if (!size)
        return;
    const uint32_t basePlayer = base ? in->agentPlayer(base) : 0;
    uint32_t at = size;
    for (uint32_t i = 0; i < size && base; ++i) {
        uint32_t kind = 0, id = 0;
        if (!in->partyMember(i, &kind, &id))
            continue;
        if ((kind == 0 && basePlayer && id == basePlayer) || (kind != 0 && id == base)) {
            at = i;
            break;
        }
    }
    auto step = [size, forward](uint32_t i) { return forward ? (i + 1 >= size ? 0 : i + 1) : (i == 0 || i >= size ? size - 1 : i - 1); };
    uint32_t i = step(at);
    for (uint32_t turn = 0; turn < size; ++turn, i = step(i)) {
        uint32_t kind = 0, id = 0;
        if (!in->partyMember(i, &kind, &id))
            continue;
        const uint32_t agent = kind == 0 ? in->playerAgent(id) : id;
        if (!cannotAct && !(agent && in->hasView(agent)))
            continue;
        if (kind == 0)
            SelectPlayerQuietly(id);
        else
            SelectAgentQuietly(id);
        return;
    }
}

// Action 300: on to the next agent of the group when the selection is one
// of them, else the hovered one when it is, else the nearest.
void SelectInGroup() {
    const GmViewInputServices* in = In();
    const uint32_t mask = GmViewNameMask(kMaskB, 1);
    if (in->selected() && in->matches(in->selected(), mask))
        in->selectStep(mask, 1);
    else if (in->hovered() && in->matches(in->hovered(), mask))
        in->select(in->hovered());
    else
        in->selectNearest(mask);
}

// Templates: the key closes the window of its kind when one answers that
// it is open, else asks for it to open.
void TemplateKey(uint32_t action) {
    static const struct {
        uint32_t type, first;  // the window type and the request's first word
        bool needsFeature;
    } kKeys[] = {
        {2, 1, true}, {3, 0, false}, {4, 2, false}, {5, 1, true}, {6, 0, false},
    };
    const auto& k = kKeys[action - 209];
    if (k.needsFeature && !In()->templatesAllowed())
        return;
    TemplatesWindowQuery query = {k.type, 0};
    FrBroadcast(kTemplatesEvtIsOpen, &query);
    if (query.open) {
        FrBroadcast(kTemplatesEvtClosed, &k.type);
        return;
    }
    // The loaders and savers are the controlled character's.
    const uint32_t agent = In()->controlledWithView();
    if (!agent && k.type != 4)
        return;
    if (k.type == 2 || k.type == 3) {
        const TemplatesLoadRecord load = {k.first, agent};
        FrBroadcast(kTemplatesEvtLoad, &load);
    } else if (k.type == 4) {
        FrBroadcast(kTemplatesEvtManage, &k.first);
    } else {
        TemplatesSaveRecord save{};
        save.kind = k.first;
        save.agent = agent;
        FrBroadcast(kTemplatesEvtSave, &save);
    }
}

void LeaveObserverPrompt(HFrame view) {
    if (HFrame old = FrGetChild(view, int32_t(kChildLeaveObserver)))
        FrDestroy(old);
    HFrame box = FrCreate(view, kLeaveObserverStyle, int32_t(kChildLeaveObserver), UiCtlMsgBoxProc,
                          uintptr_t(TextEncodeString(kTextLeaveObserver)), nullptr);
    FrAddHandler(box, UiCtlDialogProc, 0);
    FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
    FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
}

// Hero skill keys: eight actions per commander slot, slots 0-2 from 229,
// slots 3-6 from 262. The slot's skill is toggled while key action 208 is
// held; else on mission maps the hero uses it on the target, or stops
// using it when it is warming up.
bool HeroSkillKey(uint32_t action) {
    uint32_t slot, skillSlot;
    if (action >= 229 && action <= 252)
        slot = (action - 229) / 8, skillSlot = (action - 229) % 8;
    else if (action >= 262 && action <= 293)
        slot = 3 + (action - 262) / 8, skillSlot = (action - 262) % 8;
    else
        return false;
    const GmHeroSlot* hero = GmHeroSlotAt(slot);
    const uint32_t agent = hero ? GmHeroGetServices()->heroAgent(hero->heroKey) : 0;
    if (!agent)
        return true;
    const GmSkBarServices* bar = GmSkBarGetServices();
    uint32_t skill = 0, copy = 0;
    bar->getSlot(agent, skillSlot, &skill, &copy);
    if (!skill)
        return true;
    if (GmViewGetFlags() & kGmViewSkillToggle) {
        bar->heroToggle(agent, skillSlot);
        return true;
    }
    if (!GmViewGetServices()->missionMap())
        return true;
    if (bar->activating(agent, skillSlot))
        bar->heroCancel(agent, skillSlot);
    else
        bar->heroUse(agent, skillSlot, SelectedOrHovered());
    return true;
}

template <class W, class... A>
void SendChild(HFrame view, uint32_t id, FrCode<W> code, A... w) {
    if (HFrame child = FrGetChild(view, int32_t(id)))
        FrSend(child, code, w...);
}

}  // namespace

void GmViewLeaveObserverPrompt(HFrame view) { LeaveObserverPrompt(view); }

uint32_t GmViewStartMenuGate(uint32_t action) {
    uint32_t count = 0, found = 0;
    for (uint32_t item; (item = GmStartMenuFindItemByAction(action, &count)) != kGmStartMenuNone;) {
        ++found;
        if (GmStartMenuIsItemUsable(item))
            return 0;
    }
    return found ? 1 : 0;
}

bool GmViewSelectKey(HFrame view, uint32_t action, uint32_t modifiers) {
    const GmViewInputServices* in = In();
    const GmViewServices* sv = GmViewGetServices();
    if (action >= 150 && action <= 157) {
        SelectPartyMember(action - 150);
        return true;
    }
    if (action >= 198 && action <= 201) {
        SelectPartyMember(action - 198 + 8);
        return true;
    }
    if (action >= 164 && action <= 171) {
        in->useSkillSlot(action - 164);
        return true;
    }
    if (action >= 178 && action <= 181) {
        if (FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kRowInventory)) || in->mapClass() == kNoBagsMapClass)
            return true;
        if (HFrame inventory = GmViewOpenWindow(view, kRowInventory, 1, 0))
            FrSend(inventory, kInvOpenBag, InvBagIndex(action - 178));
        return true;
    }
    if (action >= 209 && action <= 213) {
        TemplateKey(action);
        return true;
    }
    if (HeroSkillKey(action))
        return true;
    switch (action) {
    case 136: {
        // With modifier 2 the target's player name goes into the chat line.
        if (!(modifiers & 2))
            return false;
        const uint32_t agent = SelectedOrHovered();
        const uint32_t player = agent && in->hasView(agent) ? in->agentPlayer(agent) : 0;
        if (const wchar_t* name = player ? in->playerName(player) : nullptr)
            SendChild(view, kGmViewChildChat, kGmChatWhisper, name);
        return true;
    }
    case 149:
    case 158:
        in->selectStep(GmViewNameMask(kMaskB, 1), (action == 149) != (Modifier4(modifiers) != 0));
        return true;
    case 196:
    case 197:
        in->selectStep(GmViewNameMask(kMaskExtra, 1), (action == 196) != (Modifier4(modifiers) != 0));
        return true;
    case 305:
    case 306:
        in->selectStep(GmViewNameMask(kMaskB, 1), action == 305);
        return true;
    case 300:
        SelectInGroup();
        return true;
    case 159:
        if (const uint32_t target = in->partyTarget())
            SelectAgentQuietly(target);
        return true;
    case 190:
        SendChild(view, kGmViewChildChat, kGmChatOpenInput);
        SendChild(view, kGmViewChildChat, kGmChatWhisper, in->whisperPartner());
        return true;
    case 191:
        // On mission maps the party window button, handled before.
        GmViewToggleWindow(view, kRowPartySearch);
        return true;
    case 194:
        if (sv->observerMap())
            LeaveObserverPrompt(view);
        else
            GmViewToggleWindow(view, kRowObserveSelect);
        return true;
    case 202:
        GmViewCycleParty(!Modifier4(modifiers));
        return true;
    case 203:
        GmViewCycleParty(Modifier4(modifiers) != 0);
        return true;
    case 175:
        in->cancelAction();
        SendChild(view, kGmViewChildCompass, kCompassKeyCommand, 8u);  // the hero flag disarms
        return true;
    case 205:
        in->actOnReferenced();
        return true;
    case 303:
        if (HFrame bar = FrGetChild(view, int32_t(kGmViewChildStartMenu)))
            GmStartMenuToggleFrame(bar);
        return true;
    default:
        return false;
    }
}
