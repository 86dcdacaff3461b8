#include "CrCodes.h"
#include "UiCardSelect.h"
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "File.h"
#include "FrCache.h"
#include "FrContent.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "UiApi.h"
#include "UiCardFrame.h"
#include "UiCtlInstance.h"
#include "UiLanguage.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "UiCardSelect";

constexpr float kScaleSmooth = 0.1f;
constexpr float kFlipSmooth = 0.2f;
constexpr float kScrollSmooth = 0.5f;
constexpr float kEyeDistance = 1.3032253f;
constexpr float kHalfPi = 1.57079633f;
constexpr uint32_t kWarmUpFrames = 2;  // the appearance clock waits these out
constexpr uint32_t kTextCapacity = 64;
constexpr uint32_t kEncodedCapacity = 32;  // words of a card's encoded text kept for decoding again
constexpr float kFarDistance = 100.0f;
// The text's top under the card's centre, in card heights.
constexpr float kTextDrop = 0.46875f;
constexpr uint32_t kTextEffects = 64;  // a soft shadow
constexpr uint32_t kTextEnabled = 0xFFFFFFFFu, kTextDisabled = 0xFFA0A0A0u;
// The language whose card texts may stand one character to a line.
constexpr uint32_t kVerticalLanguage = 7;

// The selected card's glow: a strip round its edge, just in front of it,
// whose texture runs along it at half a cycle a second. The texture's upper
// half is blended over the scene, its lower half added to it.
constexpr uint32_t kGlowTexture = 164397;
constexpr uint32_t kGlowTextureFlags = 32;
constexpr float kGlowWidth = 0.0234375f;
constexpr float kGlowDepth = -0.015f;
constexpr float kGlowSpeed = 0.5f;
constexpr uint32_t kGlowOps[2] = {7, 4};
constexpr uint32_t kGlowStageFlags = 794;
constexpr uint32_t kGlowMaterialFlags = 480;
constexpr GrFvf kGlowFvf = 257;  // {x, y, z, u, v}

struct GlowVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(GlowVertex) == 20);

// Five corner pairs round the card (the first again at the end, where u
// reaches 1): the card's corner, then the strip's outer corner.
HHandle GlowGeoset(float w, float h, float vInner, float vOuter) {
    static const float kCorners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    GlowVertex v[10];
    for (uint32_t k = 0; k < 5; ++k) {
        const float sx = kCorners[k][0], sy = kCorners[k][1], u = 0.25f * float(k);
        v[2 * k] = {sx * w, sy * h, kGlowDepth, u, vInner};
        v[2 * k + 1] = {sx * (w + kGlowWidth), sy * (h + kGlowWidth), kGlowDepth, u, vOuter};
    }
    uint16_t indices[24];
    for (uint16_t side = 0; side < 4; ++side) {
        const uint16_t a = uint16_t(2 * side);
        const uint16_t quad[6] = {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * side + i] = quad[i];
    }
    return GrGeosetCreate(10, kGlowFvf, v, 24, indices, 0);
}

HHandle BuildGlow(float w, float h) {
    wchar_t name[3];
    FileIdToName(kGlowTexture, name);
    HGrTexture texture = GrTextureLoad(name, kGlowTextureFlags);
    if (!texture)
        return nullptr;
    const int32_t transform = 0;
    const uint32_t flags = kGlowStageFlags;
    HHandle geosets[2] = {GlowGeoset(w, h, 0.5f, 1.0f), GlowGeoset(w, h, 0.0f, 0.5f)};
    HHandle materials[2] = {};
    for (uint32_t part = 0; part < 2; ++part)
        materials[part] =
            GrMaterialCreate(1, &texture, &kGlowOps[part], &flags, nullptr, &transform, kGlowMaterialFlags, 0);
    HHandle glow = nullptr;
    if (geosets[0] && geosets[1] && materials[0] && materials[1])
        glow = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    for (uint32_t part = 0; part < 2; ++part) {
        HandleCloseIfSet(geosets[part]);
        HandleCloseIfSet(materials[part]);
    }
    HandleClose(texture);
    return glow;
}

// Sounds (content files).
enum : uint32_t {
    kSoundFlip = 175326,
    kSoundHighlight = 175324,
    kSoundSelect = 175330,
};

void Play(uint32_t fileId) {
    wchar_t name[3];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

// Key actions: previous card (28, 29) and next card (30, 31).
enum : uint32_t {
    kActionFirst = 28,
    kActionLast = 31,
    kKeyFlags = 4,
};

struct Card {
    uint32_t flags;
    UiCardSpring scale;
    UiCardSpring flip;
    HHandle material;
    HHandle model;        // the face: a quad of the card's size over the material, or null
    HHandle frameModel;   // the card's own model of the shared frame, or null
    Array<HHandle>* textModels;  // the text's lines in layout units, laid out when it arrives
    uint16_t encoded[kEncodedCapacity];  // the text as given, 0-ended; empty when too long to keep
    float position;       // on the path, at the last update
    Vec3 axes[3];         // the face's x, y and z in the world, scaled; valid while shown
    Vec3 centre;
    Vec2 corners[4];      // projected, -1..1 across the frame; valid while on screen and shown
    wchar_t text[kTextCapacity];
};

class CSelector : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnDestroy() override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnBeforeRender(const float* seconds) override;
    void OnKeyAction(const FrKeyMsg* key) override;
    void OnMouseDown(const FrMouseMsg* mouse) override;
    void OnMouseMove(const FrMouseMsg* mouse) override;
    void OnMouseEnterLeave(uint32_t entered) override { mouseOver = entered != 0; }
    void OnTextDecoded(const FrDecodedText* decoded) override;
    void OnRenderContent(const FrRenderInfo* render) override;
    void OnUiScaleChanged(uintptr_t) override;

    void Add(const UiCardAddRecord* record);
    void Clear();
    void Disable(uint32_t index);
    void Enable(uint32_t index);
    void Restart();
    void Preselect(uint32_t index);
    void SetMaterial(const UiCardMaterialRecord* record);
    void SetText(const UiCardTextRecord* record);
    bool OnScreen(uint32_t index) const;
    void Select(uint32_t index, uint32_t value);

    Card& At(uint32_t index) {
        ASSERT_AS(index < cards.Count(), kSource);
        return cards[index];
    }
    float Position(uint32_t index) const {
        return UiCardPathPosition(index, cards.Count(), create.slots, scroll.current);
    }
    float ScrollNow() const { return scroll.current; }
    int32_t Selected() const { return selected; }

private:
    int32_t Step(int32_t from, int32_t direction) const;
    int32_t Pick(Vec2 point) const;
    void BuildFace(Card& card);
    void LayOutText(uint32_t index);
    void DropText(Card& card);
    void Place(uint32_t index);
    void ScrollIntoView();

    UiCardSelectorCreate create = {};
    UiCardPath path = {};
    float aspect = 1.0f;
    Array<Card> cards{4};
    int32_t selected = -1;
    UiCardSpring scroll = {kScrollSmooth, 0, 0, 0};
    uint32_t frames = 0;
    float clock = 0;
    bool mouseOver = false;
    Vec2 mouse = {0, 0};
    float frameWidth = 1.0f;
    HHandle glow = nullptr;
    float glowOffset = 0;
};

void CSelector::OnCreate(const uintptr_t* record) {
    ASSERT_AS(record[0], kSource);
    create = *reinterpret_cast<const UiCardSelectorCreate*>(record[0]);
    if (create.slots < 2)
        AssertFail("", kSource, 1176);
    ASSERT_AS(create.slots - 1 <= kUiCardMaxPathPoints, kSource);
    UiCardPathBuild(&path, create, 1, 1);
    glow = BuildGlow(create.cardWidth * 0.5f, create.cardHeight * 0.5f);
    for (uint32_t action = kActionFirst; action <= kActionLast; ++action)
        FrKeyRegister(frame, action, kKeyFlags);
    FrRegisterBroadcast(frame, kFrCodeDrawUpdate);
}

void CSelector::OnDestroy() {
    Clear();
    cards.Free();
    HandleCloseIfSet(glow);
    glow = nullptr;
}

void CSelector::OnSizeChanged(const FrLaidOutRecord* laidOut) {
    aspect = laidOut->clientHeight > 0 ? laidOut->clientWidth / laidOut->clientHeight : 1.0f;
    frameWidth = laidOut->clientWidth > 0 ? laidOut->clientWidth : 1.0f;
    UiCardPathBuild(&path, create, laidOut->clientWidth, laidOut->clientHeight);
}

void CSelector::Add(const UiCardAddRecord* record) {
    ASSERT_AS(record, kSource);
    Card card = {};
    card.flags = record->enabled ? uint32_t(kUiCardEnabled) : 0u;
    card.scale = {kScaleSmooth, create.cardScale, create.cardScale, 0};
    card.flip = {kFlipSmooth, 0, 1.0f, 0};
    card.material = record->material ? HandleDuplicate(record->material) : nullptr;
    card.frameModel = UiCardFrameAcquire();
    cards.Add(card);
}

// The face stands in the card's own plane, centred, the texture upright.
// Made when the card is first drawn with its material: a new material
// drops it.
void CSelector::BuildFace(Card& card) {
    if (card.model || !card.material)
        return;
    const float w = create.cardWidth * 0.5f, h = create.cardHeight * 0.5f;
    card.model = GrBuildQuadModel(-w, -h, w, h, 1, 0, card.material);
}

void CSelector::DropText(Card& card) {
    if (!card.textModels)
        return;
    for (HHandle model : *card.textModels)
        HandleCloseIfSet(model);
    delete card.textModels;
    card.textModels = nullptr;
}

void CSelector::Clear() {
    for (Card& card : cards) {
        HandleCloseIfSet(card.material);
        HandleCloseIfSet(card.model);
        UiCardFrameRelease(card.frameModel);
        DropText(card);
    }
    cards.Clear();
    selected = -1;
}

void CSelector::Disable(uint32_t index) {
    At(index).flags &= ~kUiCardEnabled;
    LayOutText(index);
    if (selected == int32_t(index)) {
        const int32_t next = Step(int32_t(index), 1);
        if (next >= 0 && next != int32_t(index))
            Select(uint32_t(next), 0);
    }
}

void CSelector::Enable(uint32_t index) {
    At(index).flags |= kUiCardEnabled;
    LayOutText(index);
}

void CSelector::Restart() {
    for (Card& card : cards) {
        card.flip.current = 0;
        card.flip.target = 1.0f;
        card.flip.velocity = 0;
        card.flags &= ~(kUiCardAppeared | kUiCardShown);
    }
    frames = 0;
    clock = 0;
}

void CSelector::Preselect(uint32_t index) {
    if (index == uint32_t(-1)) {  // none
        selected = -1;
        return;
    }
    At(index);
    selected = int32_t(index);
    ScrollIntoView();
}

void CSelector::SetMaterial(const UiCardMaterialRecord* record) {
    ASSERT_AS(record, kSource);
    Card& card = At(record->index);
    HHandle material = record->material ? HandleDuplicate(record->material) : nullptr;
    HandleCloseIfSet(card.material);
    card.material = material;
    HandleCloseIfSet(card.model);
    card.model = nullptr;
}

void CSelector::SetText(const UiCardTextRecord* record) {
    ASSERT_AS(record && record->text, kSource);
    Card& card = At(record->index);
    card.flags = (record->flags & 1) ? card.flags | kUiCardVerticalText : card.flags & ~kUiCardVerticalText;
    card.text[0] = 0;
    // A copy for decoding again when the language or the scale changes;
    // the caller's buffer may not outlive the call.
    uint32_t n = 0;
    while (n < kEncodedCapacity && record->text[n])
        ++n;
    if (n < kEncodedCapacity) {
        for (uint32_t i = 0; i <= n; ++i)
            card.encoded[i] = record->text[i];
    } else {
        card.encoded[0] = 0;
    }
    FrDecodeText(frame, record->text, record->index);
}

void CSelector::OnTextDecoded(const FrDecodedText* decoded) {
    if (decoded->slot >= cards.Count())
        return;  // the cards were cleared meanwhile
    wchar_t* out = cards[decoded->slot].text;
    uint32_t n = 0;
    for (const wchar_t* s = decoded->text; s && *s && n + 1 < kTextCapacity; ++s)
        out[n++] = *s;
    out[n] = 0;
    LayOutText(decoded->slot);
}

// The text's lines as models in layout units, white on an enabled card and
// grey on another; in the language that writes so, a vertical card's
// characters each take a line of their own.
void CSelector::LayOutText(uint32_t index) {
    Card& card = cards[index];
    DropText(card);
    if (!card.text[0])
        return;
    wchar_t lines[2 * kTextCapacity];
    const wchar_t* text = card.text;
    uint32_t align = kFrAlignCentre | kFrAlignOneLine;
    if ((card.flags & kUiCardVerticalText) && UiLanguageGetEffective(0) == kVerticalLanguage) {
        uint32_t n = 0;
        for (const wchar_t* c = card.text; *c; ++c) {
            if (n)
                lines[n++] = L'\n';
            lines[n++] = *c;
        }
        lines[n] = 0;
        text = lines;
        align = kFrAlignCentre;
    }
    card.textModels = new Array<HHandle>(4);
    // A wide area, centred on x = 0, hanging down from y = 0.
    const FrRect area = {-512, -512, 512, 0};
    FrLayoutText(frame, text, -1, &area, align, -1, kTextEffects,
                 (card.flags & kUiCardEnabled) ? kTextEnabled : kTextDisabled, nullptr, card.textModels);
}

// A new scale or language: every card's text is decoded and laid out again.
void CSelector::OnUiScaleChanged(uintptr_t) {
    for (uint32_t i = 0; i < cards.Count(); ++i)
        if (cards[i].encoded[0])
            FrDecodeText(frame, cards[i].encoded, i);
}

bool CSelector::OnScreen(uint32_t index) const {
    const float p = UiCardPathPosition(index, cards.Count(), create.slots, scroll.current);
    return p >= 0.0f && p <= 1.0f;
}

// The next enabled card from `from` in the direction, wrapping, after at
// most n looks; -1 when there is none. From -1 the search starts at the
// first card going forward and at the last going back.
int32_t CSelector::Step(int32_t from, int32_t direction) const {
    const int32_t n = int32_t(cards.Count());
    if (!n)
        return -1;
    int32_t at = from;
    if (at < 0)
        at = direction > 0 ? -1 : n;
    for (int32_t look = 0; look < n; ++look) {
        at = ((at + direction) % n + n) % n;
        if (cards[uint32_t(at)].flags & kUiCardEnabled)
            return at;
    }
    return -1;
}

void CSelector::OnKeyAction(const FrKeyMsg* key) {
    if (key->code < kActionFirst || key->code > kActionLast)
        return;
    const int32_t direction = key->code >= 30 ? 1 : -1;
    const int32_t next = Step(selected, direction);
    if (next >= 0)
        Select(uint32_t(next), 0);
}

void CSelector::Select(uint32_t index, uint32_t value) {
    At(index);
    Play(kSoundSelect);
    selected = int32_t(index);
    FrNotify(frame, kUiCardNotifySelected, value, index);
    if (!FrIsValid(frame) || value)
        return;
    for (uint32_t i = 0; i < cards.Count(); ++i)
        cards[i].flags = i == index ? cards[i].flags | kUiCardSelected : cards[i].flags & ~kUiCardSelected;
    ScrollIntoView();
}

void CSelector::ScrollIntoView() {
    if (selected < 0)
        return;
    const uint32_t n = cards.Count(), v = create.slots;
    int32_t first = -1;
    for (uint32_t i = 0; i < n && first < 0; ++i)
        if (OnScreen(i))
            first = int32_t(i);
    if (first < 0)
        return;
    const float p = UiCardPathPosition(uint32_t(selected), n, v, scroll.current);
    auto at = [&](int32_t i) { return UiCardPathPosition(0, n, v, scroll.current) + float(i) / float(v - 1); };
    if (p > 0.9f)
        scroll.target = scroll.current - (p - at(first + int32_t(v) - 3));
    else if (p < 0.1f)
        scroll.target = scroll.current - (p - at(first + 1));
}

// Where card i shows: its face's corners seen through the camera, in the
// frame's -1..1 coordinates.
void CSelector::Place(uint32_t index) {
    Card& card = cards[index];
    Vec3 position, tangent;
    UiCardPathPlace(path, card.position, &position, &tangent);
    // The face flips up from edge-on about its own x axis, which runs along
    // the path's tangent.
    const float angle = card.flip.current * kHalfPi - kHalfPi;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vec3 up = {0, 1, 0};
    const Vec3 depth = Vec3Cross(tangent, up);
    const float w = create.cardWidth * 0.5f * card.scale.current, h = create.cardHeight * 0.5f * card.scale.current;
    const float tanHalf = std::tan(path.fov * 0.5f);
    card.centre = position;
    card.axes[0] = Vec3Scale(tangent, card.scale.current);
    card.axes[1] = Vec3Scale(Vec3Add(Vec3Scale(up, c), Vec3Scale(depth, s)), card.scale.current);
    card.axes[2] = Vec3Scale(Vec3Add(Vec3Scale(depth, c), Vec3Scale(up, -s)), card.scale.current);
    static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        const float x = kSigns[k][0] * w, y = kSigns[k][1] * h;
        // Rotated about x: y goes partly into depth.
        const float yr = y * c, zr = y * s;
        const Vec3 world = Vec3Add(position, Vec3Add(Vec3Scale(tangent, x), Vec3Add(Vec3Scale(up, yr), Vec3Scale(depth, zr))));
        const float dz = std::max(1e-4f, world.z + kEyeDistance);
        card.corners[k] = {world.x / (dz * tanHalf), world.y * aspect / (dz * tanHalf)};
    }
}

// The first shown card on screen whose face holds the point, or -1.
int32_t CSelector::Pick(Vec2 point) const {
    for (uint32_t i = 0; i < cards.Count(); ++i) {
        const Card& card = cards[i];
        if (!(card.flags & kUiCardShown) || !OnScreen(i))
            continue;
        bool inside = true;
        float sign = 0;
        for (int k = 0; k < 4 && inside; ++k) {
            const Vec2 a = card.corners[k], b = card.corners[(k + 1) % 4];
            const float cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
            if (cross != 0) {
                if (sign == 0)
                    sign = cross;
                else if ((cross > 0) != (sign > 0))
                    inside = false;
            }
        }
        if (inside)
            return int32_t(i);
    }
    return -1;
}

void CSelector::OnBeforeRender(const float* seconds) {
    const float dt = *seconds;
    const uint32_t n = cards.Count(), v = create.slots;
    if (frames < kWarmUpFrames)
        ++frames;
    else
        clock += dt;
    glowOffset += dt * kGlowSpeed;
    glowOffset -= std::floor(glowOffset);
    if (glow) {
        GrTransformPush(kGrTransformTexture);
        GrTransformIdentity(kGrTransformTexture);
        GrTransformTranslate(kGrTransformTexture, {-glowOffset, 0, 0});
        GrModelSetTextureTransform(glow, 0);
        GrTransformPop(kGrTransformTexture, 1);
    }
    for (uint32_t i = 0; i < n; ++i) {
        Card& card = cards[i];
        if (!(card.flags & kUiCardAppeared) && frames >= kWarmUpFrames && clock - UiCardFlipStart(i, n) > 0) {
            card.flags |= kUiCardAppeared;
            Play(kSoundFlip);
        }
    }
    if (mouseOver && std::fabs(scroll.current - scroll.target) < 0.001f) {
        float s = scroll.current;
        if (mouse.x < -0.75f)
            s += ((-mouse.x - 0.75f) * 4) * ((-mouse.x - 0.75f) * 4) * 8.0f / float(v) * dt;
        else if (mouse.x > 0.75f)
            s -= ((mouse.x - 0.75f) * 4) * ((mouse.x - 0.75f) * 4) * 8.0f / float(v) * dt;
        scroll.current = scroll.target = s;
    }
    scroll.target = UiCardScrollClamp(scroll.target, n, v);
    UiCardSpringStep(&scroll, dt);
    scroll.current = UiCardScrollClamp(scroll.current, n, v);
    for (uint32_t i = 0; i < n; ++i) {
        Card& card = cards[i];
        if (card.flags & kUiCardAppeared)
            UiCardSpringStep(&card.flip, dt);
        card.scale.target = create.cardScale * UiCardScaleTarget(card.flags);
        UiCardSpringStep(&card.scale, dt);
        card.position = Position(i);
        const bool shown = OnScreen(i) && card.flip.current > 0;
        card.flags = shown ? card.flags | kUiCardShown : card.flags & ~kUiCardShown;
        if (shown)
            Place(i);
    }
    const int32_t picked = mouseOver ? Pick(mouse) : -1;
    // While the cards flip in, highlights come and go silently.
    bool flipping = false;
    for (const Card& card : cards)
        flipping = flipping || !(card.flags & kUiCardAppeared) || card.flip.current < 0.99f;
    for (uint32_t i = 0; i < n && FrIsValid(frame); ++i) {
        Card& card = cards[i];
        const bool lit = (card.flags & kUiCardShown) && (int32_t(i) == picked || int32_t(i) == selected);
        if (lit == ((card.flags & kUiCardHighlighted) != 0))
            continue;
        card.flags ^= kUiCardHighlighted;
        if (!flipping)
            Play(kSoundHighlight);
        FrNotify(frame, kUiCardNotifyHighlight, lit ? 1 : 0, i);
    }
}

// The shown cards through the selector's own camera, over whatever the
// scene drew, so the depth is cleared first.
void CSelector::OnRenderContent(const FrRenderInfo*) {
    Array<HHandle> models(8);
    // The captions go after every card's face, frame and glow: a caption's
    // top lies over its frame's lower rail and the selected card's glow,
    // which the device would otherwise draw over it.
    Array<HHandle> captions(8);
    const float tanHalf = std::tan(path.fov * 0.5f);
    // Layout units to world units where the cards stand: text keeps its size
    // on screen at the path's middle.
    const float unit = 2.0f * kEyeDistance * tanHalf / frameWidth;
    GrTransformPush(kGrTransformWorld);
    for (uint32_t i = 0; i < cards.Count(); ++i) {
        Card& card = cards[i];
        if (!(card.flags & kUiCardShown))
            continue;
        const Vec3* a = card.axes;
        const Vec3 t = card.centre;
        GrTransformIdentity(kGrTransformWorld);
        const float r0[4] = {a[0].x, a[1].x, a[2].x, t.x}, r1[4] = {a[0].y, a[1].y, a[2].y, t.y},
                    r2[4] = {a[0].z, a[1].z, a[2].z, t.z};
        GrTransformMultiply(kGrTransformWorld, r0, r1, r2);
        BuildFace(card);
        if (card.model) {
            GrModelSetTransform(card.model, 0);
            models.Add(card.model);
        }
        if (card.frameModel) {
            UiCardFramePlace(card.frameModel, create.cardWidth, create.cardHeight);
            models.Add(card.frameModel);
        }
        if (glow && int32_t(i) == selected) {
            GrModelSetTransform(glow, 0);
            models.Add(glow);
        }
        if (card.textModels && card.textModels->Count()) {
            // Centred under the face, the first line's top at the drop.
            GrTransformTranslate(kGrTransformWorld, {0, -kTextDrop * create.cardHeight, 0});
            GrTransformScale(kGrTransformWorld, unit / std::max(card.scale.current, 0.01f));
            for (HHandle line : *card.textModels) {
                if (!line)
                    continue;
                GrModelSetTransform(line, 0);
                captions.Add(line);
            }
        }
    }
    GrTransformPop(kGrTransformWorld, 1);
    if (models.Empty() && captions.Empty())
        return;
    GrTransformPush(kGrTransformProjection);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformProjection);
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, path.fov, kFarDistance, aspect);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {0, 0, -kEyeDistance}, {0, 0, 0}, {0, 1, 0});
    const uint32_t black = 0xFF000000u;
    GrDeviceClear(nullptr, 2, &black);
    for (HHandle model : models)
        GrModelAttachCurrentView(model);
    GrDeviceRender(nullptr, models.Count(), models.Data(), 0);
    if (!captions.Empty()) {
        GrDeviceClear(nullptr, 2, &black);
        for (HHandle caption : captions)
            GrModelAttachCurrentView(caption);
        GrDeviceRender(nullptr, captions.Count(), captions.Data(), 0);
    }
    GrTransformPop(kGrTransformProjection, 1);
    GrTransformPop(kGrTransformView, 1);
}

void CSelector::OnMouseMove(const FrMouseMsg* m) { mouse = {m->x, m->y}; }

void CSelector::OnMouseDown(const FrMouseMsg* m) {
    mouse = {m->x, m->y};
    const int32_t hit = Pick(mouse);
    if (hit < 0)
        return;
    if (cards[uint32_t(hit)].flags & kUiCardEnabled)
        Select(uint32_t(hit), m->doubleClick & 1);
    else
        FrNotify(frame, kUiCardNotifyDisabledClick, uint32_t(hit));
}

}  // namespace

uintptr_t UiCardSelectorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        // Mouse positions arrive as -1..1 across the frame.
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleViewport;
        return 0;
    case kUiCardAdd.code:
        UiCtlInstanceGetObject<CSelector>(m)->Add(FrWParam(kUiCardAdd, w));
        return 0;
    case kUiCardClear.code:
        UiCtlInstanceGetObject<CSelector>(m)->Clear();
        return 0;
    case kUiCardDisable.code:
        UiCtlInstanceGetObject<CSelector>(m)->Disable(FrWParam(kUiCardDisable, w));
        return 0;
    case kUiCardEnable.code:
        UiCtlInstanceGetObject<CSelector>(m)->Enable(FrWParam(kUiCardEnable, w));
        return 0;
    case kUiCardGetSelected.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kUiCardGetSelected, l) = UiCtlInstanceGetObject<CSelector>(m)->Selected();
        return 0;
    case kUiCardIsOnScreen.code: {
        ASSERT_AS(l, kSource);
        CSelector* s = UiCtlInstanceGetObject<CSelector>(m);
        s->At(FrWParam(kUiCardIsOnScreen, w));
        *FrLParam(kUiCardIsOnScreen, l) = s->OnScreen(FrWParam(kUiCardIsOnScreen, w)) ? 1 : 0;
        return 0;
    }
    case kUiCardRestart.code:
        UiCtlInstanceGetObject<CSelector>(m)->Restart();
        return 0;
    case kUiCardPreselect.code:
        UiCtlInstanceGetObject<CSelector>(m)->Preselect(FrWParam(kUiCardPreselect, w));
        return 0;
    case kUiCardSetMaterial.code:
        UiCtlInstanceGetObject<CSelector>(m)->SetMaterial(FrWParam(kUiCardSetMaterial, w));
        return 0;
    case kUiCardSetText.code:
        UiCtlInstanceGetObject<CSelector>(m)->SetText(FrWParam(kUiCardSetText, w));
        return 0;
    case kUiCardGetState.code: {
        CSelector* s = UiCtlInstanceGetObject<CSelector>(m);
        const uint32_t index = FrWParam(kUiCardGetState, w);
        const Card& card = s->At(index);
        *FrLParam(kUiCardGetState, l) = {card.flags, card.scale.current, card.flip.current,
                                         s->Position(index), card.text, card.frameModel};
        return 1;
    }
    case kUiCardGetScroll.code:
        *FrLParam(kUiCardGetScroll, l) = UiCtlInstanceGetObject<CSelector>(m)->ScrollNow();
        return 0;
    default:
        return UiCtlInstance<CSelector>(m, w, l);
    }
}

bool UiCardGetState(HFrame selector, uint32_t index, UiCardState* state) {
    ASSERT_AS(state, kSource);
    return FrSend(selector, kUiCardGetState, index, state) != 0;
}

float UiCardGetScroll(HFrame selector) {
    return FrAsk(selector, kUiCardGetScroll);
}
