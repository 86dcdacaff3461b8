/*
 * Builds and animates floating 3-D labels that rise over an agent. Number labels are put together
 * here from quads into a 4 by 4 digit atlas, plus an optional icon quad or an extra text line.
 * Text labels keep the first model that the frame's text layout produces. The init functions fill
 * the shared curve sets and digit materials, and must run before any label is built or stepped.
 * Each label's Setup ends in Show, which sizes, places and stacks the label and registers it for
 * draw-start broadcasts. Every draw start then calls Step, which samples the label's curve set
 * until the frame is destroyed.
 */
#include "AtLocal.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "UiIcon.h"
#include <cmath>

// Floating 3-D texts and numbers: text geometry over an agent that grows,
// rises and fades along fixed curves for 1.25 seconds, then goes.

namespace {

// ---- Curves -------------------------------------------------------------------

constexpr AtCurveKey kScale0[] = {{0, 0.757401f}};
// Fades in to full opacity by about 0.42 s, holds until about 0.84 s, then fades to 0 at 1.25 s.
constexpr AtCurveKey kOpacity0[] = {{0, 0.001f},         {0.200865f, 0.37137f}, {0.424039f, 1},
                                    {0.837391f, 1},      {1.08088f, 0.37137f},  {1.25f, 0}};
// Rise shared by sets 0 and 1: from 42.1 at the start to 150 at 1.25 s. It is a straight line in
// set 0 and a smoothed curve in set 1.
constexpr AtCurveKey kRise01[] = {{0, 42.1021f}, {1.25f, 150}};
// Pops from 0.757 up to 1.23 within about 0.08 s, settles at 0.884 by about 0.25 s, and holds that
// value afterwards.
constexpr AtCurveKey kScale1[] = {{0, 0.757401f}, {0.07879f, 1.2301f}, {0.248886f, 0.88414f}};
// Fully opaque until 1.12 s, then drops to 0 at 1.25 s; shared by sets 1 and 2.
constexpr AtCurveKey kOpacity12[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
// Grows from 0.432 to 0.757 over about 0.22 s, then holds.
constexpr AtCurveKey kScale2[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
// A single key gives set 2 a constant rise of 22.1.
constexpr AtCurveKey kRise2[] = {{0, 22.1021f}};

// The key count is taken from the array size, so it always matches the keys passed in.
template <size_t N>
constexpr AtCurve Curve(const AtCurveKey (&keys)[N], bool smooth) {
    return {keys, uint32_t(N), smooth};
}

// Indexed by a label's curveSet (0, 1 or 2) and filled once by AtModelFloatInit.
AtCurveSet s_sets[3];
bool s_setsFilled = false;

// An empty curve counts as ending at 0, so it never lengthens a set's duration.
float LastTime(const AtCurve& c) { return c.count ? c.keys[c.count - 1].time : 0; }

// ---- Digits -------------------------------------------------------------------

struct Cell {
    // Top-left UV of one atlas cell; each cell is a quarter of the texture wide and high.
    float u0, v0;
};
// Cells 0 to 9 are indexed by digit value. AtModelNumberGlyphs uses cell 10 as the lead cell of
// negative numbers and cell 11 as the lead cell of positive ones.
Cell s_cells[12];
bool s_cellsBuilt = false;
// Indexed by a number label's material value (0 to 4). An entry stays null while its texture fails
// to load.
HGrMaterial s_digits[5] = {};
HHandle s_icons = nullptr;

const wchar_t kDigitTextures[5][3] = {
    {0x125c, 0x0104, 0}, {0x125d, 0x0104, 0}, {0x1260, 0x0104, 0}, {0x125e, 0x0104, 0}, {0x125f, 0x0104, 0},
};

// Returns null when the texture cannot be loaded. The texture handle is closed here once the
// single-layer material has been created from it.
HGrMaterial DigitMaterial(const wchar_t* name) {
    HGrTexture texture = GrTextureLoad(name, 32);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stage = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    return material;
}

// Makes one geoset per part, copying each index list into a temporary array first. Part 1, when
// present, is the icon quad and is drawn with the second material. Geoset handles are closed once
// the model exists, and a null geoset is skipped in that cleanup.
HGrModel BuildModel(uint32_t parts, const AtGlyphVertex* const* vertices, const uint32_t* vertexCounts,
                    const uint16_t* const* indices, const uint32_t* indexCounts, HGrMaterial material,
                    HGrMaterial second) {
    HHandle geosets[2] = {};
    HGrMaterial materials[2] = {material, second};
    for (uint32_t i = 0; i < parts; ++i) {
        Array<uint16_t> copy;
        copy.AddRange(indices[i], indexCounts[i]);
        geosets[i] = GrGeosetCreate(vertexCounts[i], 0x101, const_cast<AtGlyphVertex*>(vertices[i]),
                                    indexCounts[i], copy.Data(), 0);
    }
    HGrModel model = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
    for (uint32_t i = 0; i < parts; ++i)
        if (geosets[i])
            HandleClose(geosets[i]);
    return model;
}

// The world transform is shared state, so it is reset to a uniform scale and stored into the
// model's transform slot 0 right away.
void SetScaledTransform(HGrModel model, float scale) {
    GrTransformIdentity(kGrTransformWorld);
    GrTransformScale(kGrTransformWorld, scale);
    GrModelSetTransform(model, 0);
}

bool ViewAndNotCategory3(AtAgentId agent) {
    const AtServices* s = AtGetServices();
    return agent && s->hasView(agent) && s->category(agent) != 3;
}

CAtModelFloat* FloatOf(HFrame frame) { return static_cast<CAtModelFloat*>(AtGetLabel(frame)); }

}  // namespace

// Calling this more than once does nothing after the first call. Each set's duration is the latest
// last key among its three curves. With the keys above every set ends at 1.25 s; set 1, for
// instance, is max(0.249, 1.25, 1.25).
void AtModelFloatInit() {
    if (s_setsFilled)
        return;
    s_sets[0] = {Curve(kScale0, true), Curve(kOpacity0, true), Curve(kRise01, false), 0};
    s_sets[1] = {Curve(kScale1, true), Curve(kOpacity12, true), Curve(kRise01, true), 0};
    s_sets[2] = {Curve(kScale2, false), Curve(kOpacity12, false), Curve(kRise2, false), 0};
    for (auto& set : s_sets)
        set.duration = fmaxf(LastTime(set.scale), fmaxf(LastTime(set.opacity), LastTime(set.rise)));
    s_setsFilled = true;
}

// Valid only for sets 0 to 2, and only after AtModelFloatInit.
const AtCurveSet* AtModelFloatCurveSet(uint32_t set) {
    ASSERT(set <= 2 && s_setsFilled);
    return &s_sets[set];
}

// Before the first key or after the last, the curve holds its end value, and a one-key curve is
// constant. Otherwise the code finds the segment holding t. It then interpolates linearly or, when
// smooth, uses a Catmull-Rom spline that repeats the end keys as outer neighbours. Example:
// kRise01 unsmoothed at t = 0.625 gives 42.1 + 0.5 * 107.9 = 96.05.
float AtModelFloatCurve(const AtCurve& c, float t) {
    if (!c.count)
        return 0;
    const AtCurveKey* k = c.keys;
    uint32_t n = c.count;
    if (n == 1 || t >= k[n - 1].time)
        return k[n - 1].value;
    if (t <= k[0].time)
        return k[0].value;
    uint32_t i = 0;
    // Walks forward while t has passed the next key and stops at the last segment, so i + 1 is
    // always a valid key.
    while (i + 2 < n && t >= k[i + 1].time)
        ++i;
    float span = k[i + 1].time - k[i].time;
    // A zero-length segment (duplicate key times) gives the segment's first value instead of
    // dividing by zero.
    float l = span != 0 ? (t - k[i].time) / span : 0;
    float v1 = k[i].value, v2 = k[i + 1].value;
    if (!c.smooth)
        return v1 + l * (v2 - v1);
    // Smooth example: kOpacity12 at t = 1.185 falls in segment 1 with l = 0.5, v0 = v1 = 1 and v2
    // = v3 = 0. That gives 0.5 * (2 - 0.5 - 0.75 + 0.25) = 0.5.
    float v0 = i ? k[i - 1].value : v1;
    float v3 = i + 2 < n ? k[i + 2].value : v2;
    float l2 = l * l, l3 = l2 * l;
    return 0.5f * (2 * v1 + (v2 - v0) * l + (2 * v0 - 5 * v1 + 4 * v2 - v3) * l2 + (3 * v1 - v0 - 3 * v2 + v3) * l3);
}

// Builds the cell table once and retries any digit material still null, so a failed load can
// succeed on a later call. Cell j sits at column j % 4 and row j / 4; cell 6, for example, starts
// at u 0.5, v 0.25.
void AtModelNumberInit() {
    if (!s_cellsBuilt) {
        for (uint32_t j = 0; j < 12; ++j)
            s_cells[j] = {float(j % 4) * 0.25f, float(j / 4) * 0.25f};
        s_cellsBuilt = true;
    }
    for (uint32_t i = 0; i < 5; ++i)
        if (!s_digits[i])
            s_digits[i] = DigitMaterial(kDigitTextures[i]);
}

// Closes and nulls every shared handle, so a later AtModelNumberInit or AtIconImageList builds
// them again.
void AtModelNumberShutdown() {
    for (auto& m : s_digits) {
        if (m)
            HandleClose(m);
        m = nullptr;
    }
    if (s_icons)
        HandleClose(s_icons);
    s_icons = nullptr;
}

HGrMaterial AtDigitMaterial(uint32_t index) {
    ASSERT(index < 5);
    return s_digits[index];
}

// Made when the first number with an icon needs it.
HHandle AtIconImageList() {
    if (!s_icons)
        s_icons = UiIconCreateImageList(0, 0);
    return s_icons;
}

// Fills cells with atlas indices and returns their count. Zero gives a single 0 cell and no lead
// cell. Any other number gets a lead cell (10 when negative, 11 otherwise), then its digits, most
// significant first. Magnitudes of 10000 and above all get five digit cells, so the count never
// passes 6. Example: -42 gives m = 42, n = 3 and cells {10, 4, 2}.
uint32_t AtModelNumberGlyphs(int32_t number, uint32_t cells[6]) {
    // Negating in unsigned arithmetic keeps the most negative int32_t from overflowing.
    uint32_t m = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
    if (m == 0) {
        cells[0] = 0;
        return 1;
    }
    uint32_t n = m <= 9 ? 2 : m < 100 ? 3 : m < 1000 ? 4 : m < 10000 ? 5 : 6;
    cells[0] = number < 0 ? 10 : 11;
    // Fills from the last cell backwards, taking the lowest digit on each pass. n is at least 2
    // here, so the loop ends after k = 1.
    for (uint32_t k = n - 1; k >= 1; --k) {
        cells[k] = m % 10;
        m /= 10;
    }
    return n;
}

// Writes 4 vertices and 6 indices per cell, so the buffers need room for 4n and 6n entries. Quads
// are 32 wide but step 16 apart, so neighbours overlap by half. With n = 3 the quads start at x =
// -24, -8 and 8, and the row ends at 40.
void AtModelNumberGeometry(const uint32_t* cells, uint32_t n, AtGlyphVertex* v, uint16_t* indices) {
    for (uint32_t k = 0; k < n; ++k) {
        float x0 = -8.0f * float(n) + 16.0f * float(k), x1 = x0 + 32;
        const Cell& c = s_cells[cells[k]];
        float u1 = c.u0 + 0.25f, v1 = c.v0 + 0.25f;
        // The cell's lower edge lies at y = 0.
        v[4 * k + 0] = {x0, 0, 0, c.u0, v1};
        v[4 * k + 1] = {x1, 0, 0, u1, v1};
        v[4 * k + 2] = {x0, 32, 0, c.u0, c.v0};
        v[4 * k + 3] = {x1, 32, 0, u1, c.v0};
        const uint16_t b = uint16_t(4 * k);
        const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * k + i] = tri[i];
    }
}

// ---- The common floating 3-D label --------------------------------------------------

CAtModelFloat::~CAtModelFloat() {
    // Runs after the number destructor, so a number label's icon slot has already been freed by
    // this point.
    if (model)
        HandleClose(model);
    model = nullptr;
}

// Returns false when AtLabelProject fails, leaving the rect untouched. Otherwise it fits the rect
// to the scaled size.
bool CAtModelFloat::Place() {
    if (!AtLabelProject(this))
        return false;
    AtLabelFitRect(this, baseScale * width, baseScale * height);
    return true;
}

// Reports the scaled size and ignores the available space.
void CAtModelFloat::Measure(Vec2* size, Vec2) { *size = {baseScale * width, baseScale * height}; }

void CAtModelFloat::Show() {
    const AtServices* s = AtGetServices();
    // A very small starting scale that holds until the first Step applies the curve scale.
    if (model)
        SetScaledTransform(model, 0.0025f);
    float textScale = s->textScale();
    float fit = textScale > 0 ? fminf(1.0f, 1.0f / textScale) : 1.0f;
    // Base scale from the text scale and number preference 7; fit is at most 1 and shrinks for
    // text scales above 1. Example: preference 50 with text scale 2 gives 0.5 * (0.4 + 0.7) =
    // 0.55.
    baseScale = fit * (float(s->numberPref(7)) * 0.01f * 0.8f + 0.7f);
    if (s->hasView(agent)) {
        float eye[3], p[3];
        s->eye(eye);
        s->position(agent, p);
        float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
        // Shrinks by 1e-7 per squared unit of distance from the eye. At 1000 units the factor is
        // 1.1 - 0.1 = 1.0. Past about 3317 units it turns negative, which the floor below catches.
        baseScale *= 1.1f - (dx * dx + dy * dy + dz * dz) * 3.3333333e-7f * 0.3f;
    }
    baseScale = fmaxf(baseScale, 0.5f);
    flags |= kAtAboveBody;
    if (Place())
        AtLabelMoveFrame(this);
    // With two or more floats present, or one whose rect is non-empty, this label is stacked 10
    // apart. With one float whose rect is still all zero, this label is moved sideways by its
    // scaled width plus 10 instead.
    uint32_t others = AtFloatCount();
    if (others >= 2) {
        AtFloatStack(this, 10);
    } else if (others == 1) {
        const FrRect& r = AtFloatFirst()->rect;
        if (r.x0 != 0 || r.y0 != 0 || r.x1 != 0 || r.y1 != 0) {
            AtFloatStack(this, 10);
        } else {
            float step = width * baseScale + 10;
            offset.x += step, position.x += step, rect.x0 += step, rect.x1 += step;
        }
    }
    // Taken after placement and stacking, so Step's rise is added on top of the stacked position.
    startOffset = offset;
    AtLabelSetHidden(this, true);
    // From here on, each draw start reaches Step through AtModelFloatProc.
    FrRegisterBroadcast(frame, kFrEvtDrawStart);
    EnterFloatList();
    FrEnable(frame, 0);
}

// Advances time by dt. Within the set's duration it samples scale (times baseScale), opacity
// (clamped to 0..1) and rise (times baseScale, added to startOffset.y). Past the duration scaleNow
// stays 0, so the frame is destroyed; the frame is also destroyed once opacity or the sampled
// scale reaches 0. Nothing touches the frame after FrDestroy.
void CAtModelFloat::Step(float dt) {
    if (!model)
        return;
    const AtCurveSet* set = AtModelFloatCurveSet(curveSet);
    time += dt;
    float scaleNow = 0;
    if (time <= set->duration) {
        scaleNow = AtModelFloatCurve(set->scale, time) * baseScale;
        opacity = fminf(fmaxf(AtModelFloatCurve(set->opacity, time), 0), 1);
        offset.y = AtModelFloatCurve(set->rise, time) * baseScale + startOffset.y;
    }
    if (time > set->duration || opacity == 0 || scaleNow == 0) {
        FrDestroy(frame);
        return;
    }
    FrSetAlpha(frame, opacity);
    SetScaledTransform(model, scaleNow);
    if (Place())
        AtLabelMoveFrame(this);
}

// ---- Texts --------------------------------------------------------------------------

void CAtModelText::Setup(const void* data) {
    ASSERT(data);
    auto* r = static_cast<const AtModelRecord*>(data);
    time = 0;
    value = 0;
    // Text labels always use curve set 2. Show runs from OnText once the decoded text arrives, so
    // a record without text is never shown or stepped.
    curveSet = 2;
    agent = r->agent;
    kind = r->kind;
    other = r->other;
    textColour = r->colour;
    font = r->font;
    FrSetFont(frame, font);
    if (r->text)
        FrDecodeText(frame, r->text, 0);
}

void CAtModelText::OnText(const wchar_t* decoded) {
    text.Clear();
    text.AddRange(decoded, uint32_t(wcslen(decoded)) + 1);
    uint32_t length = uint32_t(wcslen(decoded));
    // Layout area of 32 units per character (at least one character wide) by 32 high.
    FrRect area = {0, 0, 32.0f * float(length ? length : 1), 32};
    Vec2 size{};
    FrMeasureText(&size, frame, decoded, -1, &area, 0, -1, 0, nullptr);
    width = size.x, height = size.y;
    Array<HHandle> models;
    FrLayoutText(frame, decoded, -1, &area, 0, -1, 0, textColour, nullptr, &models);
    // Only the first layout model is kept, and only if the label has none yet; every other handle
    // is closed. A repeated decode therefore keeps the first model but still calls Show again.
    for (uint32_t i = 0; i < models.Count(); ++i) {
        if (i == 0 && !model)
            model = models[i];
        else if (models[i])
            HandleClose(models[i]);
    }
    Show();
}

// ---- Numbers --------------------------------------------------------------------------

CAtModelNumber::~CAtModelNumber() {
    // Returns the icon slot to the shared list; iconSlot stays -1 when no slot was taken.
    if (iconSlot >= 0 && s_icons)
        FrImageListFreeSlot(s_icons, uint32_t(iconSlot));
}

void CAtModelNumber::Setup(const void* data) {
    ASSERT(data);
    auto* r = static_cast<const AtModelRecord*>(data);
    offset.y = -20;
    time = 0;
    agent = r->agent;
    kind = r->kind;
    icon = r->icon;
    iconMode = r->iconMode;
    other = r->other;
    number = r->number;
    // Positive numbers use curve set 0; zero and negative numbers use set 1.
    curveSet = number <= 0 ? 1 : 0;
    iconSlot = -1;

    uint32_t cells[6];
    glyphs = AtModelNumberGlyphs(number, cells);
    AtGlyphVertex vertices[24];
    uint16_t indices[36];
    AtModelNumberGeometry(cells, glyphs, vertices, indices);
    // Each glyph adds 16, matching the step between quads in AtModelNumberGeometry.
    width = 16.0f * float(glyphs);
    height = 52;

    // Kind 0 picks by sign and by the other agent: a positive number gives 0. Otherwise the value
    // is 4 when ViewAndNotCategory3(other) holds and 3 when it does not. Kind 2 gives 1, and every
    // other kind gives 2.
    if (kind == 0)
        material = number > 0 ? 0 : ViewAndNotCategory3(other) ? 4 : 3;
    else
        material = kind == 2 ? 1 : 2;

    const AtGlyphVertex* partVertices[2] = {vertices, nullptr};
    const uint16_t* partIndices[2] = {indices, nullptr};
    uint32_t vertexCounts[2] = {4 * glyphs, 4}, indexCounts[2] = {6 * glyphs, 6};
    uint32_t parts = 1;
    HGrMaterial iconMaterial = nullptr;
    AtGlyphVertex quad[4];
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
    // Icon mode 1 draws the icon as a second part of the same model. It uses a slot of the shared
    // image list and that slot's UV rectangle on its texture page.
    if (icon && iconMode == 1) {
        HHandle list = AtIconImageList();
        if (list) {
            iconSlot = int32_t(FrImageListAllocSlot(list));
            UiIconSetSkillCell(list, uint32_t(iconSlot), icon, 0);
            Vec2 uvSize{}, uvOrigin{};
            HGrTexture page = FrImageListGetImage(list, uint32_t(iconSlot), &uvSize, &uvOrigin);
            const uint32_t op = 7;
            if (page)
                iconMaterial = GrMaterialCreate(1, &page, &op, nullptr, nullptr, nullptr, 992, 0);
            // Starts at 8 per glyph plus 10; with three glyphs the icon spans x = 34 to 66.
            float x0 = 8.0f * float(glyphs) + 10, x1 = x0 + 32;
            float u0 = uvOrigin.x, u1 = u0 + uvSize.x, v0 = uvOrigin.y, v1 = v0 + uvSize.y;
            quad[0] = {x0, 0, 0, u0, v1}, quad[1] = {x1, 0, 0, u1, v1};
            quad[2] = {x0, 32, 0, u0, v0}, quad[3] = {x1, 32, 0, u1, v0};
            // Without an icon material the quad is left out and the model keeps one part.
            if (iconMaterial) {
                partVertices[1] = quad;
                partIndices[1] = kQuad;
                parts = 2;
            }
        }
        // Room for the 32-wide icon and a 10 gap, added even when no icon part was made.
        width += 42;
    }
    // With no digit material the label has no model, and Step returns at once.
    if (HGrMaterial m = AtDigitMaterial(material))
        model = BuildModel(parts, partVertices, vertexCounts, partIndices, indexCounts, m, iconMaterial);
    if (iconMaterial)
        HandleClose(iconMaterial);

    // Icon mode 2 adds a text child instead, centred over the digits at y = -20. The label becomes
    // as wide as the wider of the two.
    if (icon && iconMode == 2) {
        HFrame line = FrCreate(frame, 0x184200, 2, CtlTextProc, 0, nullptr);
        uint32_t colour = ViewAndNotCategory3(other) ? 0xFFFFFF00u : 0xFFFF8080u;
        FrSend(line, kCtlTextSetColour, &colour);
        if (r->text)
            CtlTextSetText(line, r->text);
        FrSend(line, kCtlTextSetEffects, 16);
        FrSetFont(line, r->font);
        Vec2 size{};
        FrMeasure(&size, line, {0, 0});
        float digits = width;
        // Example: a 100-wide line over 48 units of digits sits at x = -26.
        FrSetRect(line, {-(size.x - digits) / 2, -20}, size);
        width = fmaxf(size.x, digits);
    }
    Show();
}

// ---- Procedures ---------------------------------------------------------------------

uintptr_t AtModelFloatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    CAtModelFloat* label = frame ? FloatOf(frame) : nullptr;
    // Shared by text and number labels. Paint adds the model, measure goes to Measure, and each
    // draw start steps the animation by the smoothed frame time. All other messages go to
    // AtFloatProc.
    switch (message->code) {
    case kFrCodePaint.code:
        if (label && label->model)
            FrAddModels(frame, 1, &label->model, 8);
        return 0;
    case kFrCodeMeasure.code:
        if (label) {
            auto* measure = FrWParam(kFrCodeMeasure, wparam);
            label->Measure(measure->size, {measure->availableWidth, measure->availableHeight});
        }
        return 0;
    case kFrEvtDrawStart.code:
        if (label)
            label->Step(FrWParam(kFrEvtDrawStart, wparam)->smoothed);
        return 0;
    default:
        return AtFloatProc(message, wparam, lparam);
    }
}

// Creates and attaches the text label on create and hands decoded text to OnText. Other messages
// follow the shared float handling.
uintptr_t AtModelTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    switch (message->code) {
    case kFrCodeCreate.code: {
        auto* label = new CAtModelText;
        AtAttach(frame, label);
        label->Setup(FrCreateData<const void*>(wparam));
        return 0;
    }
    case kFrCodeTextDecoded.code:
        if (auto* label = static_cast<CAtModelText*>(AtGetLabel(frame)))
            label->OnText(FrWParam(kFrCodeTextDecoded, wparam)->text);
        return 0;
    default:
        return AtModelFloatProc(message, wparam, lparam);
    }
}

uintptr_t AtModelNumberProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kFrCodeCreate.code) {
        auto* label = new CAtModelNumber;
        AtAttach(message->frame, label);
        label->Setup(FrCreateData<const void*>(wparam));
        return 0;
    }
    return AtModelFloatProc(message, wparam, lparam);
}
