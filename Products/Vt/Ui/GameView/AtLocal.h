#pragma once
#include "At.h"
#include "Array.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// The label objects behind the label frames. The frame's own user word
// holds the object, so that the procedures and tests find it.

using HGrModel = HHandle;
using HGrMaterial = HHandle;
using HGrTexture = HHandle;

class CAtLabel {
public:
    CAtLabel() = default;
    CAtLabel(const CAtLabel&) = delete;
    CAtLabel& operator=(const CAtLabel&) = delete;

    // Projects the anchor and fits the rectangle: true when on screen.
    virtual bool Place();
    virtual ~CAtLabel() = default;
    virtual void Step(float) {}
    virtual void Setup(const void*) {}
    virtual void Measure(Vec2* size, Vec2 available);

    AtAgentId agent = 0;
    Vec2 position{};
    FrRect rect{};  // x0 left, y0 bottom, x1 right, y1 top
    Vec2 anchor{};
    uint32_t flags = 0;
    HFrame frame = 0;
    Vec2 offset{};
    float scale = 1.0f;
    uint32_t kind = 2;
    uint32_t value = 0;
};

// Name plates, bubbles and party markers: kept apart by the avoidance.
class CAtAvoidLabel : public CAtLabel {
public:
    explicit CAtAvoidLabel(HFrame frame);
    ~CAtAvoidLabel() override;

    uint32_t keyHash = 0;
    CAtAvoidLabel* registryPrev = nullptr;
    CAtAvoidLabel* registryNext = nullptr;
    CAtAvoidLabel* bucketNext = nullptr;
    CAtAvoidLabel* sortedPrev = nullptr;
    CAtAvoidLabel* sortedNext = nullptr;
    uint32_t sortedList = 0;  // 0 none, 1 or 2
};

// Floating labels share one list for the sideways stacking.
class CAtFloatBase : public CAtLabel {
public:
    ~CAtFloatBase() override;
    void EnterFloatList();
    void LeaveFloatList();

    CAtFloatBase* floatPrev = nullptr;
    CAtFloatBase* floatNext = nullptr;
    bool inFloatList = false;
};

class CAtFloat : public CAtFloatBase {
public:
    void Step(float dt) override;
    void Setup(const void* record) override;
    void Measure(Vec2* size, Vec2 available) override;

    uint32_t colour = 0;  // 0xAARRGGBB; the fade changes the alpha
    uint32_t speedRow = 1;
};

class CAtName : public CAtAvoidLabel {
public:
    using CAtAvoidLabel::CAtAvoidLabel;
    void Measure(Vec2* size, Vec2 available) override;
    bool destroying = false;
};

class CAtMonolog : public CAtAvoidLabel {
public:
    using CAtAvoidLabel::CAtAvoidLabel;
    // Hidden until its text has arrived.
    bool Place() override { return textArrived && CAtAvoidLabel::Place(); }
    void Measure(Vec2* size, Vec2 available) override;
    Array<wchar_t> shown{128};
    Array<wchar_t> raw{128};
    uint32_t textArrived = 0;
};

class CAtParty : public CAtAvoidLabel {
public:
    using CAtAvoidLabel::CAtAvoidLabel;
    void Measure(Vec2* size, Vec2 available) override;
    uint32_t colour = 0;
};

// Floating 3-D labels.
class CAtModelFloat : public CAtFloatBase {
public:
    ~CAtModelFloat() override;
    bool Place() override;
    void Step(float dt) override;
    void Measure(Vec2* size, Vec2 available) override;
    // Base scale, stacking and start offsets; the label then hides until
    // its first step.
    void Show();

    uint32_t colour = 0;
    uint32_t word2 = 0;
    Vec2 startOffset{};
    HGrModel model = nullptr;
    float width = 0;
    float height = 0;
    float opacity = 0;
    AtAgentId other = 0;
    uint32_t curveSet = 0;
    float time = 0;
    float baseScale = 1.0f;
};

class CAtModelText : public CAtModelFloat {
public:
    void Setup(const void* record) override;
    // The decoded text arrived: keep it and build the text model.
    void OnText(const wchar_t* text);
    uint32_t textColour = 0;
    Array<wchar_t> text{128};
    uint32_t font = 0;
};

class CAtModelNumber : public CAtModelFloat {
public:
    ~CAtModelNumber() override;
    void Setup(const void* record) override;
    uint32_t icon = 0;
    int32_t iconSlot = -1;
    uint32_t iconMode = 0;
    int32_t number = 0;
    uint32_t glyphs = 0;
    uint32_t material = 0;  // 0-4: A to E
};

// ---- Shared module state and helpers ---------------------------------------

// The label object of a label frame, null for any other frame.
CAtLabel* AtGetLabel(HFrame frame);
void AtAttach(HFrame frame, CAtLabel* label);

// Projection of the agent into the game view's frame coordinates; hides or
// shows the label as it leaves or enters the screen.
bool AtLabelProject(CAtLabel* label);
// Fits a width x height rectangle about the anchor, inside the view's width.
void AtLabelFitRect(CAtLabel* label, float width, float height);
// The text labels' place operation.
bool AtLabelPlace(CAtLabel* label);
// Hides the label frame (flag 0x04) or shows it.
void AtLabelSetHidden(CAtLabel* label, bool hidden);
// Moves the frame to the label's position with the rectangle's size.
void AtLabelMoveFrame(CAtLabel* label);

void AtAvoidRegister(CAtAvoidLabel* label);
void AtAvoidUnregister(CAtAvoidLabel* label);
uint32_t AtAvoidCount();

// Sideways stacking of a floating label against the others (margin m).
void AtFloatStack(CAtLabel* label, float margin);
CAtFloatBase* AtFloatFirst();
// The side the next stacked label goes to starts as it did at start-up.
void AtFloatResetSide();
uint32_t AtFloatCount();

HGrMaterial AtBoxMaterial(bool dark);
// The party image list (over the 16 x 16 party icon).
HHandle AtPartyImageList();

// Digits and curves of the floating 3-D labels.
struct AtCurveKey {
    float time;
    float value;
};
struct AtCurve {
    const AtCurveKey* keys;
    uint32_t count;
    bool smooth;
};
struct AtCurveSet {
    AtCurve scale;
    AtCurve opacity;
    AtCurve rise;
    float duration;
};
float AtModelFloatCurve(const AtCurve& curve, float t);
const AtCurveSet* AtModelFloatCurveSet(uint32_t set);  // asserts set <= 2
void AtModelFloatInit();

// One glyph quad of a number: position and one texture-coordinate pair.
struct AtGlyphVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(AtGlyphVertex) == 20);
// The glyph cells of a number, left to right (10 minus, 11 plus); the count
// is returned, at most 6.
uint32_t AtModelNumberGlyphs(int32_t number, uint32_t cells[6]);
// Four vertices and six indices per glyph.
void AtModelNumberGeometry(const uint32_t* cells, uint32_t count, AtGlyphVertex* vertices, uint16_t* indices);
void AtModelNumberInit();
// Bubbles: the tail's offset from the left edge of the rectangle, the
// bubble mesh (24 vertices, 90 indices), and the shared bubble material.
float AtMonologTail(const CAtLabel* bubble, const FrRect& rect);
void AtMonologMesh(const FrRect& rect, float tail, AtGlyphVertex* vertices, uint16_t* indices);
void AtMonologShutdown();
void AtModelNumberShutdown();
HGrMaterial AtDigitMaterial(uint32_t index);  // 0-4
HHandle AtIconImageList();
