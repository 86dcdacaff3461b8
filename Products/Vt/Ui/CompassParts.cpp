/*
 * Implements three compass parts that read game state through CompassGetServices(). The hero-flag
 * ring (CCompassAIControl) maps a point to a button by its radius and angle and tracks which
 * button is hovered. The markers (CCompassMarker) keep a table indexed by agent number, filled
 * from agent info records and projected into the compass rect on each Update. The canvas
 * (CCompassCanvas) holds the placed flags, turns clicks into world points and sends placements
 * through the services. Each change that alters what is drawn calls FrClearContent. PlaceAtPoint
 * falls back on the centre stored by the last Update.
 */
#include "CompassLocal.h"
#include "EdError.h"
#include "FrContent.h"
#include "Log.h"
#include <cstring>

namespace {

// The ring of hero-flag buttons: radii 23/64 and 31/64 of the square, the
// lower half only; sectors by the cosine of the angle from the x axis.
constexpr float kRingInnerSq = 0.12915039f, kRingOuterSq = 0.23461914f;
const float kSectors[5] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f};
constexpr float kClearEnd = 0.887481f;

// Agent ids of info records come from the server: the markers' table grows
// to the largest, so one far past any real agent is refused.
constexpr AgentId kMarkerAgentMax = 0x10000;

constexpr float kMarkerReachSq = 0.002197265625f;  // 0.046875 of the compass, squared
constexpr float kWorldToCompass = 11076.923f;      // world units per compass width

// Walks nextHero from the start and stops once it reaches upTo, so asking whether n heroes exist
// costs at most n steps. It returns fewer than upTo when the list ends first.
uint32_t HeroRecords(uint32_t upTo) {
    uint32_t index = 0, n = 0;
    while (n < upTo && CompassGetServices()->nextHero(&index))
        ++n;
    return n;
}

// Returns true at the first placed flag; Hit uses this to decide whether the clear button is live.
bool AnyFlagPlaced() {
    for (uint32_t i = 0; i < kCompassFlagCount; ++i)
        if (CompassIsFlagPlaced(i))
            return true;
    return false;
}

// If the frame's handler never writes the mode, the result stays kCompassModeNone, which the
// callers treat as nothing armed.
uint32_t ArmedMode(HFrame frame) {
    uint32_t mode = kCompassModeNone;
    FrSendMessage(frame, kCompassGetArmed, 0, uintptr_t(&mode));
    return mode;
}

}  // namespace

// ---- The hero-flag buttons ---------------------------------------------------

bool CCompassAIControl::Available(uint32_t flag) const {
    const CompassServices* s = CompassGetServices();
    // Off a mission map no button is available.
    if (!s->missionMap())
        return false;
    // Flag n needs at least n hero records; for example, flag 3 is available only when nextHero
    // yields three records.
    if (flag >= 1 && flag <= 7)
        return HeroRecords(flag) >= flag;
    if (flag != 0)
        return false;
    // Flag 0 is available with any hero. Without one, it needs partyBit7 set and henchmen or
    // heroes in the player's own party.
    if (HeroRecords(1))
        return true;
    if (!s->partyBit7())
        return false;
    uint32_t party = s->ownPartyId();
    return s->partyHenchmen(party) > 0 || s->partyHeroes(party) > 0;
}

bool CCompassAIControl::RingTest(Vec2 p) const {
    // While a button or the clear button is hovered, every point passes, whatever its position.
    if (hovered != kCompassModeNone || clearHovered)
        return true;
    // Offsets from the square's centre as fractions of w and h, compared with the squared ring
    // radii; dy < 0 keeps only half of the ring.
    float dx = p.x / w - 0.5f, dy = p.y / h - 0.5f, r2 = dx * dx + dy * dy;
    return r2 > kRingInnerSq && r2 < kRingOuterSq && dy < 0;
}

uint32_t CCompassAIControl::Hit(Vec2 p, bool* onClear, bool* unavailable) const {
    *onClear = false, *unavailable = false;
    float dx = p.x / w - 0.5f, dy = p.y / h - 0.5f, r2 = dx * dx + dy * dy;
    if (!(r2 > kRingInnerSq && r2 < kRingOuterSq && dy < 0))
        return kCompassModeNone;
    // c is the cosine of the point's angle. A point straight down the y axis has dx = 0, so c = 0,
    // which lies between kSectors[1] and kSectors[2] and selects button 1. A c that lands exactly
    // on a boundary matches no button.
    float c = dx / sqrtf(r2);
    for (uint32_t b = 0; b < 4; ++b)
        if (c > kSectors[b] && c < kSectors[b + 1]) {
            *unavailable = !Available(b);
            return b;
        }
    // The fifth sector, up to kClearEnd, is the clear button. It reports onClear only while some
    // flag is placed, and the result is still kCompassModeNone.
    if (c > kSectors[4] && c < kClearEnd)
        *onClear = AnyFlagPlaced();
    return kCompassModeNone;
}

void CCompassAIControl::Hover(Vec2 p) {
    bool onClear, unavailable;
    uint32_t a = Hit(p, &onClear, &unavailable);
    // An unavailable button never takes the hover: the last one stays lit.
    if (unavailable)
        return;
    // When the hover is unchanged, the redraw is skipped.
    if (a == hovered && onClear == clearHovered)
        return;
    hovered = a, clearHovered = onClear;
    FrClearContent(frame);
}

void CCompassAIControl::Leave() {
    hovered = kCompassModeNone, clearHovered = false;
    FrClearContent(frame);
}

// ---- The markers -------------------------------------------------------------

CCompassMarker::CCompassMarker(const FrRect& r) : rect(r) {
    // Seeds the table from every agent info record the services enumerate.
    uint32_t index = 0;
    ChCliMarkerCopy info;
    while (CompassGetServices()->nextAgentInfo(&index, &info))
        AddOrUpdate(info);
}

// A marker shows only when the server marks it for the compass.
static uint32_t MarkerVisible(const ChCliMarkerCopy& info) { return (info.valueA >> 1) & 1; }

void CCompassMarker::AddOrUpdate(const ChCliMarkerCopy& info) {
    // The id is checked before the table grows, so one bad record cannot allocate a huge table.
    if (info.number >= kMarkerAgentMax) {
        LogPrintfA(2, "CCompassMarker::AddOrUpdate(): agent %u is past the markers' %u; no marker", info.number,
                   kMarkerAgentMax);
        return;
    }
    // New slots are zeroed so their agent is 0, which the loops below read as an unused slot. For
    // example, with 5 entries and agent 9, the table grows by 5 to 10.
    if (entries.Count() <= info.number) {
        uint32_t old = entries.Count();
        entries.Grow(info.number + 1 - old);
        memset(&entries[old], 0, (entries.Count() - old) * sizeof(Entry));
    }
    Entry& e = entries[info.number];
    // An unused slot is filled in afresh with no position yet. An existing slot keeps its
    // projected position and only its visibility is refreshed.
    if (!e.agent)
        e = {info.number, 0, 0, kCompassInf, kCompassInf};
    e.visible = MarkerVisible(info);
}

// Entries whose agent info is no longer available keep their last visibility.
void CCompassMarker::RefreshVisibility() {
    ChCliMarkerCopy info;
    for (Entry& e : entries)
        if (e.agent && CompassGetServices()->agentInfo(e.agent, &info))
            e.visible = MarkerVisible(info);
}

void CCompassMarker::Update(const float c[2], const float r[2]) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    ChCliMarkerCopy info;
    for (Entry& e : entries) {
        if (!e.visible || !e.agent || !CompassGetServices()->agentInfo(e.agent, &info))
            continue;
        // The world offset from the centre c, scaled by kCompassUnit.
        float dx = (info.x - c[0]) * kCompassUnit, dy = (info.y - c[1]) * kCompassUnit;
        float len = sqrtf(dx * dx + dy * dy);
        // A marker beyond kCompassDisc is pulled in to the rim along its own direction; one at
        // twice that length has both offsets halved.
        if (len > kCompassDisc) {
            dx *= kCompassDisc / len, dy *= kCompassDisc / len;
        }
        // Rotated by the pair r, then shifted by 0.5 so that the centre c maps to the middle of
        // the rect.
        e.x = w * (dx * r[1] - dy * r[0] + 0.5f);
        e.y = h * (dx * r[0] + dy * r[1] + 0.5f) + rect.y0;
    }
}

AgentId CCompassMarker::NearestToPoint(Vec2 p, Vec2* at) const {
    const float h = rect.y1 - rect.y0;
    AgentId best = 0;
    float bestT = kMarkerReachSq;
    ChCliMarkerCopy info;
    for (const Entry& e : entries) {
        if (!e.visible || !e.agent || !CompassGetServices()->agentInfo(e.agent, &info))
            continue;
        // The squared distance is divided by h², so the reach kMarkerReachSq is a fraction of the
        // compass height. Only strictly closer markers win. The result is 0 when none is in reach,
        // and *at is written only for the winner.
        float t = ((p.x - e.x) * (p.x - e.x) + (p.y - e.y) * (p.y - e.y)) / (h * h);
        if (t < bestT) {
            bestT = t, best = e.agent;
            if (at)
                *at = {e.x, e.y};
        }
    }
    return best;
}

AgentId CCompassMarker::NearestToWorld(Vec2 position) const {
    AgentId best = 0;
    float bestE = kMarkerReachSq;
    ChCliMarkerCopy info;
    for (const Entry& e : entries) {
        if (!e.visible || !e.agent || !CompassGetServices()->agentInfo(e.agent, &info))
            continue;
        // Compares live world positions scaled by kCompassUnit, not projected ones. Because of <=,
        // the later entry wins a tie.
        float dx = (position.x - info.x) * kCompassUnit, dy = (position.y - info.y) * kCompassUnit;
        float d = dx * dx + dy * dy;
        if (d <= bestE)
            bestE = d, best = e.agent;
    }
    return best;
}

// ---- The canvas --------------------------------------------------------------

CCompassCanvas::CCompassCanvas(HFrame f, const FrRect& r) : frame(f), rect(r) {
    // Restores the flags the services already hold. The all-flag comes from the first two words of
    // allFlag, and hero flags 1 onward come from hero records in order; a position with both
    // coordinates kCompassInf means unplaced.
    const CompassServices* s = CompassGetServices();
    uint32_t words[4];
    s->allFlag(words);
    float x, y;
    // memcpy reads the words' bits as floats without a pointer cast.
    memcpy(&x, &words[0], 4), memcpy(&y, &words[1], 4);
    if (x != kCompassInf || y != kCompassInf)
        SetFlag(0, {x, y});
    uint32_t index = 0;
    for (uint32_t n = 1; n < kCompassFlagCount; ++n) {
        const ChCliHeroRecord* hero = s->nextHero(&index);
        if (!hero)
            break;
        if (hero->x != kCompassInf || hero->y != kCompassInf)
            SetFlag(n, {hero->x, hero->y});
    }
}

void CCompassCanvas::Update(const float c[2], const float r[2]) {
    // The stored centre is what PlaceAtPoint falls back on when the player has no view.
    centre[0] = c[0], centre[1] = c[1];
    rotation[0] = r[0], rotation[1] = r[1];
}

bool CCompassCanvas::DiscTest(Vec2 p) const {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The offset from the rect's middle; the squared radius is compared with kCompassDiscSq.
    float e = (p.y - rect.y0) / h - 0.5f, f = p.x / w - 0.5f;
    return e * e + f * f < kCompassDiscSq;
}

void CCompassCanvas::Send(uint32_t mode, const ChCliPoint& point) {
    const CompassServices* s = CompassGetServices();
    // Mode 0 flags all heroes and modes below kCompassModeNone flag one hero; kCompassModeNone or
    // above sends nothing.
    if (mode == 0)
        s->flagAll(point);
    else if (mode < kCompassModeNone)
        s->flagHero(CompassIntGetHeroAgent(mode), point);
}

void CCompassCanvas::PlaceAtPoint(Vec2 point) {
    const CompassServices* s = CompassGetServices();
    uint32_t mode = ArmedMode(frame);
    // A click with nothing armed, or outside the disc, is ignored.
    if (mode == kCompassModeNone || !DiscTest(point))
        return;
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    float e = (point.y - rect.y0) / h - 0.5f, f = point.x / w - 0.5f;
    // From the player's own position, not the smoothed centre the compass
    // draws around.
    Vec2 p = {centre[0], centre[1]};
    AgentId player = s->playerAgent();
    if (player && s->hasView(player)) {
        Vec3 v = s->viewPosition(player);
        p = {v.x, v.y};
    }
    // The pair starts at (0, 1), which is used when the orientation is fixed or the look vector
    // has no horizontal length; the lengthSq > 0 test keeps the division away from zero.
    float r[2] = {0, 1};
    if (!s->fixedOrientation()) {
        Vec3 look = s->lookVector();
        float lengthSq = look.x * look.x + look.y * look.y;
        if (lengthSq > 0)
            r[0] = look.x / sqrtf(lengthSq), r[1] = look.y / sqrtf(lengthSq);
    }
    // Rotates the compass offset (e, f) by r, scales it by kWorldToCompass and adds the position.
    // With r = (0, 1), e = 0 and f = 0.1, x is p.x plus about 1107.7 and y is p.y.
    Send(mode, {(e * r[0] + f * r[1]) * kWorldToCompass + p.x, (e * r[1] - f * r[0]) * kWorldToCompass + p.y, 0});
}

void CCompassCanvas::PlaceAtScreen(float x, float y) {
    ChCliPoint hit;
    // Nothing is sent when the ray hits nothing; Send itself drops kCompassModeNone.
    if (CompassGetServices()->rayHit(x, y, &hit))
        Send(ArmedMode(frame), hit);
}

void CCompassCanvas::PlaceAtWorld(Vec2 position) { Send(ArmedMode(frame), {position.x, position.y, 0}); }

void CCompassCanvas::Clear(uint32_t flag) {
    // Both coordinates at kCompassInf is the unplaced position, the same one OnFlagEvent reads as
    // removal.
    const ChCliPoint none = {kCompassInf, kCompassInf, 0};
    // A single flag is cleared only if it is placed; a flag of kCompassModeNone or above clears
    // every placed flag.
    if (flag < kCompassModeNone) {
        if (CompassIsFlagPlaced(flag))
            Send(flag, none);
        return;
    }
    for (uint32_t i = 0; i < kCompassFlagCount; ++i)
        if (CompassIsFlagPlaced(i))
            Send(i, none);
}

void CCompassCanvas::OnFlagEvent(uint32_t key, const float position[2], uint32_t word) {
    uint32_t flag = 0;
    // Key 0 is the all-flag. Any other key is matched against the hero list, and its position in
    // that list gives the flag number.
    if (key) {
        // Only the player's first seven heroes have flags; the server may
        // name any agent.
        uint32_t index = 0;
        for (flag = 1; flag < kCompassFlagCount; ++flag) {
            const ChCliHeroRecord* hero = CompassGetServices()->nextHero(&index);
            if (!hero) {
                // When the list ends without a match, flag is set past the range so the event is
                // dropped.
                flag = kCompassFlagCount;
                break;
            }
            if (hero->agent == key)
                break;
        }
        if (flag >= kCompassFlagCount)
            return;
    }
    // The flag stays placed if either coordinate is finite or word is nonzero; only both at
    // kCompassInf with word 0 removes it.
    if (position[0] != kCompassInf || position[1] != kCompassInf || word)
        SetFlag(flag, {position[0], position[1]});
    else
        RemoveFlag(flag);
}

void CCompassCanvas::SetFlag(uint32_t flag, Vec2 position) {
    ASSERT(flag < kCompassFlagCount);
    flags[flag] = {true, position.x, position.y};
    FrClearContent(frame);
}

void CCompassCanvas::RemoveFlag(uint32_t flag) {
    ASSERT(flag < kCompassFlagCount);
    flags[flag] = {false, 0, 0};
    FrClearContent(frame);
}
