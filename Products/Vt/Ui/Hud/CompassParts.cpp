/*
 * Draws and hit-tests the compass's ring of hero-flag buttons, and keeps the agent markers shown
 * on it. CCompassAIControl turns a pointer position into a button index or the clear button
 * through Hit, and stores that as its hover state. It then drops its frame's content, and
 * AddContent rebuilds the images from ImageOf and ClearImage and refreshes the tooltip.
 * CCompassMarker keeps one Entry per agent id, and each entry that takes an icon gets a 32-texel
 * cell in a 128x128 sheet, 16 cells to a sheet. AddOrUpdate draws the icon into that cell. Update
 * places each visible entry every frame and uploads the sheets' quads. NearestToPoint relies on
 * the positions Update leaves in the entries.
 */
#include "CompassLocal.h"
#include "EdError.h"
#include "FrContent.h"
#include "ConstColor.h"
#include "ConstMission.h"
#include "FrModel.h"
#include "GrDyn.h"
#include "File.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Log.h"
#include <algorithm>
#include <cstring>

namespace {

// The ring of hero-flag buttons: radii 23/64 and 31/64 of the square, the
// lower half only; sectors by the cosine of the angle from the x axis.
constexpr float kRingInnerSq = 0.12915039f, kRingOuterSq = 0.23461914f;
// Ascending bounds on the cosine. Button b takes the span between kSectors[b] and kSectors[b + 1],
// and the clear button takes the span from kSectors[4] to kClearEnd. A cosine below the first
// bound or above kClearEnd hits nothing.
const float kSectors[5] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f};
constexpr float kClearEnd = 0.887481f;

// Agent ids of info records come from the server: the markers' table grows
// to the largest, so one far past any real agent is refused.
constexpr AgentId kMarkerAgentMax = 0x10000;

// NearestToPoint compares this against a squared distance divided by the frame height squared.
// NearestToWorld compares it against a squared offset in compass units.
constexpr float kMarkerReachSq = 0.002197265625f;  // 0.046875 of the compass, squared
constexpr float kWorldToCompass = 11076.923f;      // world units per compass width

// Walks the service's hero iterator and stops at upTo, so Available reads no more records than it
// needs. For example, upTo 3 with five heroes returns 3, and with two heroes it returns 2.
uint32_t HeroRecords(uint32_t upTo) {
    uint32_t index = 0, n = 0;
    while (n < upTo && CompassGetServices()->nextHero(&index))
        ++n;
    return n;
}

// Checks every flag slot, not just the four buttons, so the clear button's hit test counts flags 4
// and up as well.
bool AnyFlagPlaced() {
    for (uint32_t i = 0; i < kCompassFlagCount; ++i)
        if (CompassIsFlagPlaced(i))
            return true;
    return false;
}

// kCompassModeNone is the answer when the frame leaves the value unwritten.
uint32_t ArmedMode(HFrame frame) {
    uint32_t mode = kCompassModeNone;
    FrSend(frame, kCompassGetArmed, {}, &mode);
    return mode;
}

}  // namespace

// ---- The hero-flag buttons ---------------------------------------------------

CCompassAIControl::CCompassAIControl(HFrame f, float width, float height) : frame(f), w(width), h(height) {
    // Without a compass behind the frame, images keeps the value it had before.
    if (CCompass* compass = CompassFromFrame(f))
        images = compass->buttonImages;
    wchar_t name[4];
    FileIdToName(0x3EAA8, name);
    HHandle texture = GrTextureLoad(name, 16);
    // Blended by the texture's alpha, through texture transform 0.
    const uint32_t op = 7, stageFlags = 0x980;
    const int32_t transform = 0;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, &transform, 992, 15);
    HandleClose(texture);
    background = CompassBuildQuad(0, 0, 1, 1, 0, material);
    HandleClose(material);
    // The rows flip v and shift both axes by 0.5, then the whole transform is halved. The
    // background's material reads it through texture transform 0, set just below.
    const float r0[4] = {1, 0, 0, 0.5f}, r1[4] = {0, -1, 0, 0.5f}, r2[4] = {0, 0, 1, 0};
    GrTransformIdentity(kGrTransformTexture);
    GrTransformMultiply(kGrTransformTexture, r0, r1, r2);
    GrTransformScale(kGrTransformTexture, 0.5f);
    GrModelSetTextureTransform(background, 0);
    // Scales the background once at construction, in the same way as any later resize.
    SetSize(width, height);
}

CCompassAIControl::~CCompassAIControl() { HandleClose(background); }

// The background quad covers the unit square, so scaling it by the smaller side keeps it square.
// For example, 200x160 draws it 160 on a side.
void CCompassAIControl::SetSize(float width, float height) {
    w = width, h = height;
    GrTransformIdentity(kGrTransformWorld);
    CompassScaleFlat(std::min(w, h));
    GrModelSetTransform(background, 0);
}

void CCompassAIControl::AddContent(HFrame f, uint32_t layers) {
    CompassAddModel(f, layers, background, 4);
    // Buttons are laid out on a 256-wide grid, and each one overlaps its neighbour by half a cell.
    // With w = 256, button i starts at x = 53 + 32i (53, 85, 117, 149), and each is 64 wide
    // starting at y = -1.
    const float a = w / 256, cell = 64 * a;
    // Layer bit 5 carries the four buttons; layer bit 2 below carries the clear button.
    if (layers & 1u << 5)
        for (uint32_t i = 0; i < 4; ++i) {
            float x0 = float(i) * cell / 2 + 53 * a;
            FrAddImageListImage(f, {x0, -a, x0 + cell, -a + cell}, images, ImageOf(i), 5, nullptr);
        }
    if (layers & 1u << 2)
        FrAddImageListImage(f, {165 * a, 14 * a, 165 * a + cell, 14 * a + cell}, images, ClearImage(), 2, nullptr);
    // Runs on every rebuild, so the tip follows each hover change that Hover or Leave triggers.
    UpdateTip();
}

// The tooltip of the button under the pointer, on the side of the screen's
// middle; one that stays up for the same button is not built again.
void CCompassAIControl::UpdateTip() {
    const CompassServices* s = CompassGetServices();
    Vec2 origin{}, root{};
    FrGetPlacementInfo(frame, &origin, nullptr, nullptr, nullptr);
    FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
    // The tip opens to the right of the frame when its origin x is at most a quarter of the root's
    // x, and to the left otherwise. It is pushed a quarter of the width outward and a tenth of the
    // height down.
    bool left = origin.x <= root.x / 4;
    uint32_t anchor = kFrTipTop | (left ? kFrTipRight : kFrTipLeft);
    uint32_t align = kFrTipBottom | (left ? kFrTipLeft : kFrTipRight);
    Vec2 offset = {left ? -w / 4 : w / 4, h / 10};
    // Kind 7 means no tip. Any other kind names the tip that is up, so a repeat call for the same
    // button leaves it alone.
    uint32_t kind = 7, text = 0;
    const wchar_t* name = nullptr;
    if (clearHovered) {
        kind = 0, text = 0x18;
    } else if (hovered < 4) {
        if (CompassIsFlagPlaced(hovered)) {
            kind = 1, text = 0xCA1D;
        } else if (hovered == 0) {
            // Button 0 shows one of two texts, chosen by the party bit that Available also reads
            // for button 0.
            bool leader = s->partyBit7() != 0;
            kind = leader ? 3 : 2, text = leader ? 0xCA36 : 0xC53F;
        } else {
            // Only available buttons take the hover: the hero record is there.
            kind = 3 + hovered, text = 0xC540;
            name = s->agentName(CompassIntGetHeroAgent(hovered));
        }
    }
    if (kind == 7) {
        tipKind = 7;
        FrClearTip(frame);
        return;
    }
    // When FrHasTip reports the frame has no tip, the same kind is built again.
    if (kind == tipKind && FrHasTip(frame))
        return;
    tipKind = kind;
    s->setTextTip(frame, text, name);
    FrSetTipPlacement(frame, anchor, align, offset);
}

// Returns false without a mission map. Buttons 1 to 7 need at least that many hero records, so
// button 3 needs three. Button 0 needs any hero record, or else the party bit set and the player's
// own party holding henchmen or heroes. Anything from 8 up is refused.
bool CCompassAIControl::Available(uint32_t flag) const {
    const CompassServices* s = CompassGetServices();
    if (!s->missionMap())
        return false;
    if (flag >= 1 && flag <= 7)
        return HeroRecords(flag) >= flag;
    if (flag != 0)
        return false;
    if (HeroRecords(1))
        return true;
    if (!s->partyBit7())
        return false;
    uint32_t party = s->ownPartyId();
    return s->partyHenchmen(party) > 0 || s->partyHeroes(party) > 0;
}

// Once a button or the clear button holds the hover, every point passes, so the pointer's moves
// still reach Hover and can clear it. Otherwise the point must lie in the lower ring. For example,
// (w/2, 0.05h) gives dy = -0.45 and r2 = 0.2025, which falls between the two radii.
bool CCompassAIControl::RingTest(Vec2 p) const {
    if (hovered != kCompassModeNone || clearHovered)
        return true;
    float dx = p.x / w - 0.5f, dy = p.y / h - 0.5f, r2 = dx * dx + dy * dy;
    return r2 > kRingInnerSq && r2 < kRingOuterSq && dy < 0;
}

uint32_t CCompassAIControl::Hit(Vec2 p, bool* onClear, bool* unavailable) const {
    *onClear = false, *unavailable = false;
    float dx = p.x / w - 0.5f, dy = p.y / h - 0.5f, r2 = dx * dx + dy * dy;
    if (!(r2 > kRingInnerSq && r2 < kRingOuterSq && dy < 0))
        return kCompassModeNone;
    // The cosine of the angle from the x axis. A point straight below the centre gives 0, which
    // lies between -0.251 and 0.053 and so hits button 1.
    float c = dx / sqrtf(r2);
    for (uint32_t b = 0; b < 4; ++b)
        if (c > kSectors[b] && c < kSectors[b + 1]) {
            *unavailable = !Available(b);
            return b;
        }
    // The clear span counts as a hit only while some flag is placed. Otherwise it hits nothing.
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
    // A pointer that stays on the same target causes no rebuild.
    if (a == hovered && onClear == clearHovered)
        return;
    hovered = a, clearHovered = onClear;
    // Dropping the content makes the images and tip rebuild from the new hover state.
    FrClearContent(frame);
}

void CCompassAIControl::Leave() {
    hovered = kCompassModeNone, clearHovered = false;
    FrClearContent(frame);
}

// Images are laid out in blocks of four, one per button. From 0: plain, then hovered, then placed,
// then hovered while placed or armed, then armed, then unavailable. For example, button 2 armed
// and not hovered gives 18, and button 1 unavailable gives 21.
uint32_t CCompassAIControl::ImageOf(uint32_t button) const {
    ASSERT(button < 4);
    if (!Available(button))
        return 20 + button;
    bool placed = CompassIsFlagPlaced(button), armed = ArmedMode(frame) == button;
    if (hovered == button)
        return (placed || armed ? 12 : 4) + button;
    if (armed)
        return 16 + button;
    return (placed ? 8 : 0) + button;
}

// The clear button shows only flags 0-3 as placed; it clears all eight.
uint32_t CCompassAIControl::ClearImage() const {
    // 24 means some flag is shown placed, 25 the same while hovered, and 26 that nothing is shown
    // placed.
    for (uint32_t i = 0; i < 4; ++i)
        if (CompassIsFlagPlaced(i))
            return clearHovered ? 25 : 24;
    return 26;
}

// ---- The markers -------------------------------------------------------------

CCompassMarker::CCompassMarker(const FrRect& r) : rect(r) {
    // With every marker revealed, place[2] and place[3] take the map rectangle's size in 96-unit
    // texels. Otherwise they come from the mission table's entry, using the alternate rectangle on
    // a mission map. An id past the table leaves place as it was.
    const CompassServices* s = CompassGetServices();
    s->mapRect(mapRect);
    if (s->revealAll()) {
        float w = (mapRect[2] - mapRect[0]) / 96.0f, h = (mapRect[3] - mapRect[1]) / 96.0f;
        // The map file's rectangle: one of no size or past the texel range
        // places nothing.
        bool sized = w >= 0 && h >= 0 && w < 4.0e6f && h < 4.0e6f;
        place[2] = sized ? MathFloorU(w) : 0, place[3] = sized ? MathFloorU(h) : 0;
    } else {
        uint32_t id = s->mapId();
        if (id < ConstMissionTable().Count()) {
            const ConstMission::CMap* map = ConstMissionGet(id);
            memcpy(place, s->missionMap() ? map->altRect : map->rect, sizeof place);
        }
    }
    // Markers for the agents already known are built before any update arrives.
    uint32_t index = 0;
    ChCliMarkerCopy info;
    while (CompassGetServices()->nextAgentInfo(&index, &info))
        AddOrUpdate(info);
}

// Each sheet owns its model, geometry and texture handles, as well as the sheet itself.
CCompassMarker::~CCompassMarker() {
    for (IconSheet* sheet : sheets) {
        HandleClose(sheet->model);
        HandleClose(sheet->geometry);
        HandleClose(sheet->texture);
        delete sheet;
    }
}

// Every sheet's model goes to the frame, including sheets whose quads are currently empty.
void CCompassMarker::AddContent(HFrame f, uint32_t layers) {
    for (IconSheet* sheet : sheets)
        CompassAddModel(f, layers, sheet->model, 9);
}

namespace {

CCompassMarker::IconSheet* MakeSheet() {
    auto* sheet = new CCompassMarker::IconSheet;
    // The 128x128 sheet holds a 4x4 grid of 32-texel icon cells.
    sheet->texture = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {128, 128}, 0, 112);
    const uint32_t op = 7, stageFlags = 482;
    HHandle material = GrMaterialCreate(1, &sheet->texture, &op, &stageFlags, nullptr, nullptr, 992, 11);
    ASSERT(material);
    // The vertex format matches the IconVertex records that Update copies in.
    sheet->geometry = GrDynasetCreate(265, 0);
    ASSERT(sheet->geometry);
    sheet->model = GrModelCreate(1, &sheet->geometry, &material, nullptr, nullptr);
    ASSERT(sheet->model);
    HandleClose(material);
    GrModelSetUserTag(sheet->model, kFrModelTag);
    GrModelSetLayer(sheet->model, kFrModelLayer);
    // The quads are written in frame coordinates, so the model keeps an identity world transform.
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(sheet->model, 0);
    return sheet;
}

// The agent's icon into its cell, tinted by its team (1-7).
void DrawIcon(HHandle sheet, uint32_t cell, const ChCliMarkerCopy& info) {
    // The icon's file id is the server's: 0 names none, and one past the
    // archive's ids is refused.
    if (!info.valueB)
        return;
    if (info.valueB > kFileIdMax) {
        LogPrintfA(2, "CCompassMarker::AddOrUpdate(): agent %u's icon file %u is no file id; no icon", info.number,
                   info.valueB);
        return;
    }
    wchar_t name[4];
    FileIdToName(info.valueB, name);
    HHandle icon = GrTextureLoad(name, 112);
    if (!icon)
        return;
    if (info.state >= 1 && info.state <= 7) {
        const ConstColor::CTint* tint = ConstColorTeamTint(info.state);
        GrTextureAdjustColor(icon, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
    }
    // The cell index maps to a texel corner by column cell % 4 and row cell / 4. For example, cell
    // 6 is at (64, 32).
    GrTextureBltFull(sheet, {cell % 4 * 32, cell / 4 % 4 * 32}, icon, 0);
    HandleClose(icon);
}

}  // namespace

// Shown for the compass (flag bit 1) and, unless always visible (bit 0) or
// the map reveals every marker, in a revealed 32-texel cell.
uint32_t CCompassMarker::Visible(const ChCliMarkerCopy& info) const {
    const CompassServices* s = CompassGetServices();
    if (!(info.valueA & 2))
        return 0;
    if ((info.valueA & 1) || s->revealAll())
        return 1;
    // A grid of zero width means nothing has been explored yet, and every compass marker shows.
    uint32_t width = 0, words = 0;
    const uint32_t* grid = s->revealGrid(&width, &words);
    if (!width)
        return 1;
    float tx, ty;
    // With a non-empty placement rectangle, world x counts from the map's left edge and world y
    // from its top, 96 units per texel, offset by place[0] and place[1]. Otherwise the marker
    // takes the rectangle's corner.
    if (place[0] < place[2] && place[1] < place[3]) {
        tx = (info.x - mapRect[0]) / 96.0f + float(place[0]);
        ty = (mapRect[3] - info.y) / 96.0f + float(place[1]);
    } else {
        tx = float(place[0]), ty = float(place[1]);
    }
    // Positions come from the server: a texel off the grid is not revealed.
    if (!(tx >= 0 && ty >= 0 && tx < 1.0e8f && ty < 1.0e8f) || !grid)
        return 0;
    // One bit per 32-texel cell, in rows of width bits. For example, tx 100 and ty 70 with width
    // 10 give column 3, row 2 and bit 23, which is word 0, bit 23.
    uint64_t bit = uint64_t(tx / 32) + uint64_t(width) * uint64_t(ty / 32);
    if (uint64_t(tx / 32) >= width || bit / 32 >= words)
        return 0;
    return (grid[bit / 32] >> (bit % 32)) & 1;
}

void CCompassMarker::AddOrUpdate(const ChCliMarkerCopy& info) {
    if (info.number >= kMarkerAgentMax) {
        LogPrintfA(2, "CCompassMarker::AddOrUpdate(): agent %u is past the markers' %u; no marker", info.number,
                   kMarkerAgentMax);
        return;
    }
    // Entries are indexed by agent id. Growing fills the new slots with zeros, so they read as
    // unused until an info record arrives.
    if (entries.Count() <= info.number) {
        uint32_t old = entries.Count();
        entries.Grow(info.number + 1 - old);
        memset(&entries[old], 0, (entries.Count() - old) * sizeof(Entry));
    }
    Entry& e = entries[info.number];
    if (!e.agent)
        e = {info.number, 0, 0, kCompassInf, kCompassInf, 0};
    e.visible = Visible(info);
    // Visible returns 0 whenever flag bit 1 is clear, so only records meant for the compass go on
    // to take a cell. Unrevealed ones still get theirs.
    if (!e.visible && !(info.valueA & 2))
        return;
    if (!e.cell) {
        // Cells are handed out in order and not reused, and every sixteenth cell opens a new
        // sheet.
        e.cell = nextCell++;
        if (e.cell / 16 >= sheets.Count())
            sheets.Add(MakeSheet());
    }
    ASSERT(e.cell / 16 < sheets.Count());
    // The icon is redrawn on each call, so a changed icon or team replaces the old picture.
    DrawIcon(sheets[e.cell / 16]->texture, e.cell % 16, info);
}

// Recomputes only the visible flag, for example after the explored grid grows. Icons and cells are
// left as they are.
void CCompassMarker::RefreshVisibility() {
    ChCliMarkerCopy info;
    for (Entry& e : entries)
        if (e.agent && CompassGetServices()->agentInfo(e.agent, &info))
            e.visible = Visible(info);
}

void CCompassMarker::Update(const float c[2], const float r[2]) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    ChCliMarkerCopy info;
    for (Entry& e : entries) {
        if (!e.visible || !e.agent || !CompassGetServices()->agentInfo(e.agent, &info))
            continue;
        // Offsets are scaled to compass units and clamped to the disc, so markers beyond it sit on
        // the rim. len keeps the unclamped length for the alpha choice below.
        float dx = (info.x - c[0]) * kCompassUnit, dy = (info.y - c[1]) * kCompassUnit;
        float len = sqrtf(dx * dx + dy * dy);
        if (len > kCompassDisc) {
            dx *= kCompassDisc / len, dy *= kCompassDisc / len;
        }
        // Faint near the centre, a little stronger towards the rim, and
        // fixed on it; the marker under a dragged flag full.
        if (e.agent == highlighted)
            e.alpha = 255;
        else if (len > kCompassDisc)
            e.alpha = 191;
        else if (len > 0.328125f)
            e.alpha = MathFloorU((len - 0.328125f) * 424.31992f + 158.1f);
        else if (len < 0.1015625f)
            e.alpha = MathFloorU(len * 1556.677f);
        else
            e.alpha = 158;
        // Rotates the offset by r around the middle of the rect. Only y is shifted by rect.y0.
        e.x = w * (dx * r[1] - dy * r[0] + 0.5f);
        e.y = h * (dx * r[0] + dy * r[1] + 0.5f) + rect.y0;
        // Entries without a cell still get a position, which NearestToPoint uses.
        if (!e.cell)
            continue;
        // Each icon is an eighth of the smaller side across. Its UVs select one quarter-by-quarter
        // cell of the sheet.
        const float half = std::min(w, h) / 16;
        const uint32_t colour = e.alpha << 24 | 0xFFFFFFu;
        const uint32_t c = e.cell % 16;
        const float u0 = float(c % 4 * 32) / 128, v0 = float(c / 4 * 32) / 128, u1 = u0 + 0.25f, v1 = v0 + 0.25f;
        IconSheet* sheet = sheets[e.cell / 16];
        sheet->vertices.Add({e.x - half, e.y + half, 0, colour, u0, v0});
        sheet->vertices.Add({e.x + half, e.y + half, 0, colour, u1, v0});
        sheet->vertices.Add({e.x - half, e.y - half, 0, colour, u0, v1});
        sheet->vertices.Add({e.x + half, e.y - half, 0, colour, u1, v1});
    }
    // Every sheet is re-uploaded each frame, and its list is cleared for the next one. A sheet
    // with no entries uploads zero vertices.
    for (IconSheet* sheet : sheets) {
        const uint32_t n = sheet->vertices.Count();
        void* v = GrDynasetLockVertices(sheet->geometry, n);
        if (n)
            memcpy(v, sheet->vertices.Data(), n * sizeof(IconVertex));
        sheet->vertices.Clear();
        GrDynasetUnlockVertices(sheet->geometry, {0, 0, 0}, {256, 256, 256});
        // Two triangles per quad, sharing its diagonal vertices m + 1 and m + 2.
        uint16_t* idx = GrDynasetLockIndices(sheet->geometry, n / 4 * 6);
        for (uint32_t m = 0; m < n; m += 4) {
            const uint16_t six[6] = {uint16_t(m), uint16_t(m + 1), uint16_t(m + 2), uint16_t(m + 2), uint16_t(m + 1),
                                     uint16_t(m + 3)};
            memcpy(idx + m / 4 * 6, six, sizeof six);
        }
        GrDynasetUnlockIndices(sheet->geometry);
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
        // A squared distance in pixels, divided by the height squared so the reach scales with the
        // compass. A strict comparison keeps the earlier entry on a tie, and *at is written with
        // each improvement.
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
        // Uses the agents' current world positions rather than the drawn ones. With <=, the later
        // entry wins a tie. Returns 0 when nothing is within reach.
        float dx = (position.x - info.x) * kCompassUnit, dy = (position.y - info.y) * kCompassUnit;
        float d = dx * dx + dy * dy;
        if (d <= bestE)
            bestE = d, best = e.agent;
    }
    return best;
}

