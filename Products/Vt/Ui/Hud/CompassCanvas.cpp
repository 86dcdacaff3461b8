/*
 * Draws and handles everything the compass shows over its map apart from the agent dots: placed
 * hero flags (slots 0-7), pings made of a ring plus an icon, and freehand drawings, which are the
 * player's own, those received from others and one yellow path. Update is called each frame with
 * the centre and rotation; it ages pings, places flag icons, flushes queued drawing points every
 * 250 ms, ages drawing points and gathers them into per-frame arrays that BuildLines turns into
 * one dynamic geometry. The player's strokes go through Begin, Extend and Finish, are queued as
 * grid points and sent by Flush. Flag placement only sends a request; the slot changes when
 * OnFlagEvent reports it.
 */
#include "CompassLocal.h"
#include "EdError.h"
#include "FrApi.h"
#include "FrContent.h"
#include "FrKey.h"
#include "File.h"
#include "FrModel.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include "Mem.h"
#include "RtlMath.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// WorldOf multiplies the compass offset, -0.5 to 0.5 of the width, by this, so the right edge (f =
// 0.5) lies 5538 world units from the player.
constexpr float kWorldToCompass = 11076.923f;  // world units per compass width
// Sent points lose up to half a cell: x = 1000 becomes cell 10 and is received as 960.
constexpr float kGrid = 96.0f;                 // world units per grid point
// Period of the countdown in Update after which queued points go out.
constexpr uint32_t kFlushMs = 250;
// Extend adds a new point only after more than 25 ms, and received points are revealed one per 25
// ms.
constexpr uint32_t kPointMs = 25;
// Pings live 3 s; drawing points 5 s, which is where 1 - (0.2 age)² reaches zero.
constexpr float kPingLife = 3.0f, kPointLife = 5.0f;
// Used as both owner and id of the path drawing, so ShowPath finds and replaces the only one.
constexpr uint32_t kPathKey = 0xFFFFFFFFu;
constexpr uint32_t kSendMax = 16;  // grid points of one drawing message

// Stays 8 (none) unless the frame's handler writes the armed mode.
uint32_t ArmedMode(HFrame frame) {
    uint32_t mode = kCompassModeNone;
    FrSend(frame, kCompassGetArmed, {}, &mode);
    return mode;
}

// The memory is zeroed and built with placement new, so every drawing must be destroyed and freed
// with MemFree, as Delete does.
CCompassCanvas::Drawing* MakeDrawing(AgentId owner, uint32_t id, uint32_t colour) {
    auto* d = new (MEM_ALLOC(sizeof(CCompassCanvas::Drawing), kMemZero)) CCompassCanvas::Drawing;
    d->owner = owner, d->id = id, d->colour = colour, d->shown = 0;
    return d;
}

// Hashes the 8 bytes of owner and id; Find still compares both fields, since different keys can
// share a hash.
uint32_t KeyHash(AgentId owner, uint32_t id) {
    const uint32_t key[2] = {owner, id};
    return HashBytes(key, sizeof key);
}

// Grid points are world positions in 96-unit cells; a position from the
// pointer is always near the player, so its cell fits the message's 16 bits.
int32_t GridOf(float v) { return MathRoundI(std::clamp(v / kGrid, -2.0e6f, 2.0e6f)); }

}  // namespace

// Builds the one model that holds all drawing lines, restores the flags the services already know,
// and readies the player's drawing ids.
CCompassCanvas::CCompassCanvas(HFrame f, const FrRect& r) : frame(f), rect(r) {
    if (CCompass* compass = CompassFromFrame(f))
        icons = compass->flagImages;
    wchar_t name[4];
    FileIdToName(0xC521, name);
    HHandle texture = GrTextureLoad(name, 32);
    const uint32_t op = 4, stageFlags = 482;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 4);
    HandleClose(texture);
    lineGeometry = GrDynasetCreate(265, 0);
    ASSERT(lineGeometry && material);
    lineModel = GrModelCreate(1, &lineGeometry, &material, nullptr, nullptr);
    ASSERT(lineModel);
    HandleClose(material);
    GrModelSetUserTag(lineModel, kFrModelTag);
    GrModelSetLayer(lineModel, kFrModelLayer);
    // Line vertices run from 0 to the width and 0 to the height, so the line model is shifted down
    // by rect.y0.
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {0, r.y0, 0});
    GrModelSetTransform(lineModel, 0);
    // Pushes 7 down to 0, so Begin, which takes freeIds[0], hands out 7 first; once all are in use
    // nextId supplies more.
    for (uint32_t id = 8; id-- > 0;)
        freeIds.Add(id);
    drawings.Init(HASH_OFFSET(Drawing, link));
    const CompassServices* s = CompassGetServices();
    uint32_t words[4];
    s->allFlag(words);
    float x, y;
    // The first two words hold float bits; (kCompassInf, kCompassInf) means the all-heroes flag is
    // not placed.
    memcpy(&x, &words[0], 4), memcpy(&y, &words[1], 4);
    if (x != kCompassInf || y != kCompassInf)
        SetFlag(0, {x, y});
    uint32_t index = 0;
    // Hero n's flag comes from the n-th hero record, stopping at the first missing one.
    for (uint32_t n = 1; n < kCompassFlagCount; ++n) {
        const ChCliHeroRecord* hero = s->nextHero(&index);
        if (!hero)
            break;
        if (hero->x != kCompassInf || hero->y != kCompassInf)
            SetFlag(n, {hero->x, hero->y});
    }
}

CCompassCanvas::~CCompassCanvas() {
    HandleClose(lineModel);
    HandleClose(lineGeometry);
    for (Slot& slot : flags)
        HandleCloseIfSet(slot.model);
    // Dropping from the end avoids shifting the array and stops each ping's sound.
    while (!pings.Empty())
        DropPing(pings.Count() - 1);
    // The player's own ids are not returned: the canvas goes with them.
    while (Drawing* d = drawings.First()) {
        drawings.Remove(d);
        d->~Drawing();
        MemFree(d);
    }
}

CCompassCanvas::Drawing* CCompassCanvas::Find(AgentId owner, uint32_t id) const {
    return drawings.Find(KeyHash(owner, id), [&](const Drawing* d) { return d->owner == owner && d->id == id; });
}

// Only the player's own drawings (owner 0) give their id back; received drawings and the path do
// not.
void CCompassCanvas::Delete(Drawing* d) {
    if (d->owner == 0)
        freeIds.Add(d->id);
    drawings.Remove(d);
    d->~Drawing();
    MemFree(d);
}

// For example 40 queued points go out as messages of 16, 16 and 8 points, all under currentId.
void CCompassCanvas::Flush() {
    // The message carries at most 16 points: more (frames slower than 400 ms)
    // go in several messages of the same drawing.
    for (uint32_t first = 0; first < outgoing.Count(); first += kSendMax) {
        uint32_t n = std::min(kSendMax, outgoing.Count() - first);
        // Passes the queued x, y grid pairs as one flat array, the layout Receive reads back as
        // points[2i], points[2i+1].
        CompassGetServices()->sendDrawing(currentId, n, &outgoing[first].x);
    }
    outgoing.Clear();
}

void CCompassCanvas::Update(const float c[2], const float r[2]) {
    const CompassServices* s = CompassGetServices();
    centre[0] = c[0], centre[1] = c[1];
    rotation[0] = r[0], rotation[1] = r[1];
    const uint32_t now = s->timeMs();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps.
    const uint32_t elapsed = now - lastUpdateMs;
    const float dt = float(elapsed) * 0.001f;
    bool changed = false;
    for (uint32_t i = 0; i < pings.Count();) {
        Ping& p = pings[i];
        p.age += dt;
        // An agent's ping also ends once the agent is no longer in view; i is not advanced after a
        // drop.
        if (p.age > kPingLife || (p.agent && !s->hasView(p.agent))) {
            DropPing(i);
            changed = true;
            continue;
        }
        float k = 1;
        if (p.agent) {
            Vec3 at = s->viewPosition(p.agent);
            p.x = at.x, p.y = at.y;
            // Doubling the texture scale halves the ring, so pings on agents draw a smaller ring.
            k = 2;
        }
        // A ring that grows over each second, smaller after the first, and
        // the icon on the point, fading in the last second.
        float e = fmodf(p.age, 1.0f);
        // e is the fraction of the current second; with alpha 255 and e = 0.5 the ring is drawn at
        // 191.
        uint32_t alpha = p.colour >> 24, faded = MathFloorU(float(alpha) * (1 - e * e));
        GrModelSetColor(p.ring, faded << 24 | (p.colour & 0xFFFFFF));
        float size = e * (p.age > 1 ? 0.4f : 1.0f);
        // Keeps size above zero, since the texture scale divides by it.
        size = size < 0.001f ? 0.001f : size;
        float dx = (p.x - c[0]) / kCompassRange, dy = (p.y - c[1]) / kCompassRange;
        // The ping's offset in compass units turned by the rotation; half of it shifts the ring
        // texture, scaled about its centre, so the ring is drawn around the ping and not the
        // compass centre.
        float qx = dy * r[0] - dx * r[1], qy = dx * r[0] + dy * r[1];
        GrTransformIdentity(kGrTransformTexture);
        GrTransformTranslate(kGrTransformTexture, {0.5f, 0.5f, 0});
        GrTransformScale(kGrTransformTexture, k / size);
        GrTransformTranslate(kGrTransformTexture, {-0.5f, -0.5f, 0});
        GrTransformTranslate(kGrTransformTexture, {0.5f * qx, 0.5f * qy, 0});
        GrModelSetTextureTransform(p.ring, 0);
        Vec2 at = CompassToCompass({p.x, p.y}, c, r);
        float ox = at.x - 0.5f, oy = at.y - 0.5f, len = sqrtf(ox * ox + oy * oy);
        // Pings beyond radius 0.375 sit on that circle in their direction: offset (0.6, 0) becomes
        // (0.875, 0.5).
        if (len > 0.375f)
            at = {0.5f + ox * 0.375f / len, 0.5f + oy * 0.375f / len};
        const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {w * at.x, rect.y0 + h * at.y, 0});
        CompassScaleFlat(19.2f);
        GrModelSetTransform(p.icon, 0);
        // The icon keeps full alpha for two seconds and then fades with the ring.
        GrModelSetColor(p.icon, (p.age > 2 ? faded : alpha) << 24 | (p.colour & 0xFFFFFF));
        ++i;
    }
    // Rebuilds frame content so AddContent no longer lists the dropped models.
    if (changed)
        FrClearContent(frame);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0, side = std::min(w, h);
    for (const Slot& slot : flags) {
        if (!slot.model)
            continue;
        // Far flags stand on the rim, in their direction.
        Vec2 at = CompassToCompass({slot.x, slot.y}, centre, rotation);
        float dx = at.x - 0.5f, dy = at.y - 0.5f, len = sqrtf(dx * dx + dy * dy);
        if (len > kCompassDisc)
            at = {0.5f + dx * kCompassDisc / len, 0.5f + dy * kCompassDisc / len};
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {w * at.x, rect.y0 + h * at.y, 0});
        // Flag icons are 32 units per 256 of the shorter side, so 16 on a 128-wide compass.
        CompassScaleFlat(side / 256 * 32);
        GrModelSetTransform(slot.model, 0);
    }
    if (countdown > elapsed) {
        countdown -= elapsed;
    } else {
        // When the countdown runs out it restarts at 250 minus what was left (10 left and 30
        // elapsed gives 240), and queued points are sent.
        countdown = kFlushMs - countdown;
        if (outgoing.Count())
            Flush();
    }
    lastUpdateMs = now;
    for (Drawing* d = drawings.First(); d;) {
        // Taken before Delete can free d.
        Drawing* next = drawings.Next(d);
        uint32_t expired = 0;
        for (Point& p : d->points) {
            p.age += dt;
            if (p.age > kPointLife) {
                // Older points come first, so the expired ones must form a prefix and can be
                // removed in one range.
                ASSERT(expired == uint32_t(&p - d->points.Data()));
                ++expired;
            }
        }
        d->points.RemoveRange(0, expired);
        d->shown = 0;
        const uint32_t first = linePoints.Count();
        for (Point& p : d->points) {
            // Signed, so a due time past the clock gives a negative value even across wraparound.
            int32_t ahead = int32_t(p.due - now);
            // Received points still due fade in over the 25 ms before their time (0 at 25 ms
            // ahead); all others fade with age, for example 0.75 at 2.5 s.
            float alpha = d->owner != 0 && p.due && ahead > 0 ? 1.0f - float(ahead) * 0.04f
                                                              : 1.0f - (0.2f * p.age) * (0.2f * p.age);
            p.alpha = alpha < 0 ? 0 : alpha;
            ++d->shown;
            Vec2 at = CompassToCompass({p.x, p.y}, c, r);
            float ox = at.x - 0.5f, oy = at.y - 0.5f, len = sqrtf(ox * ox + oy * oy);
            if (len > 0.375f)
                at = {0.5f + ox * 0.375f / len, 0.5f + oy * 0.375f / len};
            // Positions are canvas pixels without the rect offset, matching the line model's
            // transform.
            linePoints.Add({(rect.x1 - rect.x0) * at.x, (rect.y1 - rect.y0) * at.y});
            lineAlphas.Add(p.alpha);
        }
        // One point alone draws nothing.
        if (d->shown >= 2) {
            lineColours.Add(d->colour);
            lineCounts.Add(d->shown);
        } else {
            // Rolls back the points this drawing added.
            linePoints.SetCount(first);
            lineAlphas.SetCount(first);
        }
        // Can delete the drawing Extend is adding to; Extend and Finish look it up by id and then
        // do nothing.
        if (d->points.Empty())
            Delete(d);
        d = next;
    }
    BuildLines();
}

namespace {

// The vertex layout written into the line dynaset: position, colour packed as alpha << 24 | rgb,
// and texture u, v.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A zero vector gives (1, 0) so no quad edge divides by zero.
Vec2 Unit(Vec2 v) {
    float l = sqrtf(v.x * v.x + v.y * v.y);
    return l > 0 ? Vec2{v.x / l, v.y / l} : Vec2{1, 0};
}

}  // namespace

// Each polyline a Catmull-Rom curve of quads 3.84 wide: the points and three
// steps between each two, the steps held inside the rim.
void CCompassCanvas::BuildLines() {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    uint32_t vertices = 0, indices = 0;
    // Each polyline of n points gets a pair per point plus three per segment, 2n + 6(n - 1) = 8n -
    // 6 vertices, and 6 indices per pair after the first, 24(n - 1); n = 2 gives 10 and 24.
    for (uint32_t n : lineCounts)
        vertices += 8 * n - 6, indices += 24 * (n - 1);
    auto* v = static_cast<LineVertex*>(GrDynasetLockVertices(lineGeometry, vertices));
    uint32_t written = 0, first = 0;
    Array<uint16_t> idx(64);
    for (uint32_t line = 0; line < lineCounts.Count(); ++line) {
        const uint32_t n = lineCounts[line], rgb = lineColours[line] & 0xFFFFFF;
        const Vec2* p = &linePoints[first];
        const float* alphas = &lineAlphas[first];
        // Tangent and pair state reset per polyline, so no quad joins two drawings.
        Vec2 previous = {0, 0};
        bool pairBefore = false;
        auto pair = [&](Vec2 at, Vec2 tangent, float vCoord, uint32_t colour) {
            Vec2 t = Unit(tangent);
            // Flipping a tangent that turns back keeps each pair's sides consistent, so quads do
            // not twist.
            if (t.x * previous.x + t.y * previous.y < 0)
                t = {-t.x, -t.y};
            previous = t;
            // Half-width 1.92 on each side gives the 3.84 width.
            Vec2 off = {-t.y * 1.92f, t.x * 1.92f};
            if (pairBefore) {
                const uint16_t k = uint16_t(written - 2);
                // Two triangles joining the previous pair (k, k + 1) to the new one (k + 2, k +
                // 3).
                const uint16_t six[6] = {k, uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 2),
                                         uint16_t(k + 3)};
                idx.AddRange(six, 6);
            }
            v[written++] = {at.x - off.x, at.y - off.y, 0, colour, 0, vCoord};
            v[written++] = {at.x + off.x, at.y + off.y, 0, colour, 0.5f, vCoord};
            pairBefore = true;
        };
        for (uint32_t i = 0; i < n; ++i) {
            // Repeating the end points lets the Catmull-Rom segment reach both ends of the
            // polyline.
            Vec2 p1 = p[i], p0 = i ? p[i - 1] : p1, p2 = i + 1 < n ? p[i + 1] : p1, p3 = i + 2 < n ? p[i + 2] : p2;
            // Cubic coefficients with ((a t + b) t + c) t + p1; at t = 1 this sums to p2, so each
            // segment ends on the next point.
            Vec2 a = {0.5f * (-p0.x + 3 * p1.x - 3 * p2.x + p3.x), 0.5f * (-p0.y + 3 * p1.y - 3 * p2.y + p3.y)};
            Vec2 b = {0.5f * (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x), 0.5f * (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y)};
            Vec2 c = {0.5f * (p2.x - p0.x), 0.5f * (p2.y - p0.y)};
            const uint32_t colour = MathFloorU(alphas[i] * 255) << 24 | rgb;
            // v is 0 at the first point, 0.5 at the last and 0.25 elsewhere.
            pair(p1, c, i == 0 ? 0.0f : i + 1 == n ? 0.5f : 0.25f, colour);
            if (i + 1 == n)
                break;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                Vec2 at = {((a.x * t + b.x) * t + c.x) * t + p1.x, ((a.y * t + b.y) * t + c.y) * t + p1.y};
                float ox = at.x - w / 2, oy = at.y - h / 2, len = sqrtf(ox * ox + oy * oy);
                // The clamp circle uses the width for both axes, centred at (w / 2, h / 2).
                if (len > 0.375f * w)
                    at = {w / 2 + ox * 0.375f * w / len, h / 2 + oy * 0.375f * w / len};
                pair(at, {3 * a.x * t * t + 2 * b.x * t + c.x, 3 * a.y * t * t + 2 * b.y * t + c.y}, 0.25f, colour);
            }
        }
        first += n;
    }
    // The lock sizes above must equal what was written.
    ASSERT(written == vertices && idx.Count() == indices);
    if (vertices)
        GrDynasetUnlockVertices(lineGeometry, {0, 0, 0}, {256, 256, 256});
    else
        GrDynasetUnlockVertices(lineGeometry, {0, 0, 0}, {0, 0, 0});
    // Indices are copied only after all vertices are known, since each polyline's indices refer to
    // vertex numbers.
    uint16_t* out = GrDynasetLockIndices(lineGeometry, indices);
    if (indices)
        memcpy(out, idx.Data(), indices * sizeof(uint16_t));
    GrDynasetUnlockIndices(lineGeometry);
    lineVertices = vertices;
    // The per-frame arrays start empty for the next Update.
    linePoints.Clear(), lineAlphas.Clear(), lineColours.Clear(), lineCounts.Clear();
}

bool CCompassCanvas::DiscTest(Vec2 p) const {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // Takes x from the canvas origin and y from rect.y0, scaled to -0.5 to 0.5 of the compass.
    float e = (p.y - rect.y0) / h - 0.5f, f = p.x / w - 0.5f;
    return e * e + f * f < kCompassDiscSq;
}

// The world point under a compass point, around the player's own position
// (not the smoothed centre the compass draws around).
Vec2 CCompassCanvas::WorldOf(Vec2 point) const {
    const CompassServices* s = CompassGetServices();
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    float e = (point.y - rect.y0) / h - 0.5f, f = point.x / w - 0.5f;
    Vec2 p = {centre[0], centre[1]};
    AgentId player = s->playerAgent();
    // Falls back to the drawn centre when the player's agent is not in view.
    if (player && s->hasView(player)) {
        Vec3 v = s->viewPosition(player);
        p = {v.x, v.y};
    }
    // North-up when the orientation is fixed or the look vector has no horizontal length.
    float r[2] = {0, 1};
    if (!s->fixedOrientation()) {
        Vec3 look = s->lookVector();
        float lengthSq = look.x * look.x + look.y * look.y;
        if (lengthSq > 0)
            r[0] = look.x / sqrtf(lengthSq), r[1] = look.y / sqrtf(lengthSq);
    }
    // With r = (0, 1) this gives (f K + px, e K + py), so a point at the right edge (f = 0.5, e =
    // 0) maps 5538 units along x.
    return {(e * r[0] + f * r[1]) * kWorldToCompass + p.x, (e * r[1] - f * r[0]) * kWorldToCompass + p.y};
}

void CCompassCanvas::Send(uint32_t mode, const ChCliPoint& point) {
    const CompassServices* s = CompassGetServices();
    // 0 flags all heroes, 1-7 one hero, skipped when its agent is 0; 8 and above send nothing.
    if (mode == 0) {
        s->flagAll(point);
    } else if (mode < kCompassModeNone) {
        if (const AgentId hero = CompassIntGetHeroAgent(mode))
            s->flagHero(hero, point);
    }
}

void CCompassCanvas::PlaceAtPoint(Vec2 point) {
    uint32_t mode = ArmedMode(frame);
    // Nothing happens unless a mode is armed and the point lies inside the disc.
    if (mode == kCompassModeNone || !DiscTest(point))
        return;
    Vec2 at = WorldOf(point);
    Send(mode, {at.x, at.y, 0});
}

void CCompassCanvas::PlaceAtScreen(float x, float y) {
    ChCliPoint hit;
    if (CompassGetServices()->rayHit(x, y, &hit))
        Send(ArmedMode(frame), hit);
}

void CCompassCanvas::PlaceAtWorld(Vec2 position) { Send(ArmedMode(frame), {position.x, position.y, 0}); }

// Below 8 clears that flag, otherwise every placed one; the slot itself changes only when
// OnFlagEvent reports the removal.
void CCompassCanvas::Clear(uint32_t flag) {
    const ChCliPoint none = {kCompassInf, kCompassInf, 0};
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
    // Key 0 is the all-heroes flag; otherwise the key is matched against the hero records in
    // order.
    if (key) {
        // Only the player's first seven heroes have flags; the server may
        // name any agent.
        uint32_t index = 0;
        for (flag = 1; flag < kCompassFlagCount; ++flag) {
            const ChCliHeroRecord* hero = CompassGetServices()->nextHero(&index);
            if (!hero) {
                flag = kCompassFlagCount;
                break;
            }
            if (hero->agent == key)
                break;
        }
        if (flag >= kCompassFlagCount)
            return;
    }
    // A position that is not (inf, inf), or a nonzero word, places the flag; otherwise it is
    // removed.
    if (position[0] != kCompassInf || position[1] != kCompassInf || word)
        SetFlag(flag, {position[0], position[1]});
    else
        RemoveFlag(flag);
}

// The icon of the flag: heroes past the third share hero 1's picture; the
// variant for a flag on a party member is chosen when it is made.
HGrModel CCompassCanvas::FlagModel(uint32_t flag, bool onMarker) {
    // Flag 2 on a party member uses image 6; flag 5 uses image 1, or 5 on a party member.
    uint32_t image = (flag < 4 ? flag : 1) + (onMarker ? 4 : 0);
    Vec2 size{}, origin{};
    HHandle material = FrImageListGetImage(icons, image, &size, &origin);
    if (!material)
        return nullptr;
    struct {
        float x, y, z, u, v;
    } v[4] = {{-0.5f, 0.5f, 0, origin.x, origin.y},
              {-0.5f, -0.5f, 0, origin.x, origin.y + size.y},
              {0.5f, 0.5f, 0, origin.x + size.x, origin.y},
              {0.5f, -0.5f, 0, origin.x + size.x, origin.y + size.y}};
    // Two triangles covering the unit quad.
    uint16_t indices[6] = {0, 2, 3, 0, 3, 1};
    HHandle geoset = GrGeosetCreate(4, 257, v, 6, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose(geoset);
    HandleClose(material);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    return model;
}

void CCompassCanvas::SetFlag(uint32_t flag, Vec2 position) {
    ASSERT(flag < kCompassFlagCount);
    Slot& slot = flags[flag];
    // The model is made only when the slot is empty, so the marker variant chosen on first
    // placement stays while the flag moves.
    if (!slot.shown) {
        const CCompass* compass = CompassFromFrame(frame);
        slot.onMarker = compass && compass->markers && compass->markers->NearestToWorld(position) != 0;
        slot.model = FlagModel(flag, slot.onMarker);
    }
    slot.shown = true, slot.x = position.x, slot.y = position.y;
    // Also called by the constructor for restored flags, which therefore play the sound and report
    // flagPlace too.
    CompassGetServices()->playSound(0xC522);
    CompassGetServices()->flagPlace(flag, position.x, position.y);
    FrClearContent(frame);
}

void CCompassCanvas::RemoveFlag(uint32_t flag) {
    ASSERT(flag < kCompassFlagCount);
    CompassGetServices()->flagRemove(flag);
    HandleCloseIfSet(flags[flag].model);
    // Resets the slot so the next SetFlag builds a new model.
    flags[flag] = {false, 0, 0, nullptr, false};
    FrClearContent(frame);
}

void CCompassCanvas::AddContent(HFrame f, uint32_t layers) {
    CompassAddModel(f, layers, lineModel, 4);
    for (const Ping& p : pings) {
        CompassAddModel(f, layers, p.ring, 8);
        CompassAddModel(f, layers, p.icon, 8);
    }
    for (const Slot& slot : flags)
        if (slot.model)
            CompassAddModel(f, layers, slot.model, 8);
}

bool CCompassCanvas::AddPing(AgentId agent, Vec2 position, uint32_t colour) {
    // Returns false and shows nothing once kPingMax pings are live.
    if (pings.Count() >= kPingMax)
        return false;
    const CompassServices* s = CompassGetServices();
    wchar_t name[4];
    FileIdToName(0xC524, name);
    HHandle texture = GrTextureLoad(name, 32);
    const uint32_t iconOp = 4, iconFlags = 410;
    HHandle material = GrMaterialCreate(1, &texture, &iconOp, &iconFlags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    HGrModel icon = CompassBuildQuad(-0.5f, -0.5f, 0.5f, 0.5f, 1, material);
    HandleClose(material);
    FileIdToName(0xC049, name);
    texture = GrTextureLoad(name, 32);
    const uint32_t ringOp = 4, ringFlags = 2458;
    const int32_t transform = 0;
    material = GrMaterialCreate(1, &texture, &ringOp, &ringFlags, nullptr, &transform, 992, 0);
    HandleClose(texture);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // The ring is a disc covering the whole compass; Update moves and scales its texture to place
    // the ring.
    HGrModel ring = CompassBuildDiscMapped({w / 2, h / 2}, 16, std::min(w, h) * kCompassDisc, material);
    HandleClose(material);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {0, rect.y0, 0});
    GrModelSetTransform(ring, 0);
    // The ping sound plays only when the frame is focusable.
    HHandle sound = FrIsFocusable(frame) ? s->playPing() : nullptr;
    pings.Add({0, agent, colour, icon, ring, position.x, position.y, sound, agent ? 1u : 0u});
    FrClearContent(frame);
    return true;
}

void CCompassCanvas::DropPing(uint32_t index) {
    Ping& p = pings[index];
    HandleClose(p.icon);
    HandleClose(p.ring);
    if (p.sound)
        CompassGetServices()->stopSound(p.sound);
    pings.RemoveAt(index);
}

bool CCompassCanvas::PingAt(Vec2 position, uint32_t colour) { return AddPing(0, position, colour); }

bool CCompassCanvas::PingAgent(AgentId agent, uint32_t colour) { return AddPing(agent, {0, 0}, colour); }

void CCompassCanvas::Queue(const Point& p) { outgoing.Add({GridOf(p.x), GridOf(p.y)}); }

// Creates the player's drawing with two copies of the start point, so Extend can move the last
// while the first stays.
void CCompassCanvas::Begin(Vec2 point) {
    // A new drawing waits until the last one's points went out.
    if (!outgoing.Empty())
        return;
    uint32_t id;
    if (!freeIds.Empty()) {
        id = freeIds[0];
        freeIds.RemoveAt(0);
    } else {
        id = nextId++;
    }
    auto* d = MakeDrawing(0, id, kWhite);
    drawings.Insert(d, KeyHash(0, id));
    Vec2 at = WorldOf(point);
    const Point first = {0, 0, at.x, at.y, 1};
    d->points.Add(first);
    d->points.Add(first);
    currentId = id;
    lastPointMs = CompassGetServices()->timeMs();
    drawing = true;
}

void CCompassCanvas::Extend(Vec2 point) {
    Drawing* d = drawing ? Find(0, currentId) : nullptr;
    if (!d)
        return;
    Vec2 at = WorldOf(point);
    uint32_t now = CompassGetServices()->timeMs();
    if (now - lastPointMs > kPointMs) {
        lastPointMs = now;
        // On the first new point the start point is queued too, once.
        if (outgoing.Empty() && d->points.Count() == 2)
            Queue(d->points[0]);
        d->points.Add({0, 0, at.x, at.y, 1});
        Queue(d->points.Last());
    } else {
        d->points.Last().x = at.x, d->points.Last().y = at.y;
    }
}

void CCompassCanvas::Finish(Vec2 point) {
    Drawing* d = drawing ? Find(0, currentId) : nullptr;
    if (!d)
        return;
    Vec2 at = WorldOf(point);
    d->points.Last().x = at.x, d->points.Last().y = at.y;
    Queue(d->points.Last());
    // A click: the others see one point as a ping, and so does the player.
    if (d->points.Count() <= 2 && outgoing.Count() == 1) {
        PingAt(at, kRed);
        Delete(d);
    }
    drawing = false;
}

void CCompassCanvas::Receive(AgentId sender, uint32_t id, uint32_t count, const int32_t* points) {
    Drawing* d = Find(sender, id);
    // A single point from an unknown drawing is another player's click, shown as a red ping.
    if (!d && count == 1) {
        PingAt({float(points[0]) * kGrid, float(points[1]) * kGrid}, kRed);
        return;
    }
    if (!d) {
        d = MakeDrawing(sender, id, kWhite);
        drawings.Insert(d, KeyHash(sender, id));
    }
    // Revealed one every 25 ms, as they were drawn.
    uint32_t now = CompassGetServices()->timeMs();
    // Sixteen points received at once are due at now + 25 through now + 400 ms.
    for (uint32_t i = 0; i < count; ++i)
        d->points.Add({now + kPointMs * (i + 1), 0, float(points[2 * i]) * kGrid, float(points[2 * i + 1]) * kGrid, 0});
}

void CCompassCanvas::ShowPath(uint32_t count, const float (*points)[4]) {
    // Frees the old path directly; Delete would not return its id anyway.
    if (Drawing* old = Find(kPathKey, kPathKey)) {
        drawings.Remove(old);
        old->~Drawing();
        MemFree(old);
    }
    auto* d = MakeDrawing(kPathKey, kPathKey, kYellow);
    drawings.Insert(d, KeyHash(kPathKey, kPathKey));
    uint32_t now = CompassGetServices()->timeMs();
    // Path points are due at once, so they fade by age over five seconds like others.
    for (uint32_t i = 0; i < count; ++i)
        d->points.Add({now, 0, points[i][0], points[i][1], 1});
}
