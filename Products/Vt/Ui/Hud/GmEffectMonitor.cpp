/*
 * Keeps a window of status icons for one agent: target effects, a counter, a morale icon and a
 * progress icon, or, with the upkeep style, the buffs the agent maintains. SetAgent rebuilds every
 * icon, and broadcasts registered in OnCreate add icons later through GmEffectProc. Each icon
 * stores its sort group from GmEffectGroupOf in its user data, and Activate keeps child order
 * sorted by that group. OnMeasure and OnSizeChanged then pack icons in that order into a grid
 * growing away from the corner that UpdateCorners picks.
 */
#include "GmEffect.h"
#include "GmHelpGuide.h"
#include "ChCli.h"
#include "ChCliBuff.h"
#include "ChCliQuery.h"
#include "ChCliMorale.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Log.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// The effect monitor: which icons exist, in which order, and where.

namespace {

constexpr uint32_t kProgressSkill = 1912;
constexpr uint32_t kUnlistedType = 8;  // not worth a help-guide link

// Child ids below kGmEffectChildOther are icons; layout, sorting and child notifications ignore
// every other child.
bool IsIcon(HFrame child) { return uint32_t(FrGetChildId(child)) < kGmEffectChildOther; }

class CEffectMonitor : public UiClassWindow {
public:
    AgentId agent = 0;
    float iconSize = kGmEffectIconSize;
    uint32_t sequence = 0;
    // Bit 1 means the frame's centre is in the right half of the root, bit 2 the upper half, and
    // bit 4 that the frame is taller than wide.
    uint32_t corners = 0;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, ~0u);
        // These four broadcasts are the ones GmEffectProc filters by agent and passes to
        // EnsureCounter, EnsureMorale, AddEffect or AddUpkeep.
        for (uint32_t code : {uint32_t(kChCliEventTaggedValue.code), uint32_t(kChCliEventMorale.code), uint32_t(kBuffEventTargetAdded.code),
                              uint32_t(kBuffEventSourceAdded.code)})
            FrRegisterBroadcast(frame, code);
    }
    bool Upkeep() const { return FrTestStyle(frame, kGmEffectUpkeep) != 0; }

    // A new agent drops all children and rebuilds from the buff lists, so an icon's id and record
    // always belong to the current agent. Agent 0 leaves the window empty.
    void SetAgent(AgentId a) {
        if (a == agent)
            return;
        agent = a;
        FrDestroyChildren(frame);
        if (!agent)
            return;
        uint32_t cursor = 0;
        if (Upkeep()) {
            while (const BuffSourceEntry* e = BuffNextSource(agent, &cursor))
                AddUpkeep(e);
            return;
        }
        EnsureCounter();
        EnsureMorale();
        while (const BuffTargetEntry* e = BuffNextTarget(agent, &cursor))
            AddEffect(e);
    }
    // The counter icon while the agent's counter is not 0; it asks to go
    // when the counter returns there.
    void EnsureCounter() {
        if (ChCliGetTaggedValue(agent) && !FrGetChild(frame, kGmEffectChildCount))
            MakeIcon(kGmEffectChildCount, GmEffectCountIconProc, uintptr_t(&agent));
    }
    // The morale icon, while the agent's morale is not neutral (0 is no
    // word yet); the icon asks to go when it returns there.
    void EnsureMorale() {
        const uint32_t morale = MoraleGet(agent);
        if (morale && morale != 100 && !FrGetChild(frame, kGmEffectChildMorale))
            MakeIcon(kGmEffectChildMorale, GmEffectMoraleIconProc, uintptr_t(&agent));
    }
    void SetIconSize(float size) {
        if (size == iconSize)
            return;
        iconSize = size;
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }

    void AddEffect(const BuffTargetEntry* e) {
        if (e->skill == kProgressSkill) {
            if (!FrGetChild(frame, kGmEffectChildProgress))
                MakeIcon(kGmEffectChildProgress, GmEffectProgressIconProc, uintptr_t(&agent));
        } else {
            ASSERT(e->skill <= kGmEffectMaxId);
            // Each skill gets its own child id, so a second entry for a skill already shown is
            // only sent to the existing icon through a new icon's message, never duplicated.
            const int32_t id = int32_t(kGmEffectChildSkillFirst + e->skill);
            if (!FrGetChild(frame, id)) {
                const GmEffectSkillIconRecord record = {agent, e->skill};
                HFrame icon = MakeIcon(id, GmEffectSkillIconProc, uintptr_t(&record));
                // Only a newly made skill icon gets its first buff here; for an existing icon the
                // entry goes nowhere in this method.
                FrSend(icon, kGmEffectIconAddBuff, e);
            }
        }
        if (ConstSkillGet(e->skill)->type != kUnlistedType)
            GmHelpGuideNoteSkill(e->skill);
    }
    void AddUpkeep(const BuffSourceEntry* e) {
        ASSERT(e->buffId <= kGmEffectMaxId);
        // The record holds the agent and the entry pointer and lives only for the MakeIcon call;
        // icons for counter, morale and progress get the address of the agent field instead.
        const GmEffectUpkeepIconRecord record = {agent, e};
        MakeIcon(int32_t(kGmEffectChildUpkeepFirst + e->buffId), GmEffectUpkeepIconProc, uintptr_t(&record));
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Notifications from non-icon children, null frames or frames being destroyed are dropped,
        // so a dying icon is not resorted or destroyed twice.
        if (uint32_t(n->childId) >= kGmEffectChildOther || !n->frame || FrIsDestroying(n->frame))
            return;
        if (n->code == kGmEffectIconNotifySort.code)
            Activate(n->frame, uint32_t(n->childId));
        else if (n->code == kGmEffectIconNotifyEmpty.code)
            FrDestroy(n->frame);
    }
    void OnPlacementChanged(const FrMovedRecord*) override { UpdateCorners(); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        UpdateCorners();
        const float w = r->clientWidth, h = r->clientHeight;
        const float s = Cell(w, h);
        const bool vertical = h > w;
        // Upper half starts at the top and steps down; otherwise the first icon sits at the bottom
        // and later ones step up. Right half likewise starts at the right edge and steps left.
        const float y0 = corners & 2 ? 0 : h - s, dy = corners & 2 ? s : -s;
        const float x0 = corners & 1 ? w - s : 0, dx = corners & 1 ? -s : s;
        const uint32_t cols = uint32_t(std::floor(w / s)), rows = uint32_t(std::floor(h / s));
        uint32_t n = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c)) {
            if (!IsIcon(c))
                continue;
            uint32_t along = n, across = 0;
            const uint32_t perLine = vertical ? rows : cols;
            const uint32_t lines = vertical ? cols : rows;
            // With only one line available, icons are not wrapped and keep stepping along past the
            // edge. Example: w 200, h 40, cell 32 gives cols 6, rows 1, so the seventh icon lands
            // at x 192.
            if (lines > 1 && perLine > 0) {
                along = n % perLine;
                across = n / perLine;
            }
            const float x = vertical ? x0 + dx * float(across) : x0 + dx * float(along);
            const float y = vertical ? y0 + dy * float(along) : y0 + dy * float(across);
            FrSetRect(c, {x, y}, {s, s});
            ++n;
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        const float w = m->availableWidth, h = m->availableHeight;
        if (FrTestStyle(frame, kGmEffectWholeArea)) {
            *m->size = {w, h};
            return;
        }
        const float s = Cell(w, h);
        uint32_t count = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            count += IsIcon(c);
        // Example: w 200, h 40, iconSize 32, 8 icons: cell 32, cols 6, rows 1, horizontal, across
        // 1, along 6, thin 1, longCount 8, so the size asked is 256 by 32, wider than available.
        const uint32_t cols = uint32_t(std::floor(w / s)), rows = uint32_t(std::floor(h / s));
        const bool vertical = h > w;
        const uint32_t across = vertical ? cols : rows, along = vertical ? rows : cols;
        const uint32_t thin = std::min(across, count);
        // An area thinner than a cell holds no line: nothing is shown.
        const uint32_t longCount = along > 1 ? (across ? (count + across - 1) / across : 0) : 1;
        *m->size = vertical ? Vec2{float(thin) * s, float(longCount) * s} : Vec2{float(longCount) * s, float(thin) * s};
    }

private:
    // Cell size is the smallest of width, height and icon size, but at least 1 so the floor
    // divisions in layout never divide by zero.
    float Cell(float w, float h) const { return std::max(std::min({w, h, iconSize}), 1.0f); }

    HFrame MakeIcon(int32_t id, FrProc proc, uintptr_t param) {
        ASSERT(!FrGetChild(frame, id));
        // Creation appends the icon at the end and marks it unsorted, so Activate always assigns
        // its group, reorders it and sends the pop message once.
        HFrame icon = FrCreate(frame, FrTestStyle(frame, kGmEffectCompact) ? 0x1300 : 0x300, id, proc, param, nullptr);
        FrSetPriority(icon, int32_t(sequence++));
        FrSend(icon, kGmEffectIconCorners, corners);
        FrSetUserData(icon, kGmEffectUnsorted);
        FrMoveInOrder(icon, 1, 0);
        Activate(icon, uint32_t(id));
        return icon;
    }

    // Places the icon directly before the first icon whose group is larger, so icons of one group
    // stay in insertion order. Any move or new group also raises its priority from sequence.
    void Activate(HFrame icon, uint32_t kind) {
        bool changed = false;
        uintptr_t group = FrGetUserData(icon);
        if (group == kGmEffectUnsorted) {
            group = GmEffectGroupOf(kind);
            FrSetUserData(icon, group);
            changed = true;
        }
        HFrame after = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            if (IsIcon(c) && FrGetUserData(c) > group) {
                after = c;
                break;
            }
        // Moving only when the following sibling differs avoids needless layout requests when a
        // sort notification finds the icon already in place.
        if (FrGetChildByOrder(frame, kFrNextChild, icon) != after) {
            if (after)
                FrMoveInOrder(icon, 1, after);
            else
                FrMoveInOrder(icon, 1, 0);
            FrRequestLayout(frame);
            changed = true;
        }
        if (changed) {
            FrSend(icon, kGmEffectIconPop);
            FrSetPriority(icon, int32_t(sequence++));
        }
    }

    void UpdateCorners() {
        Vec2 size{}, root{}, centre{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
        // The frame's centre is converted with the frame as reference and compared with half the
        // root size to choose the corner the icons grow from.
        FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
        uint32_t flags = 0;
        if (centre.x >= root.x / 2)
            flags |= 1;
        if (centre.y < root.y / 2)
            flags |= 2;
        if (size.y > size.x)
            flags |= 4;
        // Icons are told of new corners and layout is redone only when some bit changes, as
        // placement changes arrive often.
        if (flags == corners)
            return;
        corners = flags;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            if (IsIcon(c))
                FrSend(c, kGmEffectIconCorners, corners);
        FrRequestLayout(frame);
    }
};

constexpr struct {
    uint32_t type, group;
} kSkillGroups[] = {{8, 4}, {4, 5}, {22, 6}, {5, 7}, {10, 8}, {3, 9}, {19, 10}, {12, 11}, {6, 12}};

}  // namespace

uint32_t GmEffectGroupOf(uint32_t kind) {
    // Lower groups sort earlier: progress 0, morale 1, counter 2, upkeep 3, listed skill types 4
    // to 12, other types from 1 to 29 get 13.
    ASSERT(kind && kind < kGmEffectChildOther);
    switch (kind) {
    case kGmEffectChildProgress: return 0;
    case kGmEffectChildMorale: return 1;
    case kGmEffectChildCount: return 2;
    default: break;
    }
    // Any kind at or above kGmEffectChildUpkeepFirst counts as upkeep, so this test must come
    // before the skill lookup.
    if (kind >= kGmEffectChildUpkeepFirst)
        return 3;
    const uint32_t skill = kind - kGmEffectChildSkillFirst;
    const uint32_t type = ConstSkillGet(skill)->type;
    for (const auto& g : kSkillGroups)
        if (g.type == type)
            return g.group;
    if (type >= 1 && type <= 29)
        return 13;
    LogPrintfA(2,
               "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u) \n"
               " PLEASE REPORT THIS ERROR IN THE FORUMS!",
               type, skill);
    // Returning kGmEffectUnsorted leaves the icon with the unsorted marker, so a later Activate
    // will try to assign its group again.
    return uint32_t(kGmEffectUnsorted);
}

uintptr_t GmEffectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmEffectSetAgent.code:
        UiCtlInstanceGetObject<CEffectMonitor>(m)->SetAgent(FrWParam(kGmEffectSetAgent, w));
        return 0;
    case kGmEffectSetIconSize.code:
        UiCtlInstanceGetObject<CEffectMonitor>(m)->SetIconSize(FrWParam(kGmEffectSetIconSize, w));
        return 0;
    case kChCliEventTaggedValue.code: {
        auto* monitor = UiCtlInstanceGetObject<CEffectMonitor>(m);
        const ChCliTaggedValueEvent* e = FrWParam(kChCliEventTaggedValue, w);
        // Counter events only matter outside upkeep mode and only for the monitored agent; with no
        // agent nothing is added.
        if (e && monitor->agent && e->key == monitor->agent && !monitor->Upkeep())
            monitor->EnsureCounter();
        return 0;
    }
    case kChCliEventMorale.code: {
        auto* monitor = UiCtlInstanceGetObject<CEffectMonitor>(m);
        const ChCliMoraleEvent* e = FrWParam(kChCliEventMorale, w);
        if (e && monitor->agent && e->agent == monitor->agent && !monitor->Upkeep())
            monitor->EnsureMorale();
        return 0;
    }
    case kBuffEventTargetAdded.code:
    case kBuffEventSourceAdded.code: {
        auto* monitor = UiCtlInstanceGetObject<CEffectMonitor>(m);
        if (m->code == kBuffEventTargetAdded.code) {
            const auto* e = FrWParam(kBuffEventTargetAdded, w);
            if (e && e->entry && monitor->agent && e->agent == monitor->agent && !monitor->Upkeep())
                monitor->AddEffect(e->entry);
        } else {
            const auto* e = FrWParam(kBuffEventSourceAdded, w);
            // Source entries are the reverse: they are added only in upkeep mode, matching what
            // SetAgent lists there.
            if (e && e->entry && monitor->agent && e->agent == monitor->agent && monitor->Upkeep())
                monitor->AddUpkeep(e->entry);
        }
        return 0;
    }
    default:
        // Unhandled codes at or above kFrFirstControlCode are swallowed with 0; lower codes go to
        // the shared instance handler, which drives OnCreate, layout and notifications.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CEffectMonitor>(m, w, l);
    }
}
