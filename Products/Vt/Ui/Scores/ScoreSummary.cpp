/*
 * Runs a summary bar whose text children are rebuilt from each ScoreSummary record: two
 * team-coloured names when either team id is nonzero, otherwise one white line from nameA alone.
 * ScoreSummaryShow creates the bar with the record as creation data, or sends an existing one
 * kScoreSummaryUpdate. CSummary keeps the last record's names so Update can compare them, start a
 * pulse beside a renamed side, and then store the new ones. Measuring and layout stack the line
 * above one row split in halves for the two names.
 */
#include "FrCodes.h"
#include "Score.h"
#include "Compass.h"
#include "ConstColor.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Str.h"
#include <algorithm>
#include <cwchar>
#include <string>

// The bar over the HUD that names the two sides of a match in their team
// colours, or shows one plain line. It never takes the mouse, and a side
// whose name changes while both are shown gets a pulse over its name.

namespace {

enum : uint32_t {
    kStyleNameA = 0xA2300,
    kStyleNameB = 0xA8300,
    kStyleLine = 0xA4300,
    kStylePulse = 0x20,
    kNameFont = 10,
    kLineFont = 8,
    kEffects = 8,
    kLineColour = 0xFFFFFFFFu,
};
// The pulse sits this far in from the name's outer edge; its diameter is twice the larger of
// kPulseMin and the name's height.
constexpr float kPulseInset = 12, kPulseMin = 24;

struct CSummary {
    HFrame frame;
    std::wstring storedA, storedB;  // the last record's names, to see changes
};

// Either id being nonzero picks the two-name layout, even when one side is 0.
bool TwoSides(const ScoreSummary* r) { return r->teamA || r->teamB; }

// Reuses a child with that id, so repeated updates never stack duplicate texts.
HFrame Text(HFrame parent, int32_t id, uint32_t style) {
    if (HFrame child = FrGetChild(parent, id))
        return child;
    return FrCreate(parent, style, id, CtlTextProc, 0, nullptr);
}

void Name(HFrame parent, int32_t id, uint32_t style, const wchar_t* name, uint32_t team) {
    HFrame child = Text(parent, id, style);
    // A null name leaves the earlier text, and team 0 leaves the earlier colour.
    if (name)
        CtlTextSetText(child, reinterpret_cast<const uint16_t*>(name));
    if (team) {
        uint32_t colour = 0;
        ConstColorTeamSecondary(&colour, team);
        FrSend(child, kCtlTextSetColour, &colour);
    }
    FrSetFont(child, kNameFont);
    FrSend(child, kCtlTextSetEffects, kEffects);
}

void Build(HFrame frame, const ScoreSummary* r) {
    if (TwoSides(r)) {
        // The line of an earlier record would stay under the names.
        if (HFrame line = FrGetChild(frame, kScoreSummaryLine))
            FrDestroy(line);
        Name(frame, kScoreSummaryNameA, kStyleNameA, r->nameA, r->teamA);
        Name(frame, kScoreSummaryNameB, kStyleNameB, r->nameB, r->teamB);
        return;
    }
    // The single-line layout drops both name children and ignores nameB.
    for (int32_t id : {kScoreSummaryNameA, kScoreSummaryNameB})
        if (HFrame child = FrGetChild(frame, id))
            FrDestroy(child);
    HFrame line = Text(frame, kScoreSummaryLine, kStyleLine);
    if (r->nameA)
        CtlTextSetText(line, reinterpret_cast<const uint16_t*>(r->nameA));
    const uint32_t colour = kLineColour;
    FrSend(line, kCtlTextSetColour, &colour);
    FrSetFont(line, kLineFont);
    FrSend(line, kCtlTextSetEffects, kEffects);
}

void Pulse(HFrame frame, bool sideA) {
    HFrame name = FrGetChild(frame, sideA ? kScoreSummaryNameA : kScoreSummaryNameB);
    if (!name)
        return;
    Vec2 position{}, size{};
    FrGetPlacementInfo(name, &position, &size, nullptr, nullptr);
    const int32_t id = sideA ? kScoreSummaryPulseA : kScoreSummaryPulseB;
    // Only one pulse per side: a running one is destroyed first.
    if (HFrame old = FrGetChild(frame, id))
        FrDestroy(old);
    // A name 10 pixels high still gets a 48-pixel pulse.
    const float diameter = 2 * std::max(kPulseMin, size.y);
    HFrame effect = FrCreate(frame, kStylePulse, id, CompassQuestEffectProc, uintptr_t(&diameter), nullptr);
    // Side A's pulse is inset from the name's left edge, side B's from its right, both at the
    // name's mid height.
    const float x = sideA ? position.x + kPulseInset : position.x + size.x - kPulseInset;
    FrSetRect(effect, {x, position.y + size.y / 2}, {1, 1});
}

void Store(CSummary* s, const ScoreSummary* r) {
    // A null name is stored as empty, which Changed treats as having nothing to differ from.
    s->storedA = r->nameA ? r->nameA : L"";
    s->storedB = r->nameB ? r->nameB : L"";
}

// A pulse marks a name that differs from a stored one; the first name of
// a side has nothing to differ from.
bool Changed(const std::wstring& stored, const wchar_t* name) {
    return name && !stored.empty() && StrCompareW(stored.c_str(), name) != 0;
}

void Update(CSummary* s, const ScoreSummary* r) {
    // Build runs first so the name children exist when Pulse looks them up; names are stored only
    // after the comparison.
    Build(s->frame, r);
    if (TwoSides(r)) {
        if (Changed(s->storedA, r->nameA))
            Pulse(s->frame, true);
        if (Changed(s->storedB, r->nameB))
            Pulse(s->frame, false);
    }
    Store(s, r);
}

// A missing child measures as zero, so absent rows take no height.
Vec2 Measured(HFrame frame, int32_t id, Vec2 available) {
    Vec2 size{};
    if (HFrame child = FrGetChild(frame, id))
        FrMeasure(&size, child, available);
    return size;
}

void Arrange(HFrame frame, float width, float height) {
    const Vec2 available = {width, height};
    const Vec2 line = Measured(frame, kScoreSummaryLine, available);
    const Vec2 a = Measured(frame, kScoreSummaryNameA, available);
    const Vec2 b = Measured(frame, kScoreSummaryNameB, available);
    if (HFrame child = FrGetChild(frame, kScoreSummaryLine))
        FrSetRect(child, {0, 0}, {width, line.y});
    // Both names get half the width and the taller name's height, placed below the line, or at y 0
    // when there is no line.
    const float half = width / 2, row = std::max(a.y, b.y);
    if (HFrame child = FrGetChild(frame, kScoreSummaryNameA))
        FrSetRect(child, {0, line.y}, {half, row});
    if (HFrame child = FrGetChild(frame, kScoreSummaryNameB))
        FrSetRect(child, {half, line.y}, {half, row});
}

}  // namespace

uintptr_t ScoreSummaryProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    if (m->code == kFrCodeCreate.code) {
        auto* record = FrCreateData<const ScoreSummary*>(w);
        ASSERT(record);
        auto* s = new CSummary{m->frame, {}, {}};
        *m->userData = uintptr_t(s);
        // Storing before the first build means the first record never starts a pulse.
        Store(s, record);
        Build(m->frame, record);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        return 0;
    }
    auto* s = m->userData ? reinterpret_cast<CSummary*>(*m->userData) : nullptr;
    if (!s)
        return 0;
    switch (m->code) {
    case kFrCodeDestroy.code:
        delete s;
        *m->userData = 0;
        return 0;
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        Arrange(m->frame, laid->clientWidth, laid->clientHeight);
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* measure = FrWParam(kFrCodeMeasure, w);
        const Vec2 available = {measure->availableWidth, measure->availableHeight};
        const Vec2 line = Measured(m->frame, kScoreSummaryLine, available);
        const Vec2 a = Measured(m->frame, kScoreSummaryNameA, available);
        const Vec2 b = Measured(m->frame, kScoreSummaryNameB, available);
        *measure->size = {measure->availableWidth, line.y + std::max(a.y, b.y)};
        return 0;
    }
    case kScoreSummaryUpdate.code: {
        const ScoreSummary* record = FrWParam(kScoreSummaryUpdate, w);
        ASSERT(record);
        Update(s, record);
        // The children may have changed, so size and layout are redone.
        FrInvalidateSize(m->frame);
        FrRequestLayout(m->frame);
        return 0;
    }
    default:
        return 0;
    }
}

void ScoreSummaryShow(HFrame view, int32_t childId, const ScoreSummary* record) {
    ASSERT(record);
    // An existing bar is updated in place; otherwise the record is passed as creation data to a
    // new bar.
    if (HFrame summary = FrGetChild(view, childId)) {
        FrSend(summary, kScoreSummaryUpdate, record);
        return;
    }
    HFrame summary = FrCreate(view, 0x100, childId, ScoreSummaryProc, uintptr_t(record), L"ScoreSummary");
    FrSetPriority(summary, 3);
}
