/*
 * Keeps the state that every label kind shares, and the steps that all labels use. A services
 * table sends reads of agents, the camera and preferences through function pointers that tests can
 * swap. AtInit builds the box materials, the registry buckets and the party image list. AtShutdown
 * deletes any avoidance labels still registered before it releases those resources. Avoidance
 * labels register from their constructor into a list kept in registration order plus a hash by
 * frame; each frame, AtAvoidUpdate places them, sorts the visible ones by height and lifts the
 * ones that overlap. AtBaseProc paints the box and turns clicks and hovers into select and hover
 * broadcasts.
 */
#include "AtLocal.h"
#include "AvApi.h"
#include "ChCli.h"
#include "CtApi.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmView.h"
#include "GmViewLocal.h"
#include "GrBuild.h"
#include "GrTransform.h"
#include "Hash.h"
#include "PrApi.h"
#include <cmath>

// ---- The real services ----------------------------------------------------

static bool HasView(AtAgentId agent) { return AvHasView(agent); }
static void Position(AtAgentId agent, float out[3]) {
    Vec3 p = AvGetPosition(agent);
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}
static float Height(AtAgentId agent) { return AvGetHeight(agent); }
static uint32_t CharFlags(AtAgentId agent) { return AvGetCharState(agent); }
// The views answer a character's category byte, 7 for agents without one.
static uint32_t Category(AtAgentId agent) { return AvGetAllegiance(agent); }
// Transforms the point into view space, then projects it with w = 1. The clip result keeps x, y
// and the homogeneous w (element 3) and drops z; AtLabelProject divides x and y by that w.
static void Project(const float point[3], float clip[3]) {
    Vec3 p = {point[0], point[1], point[2]};
    GrTransformPoints(kGrTransformView, 0, 1, &p);
    float h[1][4] = {{p.x, p.y, p.z, 1}};
    GrTransformProject(1, h);
    clip[0] = h[0][0], clip[1] = h[0][1], clip[2] = h[0][3];
}
// The camera output of the view's last frame update.
static void Eye(float out[3]) {
    const float* eye = GmViewGetState()->cam.eye;
    out[0] = eye[0], out[1] = eye[1], out[2] = eye[2];
}
static AtAgentId PlayerAgent(uint32_t player) { return ChCliGetPlayerAgentId(player); }
static AtAgentId LocalAgent() { return ChCliGetControlledAgentId(); }
static uint32_t FilterLevel() { return PrGetChatFilterLevel(); }
static void FilterText(wchar_t* text, uint32_t level) { CtFilterText(text, int32_t(level)); }

// The table is filled by position, so its order must follow the members of AtServices.
static const AtServices kRealServices = {
    HasView,     Position,   Height,     CharFlags,   Category,    Project,    Eye,
    GmViewGetSize, PlayerAgent, LocalAgent, PrGetFlag, PrGetNumber, FilterLevel, FilterText, FrGetFontScale,
};
static const AtServices* s_services = &kRealServices;

const AtServices* AtGetServices() { return s_services; }
// A null argument puts the real table back, so s_services is never null.
void AtSetServices(const AtServices* services) { s_services = services ? services : &kRealServices; }

// ---- Shared resources ---------------------------------------------------------

namespace {

constexpr uint32_t kBoxMaterialFlags = 992;
constexpr uint32_t kLightBox = 0x40000000u, kDarkBox = 0x80000000u;

struct Shared {
    bool made = false;
    // Index 0 is the light box material and 1 the dark one, as AtBoxMaterial picks them.
    HGrMaterial box[2] = {};
    HHandle partyImages = nullptr;
    // The registry: a list in registration order and a hash by frame.
    CAtAvoidLabel* first = nullptr;
    CAtAvoidLabel* last = nullptr;
    // Hash chains linked through bucketNext; the bucket count starts at 8 and only ever doubles,
    // in AtAvoidRegister.
    Array<CAtAvoidLabel*> buckets{8};
    uint32_t count = 0;
    // The two sorted lists that alternate from frame to frame.
    CAtAvoidLabel* sorted[2] = {};
    uint32_t current = 0;
};
Shared s_at;

void MakeBuckets(uint32_t n) {
    s_at.buckets.Make(n);
    for (auto& b : s_at.buckets)
        b = nullptr;
}

}  // namespace

bool AtIsInitialised() { return s_at.made; }

void AtInit() {
    ASSERT(!s_at.made);
    s_at.made = true;
    s_at.box[0] = GrBuildSolidMaterial(kLightBox, kBoxMaterialFlags, 0);
    s_at.box[1] = GrBuildSolidMaterial(kDarkBox, kBoxMaterialFlags, 0);
    // The registry must be empty here, because MakeBuckets throws away any existing chains.
    ASSERT(!s_at.count);
    MakeBuckets(8);
    s_at.sorted[0] = s_at.sorted[1] = nullptr;
    s_at.current = 0;
    AtFloatResetSide();
    AtModelNumberInit();
    AtModelFloatInit();
    // The 16 x 16 party icon: one image.
    static const wchar_t kPartyIcon[] = {0x24a4, 0x0100, 0};
    s_at.partyImages = FrImageListCreateFromTexture(17, 7, 0, {16, 16}, {16, 16}, kPartyIcon, 1);
}

void AtShutdown() {
    ASSERT(s_at.made);
    // Labels still registered belong to frames that outlive the view's
    // resources; their objects go now and their frames forget them.
    while (CAtAvoidLabel* label = s_at.first) {
        HFrame frame = label->frame;
        delete label;
        // Clearing the user word makes AtGetLabel return null, so the label procedures find no
        // object for this frame from then on.
        if (frame && FrIsValid(frame))
            FrSetUserData(frame, 0);
    }
    for (auto& m : s_at.box) {
        if (m)
            HandleClose(m);
        m = nullptr;
    }
    AtModelNumberShutdown();
    AtMonologShutdown();
    if (s_at.partyImages)
        HandleClose(s_at.partyImages);
    s_at.partyImages = nullptr;
    s_at.buckets.Free();
    s_at.made = false;
}

HGrMaterial AtBoxMaterial(bool dark) { return s_at.box[dark ? 1 : 0]; }
HHandle AtPartyImageList() { return s_at.partyImages; }

CAtLabel* AtGetLabel(HFrame frame) { return frame && FrIsValid(frame) ? reinterpret_cast<CAtLabel*>(FrGetUserData(frame)) : nullptr; }

void AtAttach(HFrame frame, CAtLabel* label) {
    label->frame = frame;
    FrSetUserData(frame, uintptr_t(label));
}

// ---- Registry -------------------------------------------------------------------

CAtAvoidLabel::CAtAvoidLabel(HFrame key) {
    frame = key;
    AtAvoidRegister(this);
}

CAtAvoidLabel::~CAtAvoidLabel() { AtAvoidUnregister(this); }

static uint32_t BucketOf(uint32_t hash) { return hash % s_at.buckets.Count(); }

static uint32_t BucketLength(uint32_t bucket) {
    uint32_t n = 0;
    for (CAtAvoidLabel* l = s_at.buckets[bucket]; l; l = l->bucketNext)
        ++n;
    return n;
}

// Unlinks every label from all chains into one stack, then rebuilds n buckets from each label's
// stored keyHash, so no hash is computed again.
static void Rehash(uint32_t n) {
    CAtAvoidLabel* all = nullptr;
    for (auto& head : s_at.buckets) {
        while (CAtAvoidLabel* l = head) {
            head = l->bucketNext;
            l->bucketNext = all;
            all = l;
        }
    }
    MakeBuckets(n);
    while (CAtAvoidLabel* l = all) {
        all = l->bucketNext;
        uint32_t b = BucketOf(l->keyHash);
        l->bucketNext = s_at.buckets[b];
        s_at.buckets[b] = l;
    }
}

void AtAvoidRegister(CAtAvoidLabel* label) {
    ASSERT(s_at.made);
    HFrame key = label->frame;
    // The hash is kept on the label so that rehashing and unregistering can find its bucket
    // without the frame.
    label->keyHash = HashBytes(&key, 4);
    uint32_t n = s_at.buckets.Count();
    // The table grows only when it averages two or more labels per bucket and the new label's
    // bucket already chains four. With 8 buckets and 16 labels, a fifth label in one bucket
    // doubles the table to 16.
    if (s_at.count >= 2 * n && BucketLength(BucketOf(label->keyHash)) >= 4)
        Rehash(2 * n);
    uint32_t b = BucketOf(label->keyHash);
    label->bucketNext = s_at.buckets[b];
    s_at.buckets[b] = label;
    // The label is appended at the end, so the registry walks labels in registration order.
    // AtAvoidUpdate uses that order both for placing and for breaking ties in height.
    label->registryPrev = s_at.last;
    label->registryNext = nullptr;
    (s_at.last ? s_at.last->registryNext : s_at.first) = label;
    s_at.last = label;
    ++s_at.count;
}

static void SortedRemove(CAtAvoidLabel* label) {
    if (!label->sortedList)
        return;
    // sortedList counts from 1, so it names which of the two heads to patch.
    CAtAvoidLabel*& head = s_at.sorted[label->sortedList - 1];
    (label->sortedPrev ? label->sortedPrev->sortedNext : head) = label->sortedNext;
    if (label->sortedNext)
        label->sortedNext->sortedPrev = label->sortedPrev;
    label->sortedPrev = label->sortedNext = nullptr;
    label->sortedList = 0;
}

void AtAvoidUnregister(CAtAvoidLabel* label) {
    ASSERT(s_at.count);
    SortedRemove(label);
    // With zero buckets the hash search is skipped, which also keeps BucketOf from taking a
    // remainder by zero. A label that is missing from its chain is left as it is.
    if (s_at.buckets.Count()) {
        CAtAvoidLabel** at = &s_at.buckets[BucketOf(label->keyHash)];
        while (*at && *at != label)
            at = &(*at)->bucketNext;
        if (*at)
            *at = label->bucketNext;
    }
    (label->registryPrev ? label->registryPrev->registryNext : s_at.first) = label->registryNext;
    (label->registryNext ? label->registryNext->registryPrev : s_at.last) = label->registryPrev;
    label->registryPrev = label->registryNext = nullptr;
    --s_at.count;
}

uint32_t AtAvoidCount() { return s_at.count; }

// ---- Projection and placement ----------------------------------------------------

void AtLabelSetHidden(CAtLabel* label, bool hidden) {
    if (hidden)
        label->flags |= kAtHidden;
    else
        label->flags &= ~kAtHidden;
    if (label->frame)
        FrShow(label->frame, !hidden);
}

bool AtLabelProject(CAtLabel* label) {
    const AtServices* s = s_services;
    // An agent without a view hides the label on every call.
    if (!s->hasView(label->agent)) {
        AtLabelSetHidden(label, true);
        return false;
    }
    float p[3];
    s->position(label->agent, p);
    float h = s->height(label->agent);
    // z points down, so subtracting raises the anchor. With height 100, kAtAboveHead puts it 112
    // units above the position and kAtAboveBody puts it 87 above; with neither flag it sits 2
    // units below.
    if (label->flags & kAtAboveHead)
        p[2] -= h + 12.0f;
    else if (label->flags & kAtAboveBody)
        p[2] -= 0.75f * h + 12.0f;
    else
        p[2] += 2.0f;
    float clip[3];
    s->project(p, clip);
    float w = clip[2];
    // Only a positive w counts as in front of the camera; the comparison also rejects NaN.
    bool inside = w >= 0 && w != 0;
    float nx = 0, ny = 0;
    if (inside) {
        nx = clip[0] / w, ny = clip[1] / w;
        inside = nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1;
    }
    if (!inside) {
        // The label is hidden only when its state changes, so an off-screen label does not call
        // FrShow every frame.
        if (!(label->flags & kAtHidden))
            AtLabelSetHidden(label, true);
        return false;
    }
    if (label->flags & kAtHidden)
        AtLabelSetHidden(label, false);
    float size[2];
    s->viewSize(size);
    // Maps the normalised range -1..1 onto 0..view size: nx 0.5 in an 800-wide view gives x 600.
    label->anchor = {(nx + 1) / 2 * size[0], (ny + 1) / 2 * size[1]};
    return true;
}

void AtLabelFitRect(CAtLabel* label, float width, float height) {
    FrRect r;
    // Centres the rectangle on the anchor plus the offset; only x is then kept inside the view.
    r.x0 = label->anchor.x - width / 2 + label->offset.x;
    r.x1 = r.x0 + width;
    r.y0 = label->anchor.y - height / 2 + label->offset.y;
    r.y1 = r.y0 + height;
    float size[2];
    s_services->viewSize(size);
    float right = size[0] - 1;
    // Shifts the rectangle without resizing it to keep x0 at 1 or more, or x1 at width - 1 or
    // less. In an 800-wide view, a rectangle at 780..830 moves by 31 to 749..799.
    if (r.x1 <= right) {
        if (r.x0 < 1) {
            r.x1 += 1 - r.x0;
            r.x0 = 1;
        }
    } else {
        r.x0 -= r.x1 - right;
        r.x1 = right;
    }
    label->rect = r;
    label->position = {r.x0, r.y0};
}

bool AtLabelPlace(CAtLabel* label) {
    if (!AtLabelProject(label))
        return false;
    Vec2 size{};
    // Child 0 is the label's first line, such as a plate's name.
    HFrame child = label->frame ? FrGetChild(label->frame, 0) : 0;
    if (label->frame)
        FrMeasure(&size, label->frame, {0, 0});
    size.x += 3, size.y += 3;
    AtLabelFitRect(label, size.x, size.y);
    if (child) {
        Vec2 c{};
        FrMeasure(&c, child, {0, 0});
        // Only the frame position moves, by the frame's height minus the first child's height. A
        // 40-high frame with a 16-high name gives +24, while the rectangle used for overlap keeps
        // its place.
        label->position.y -= c.y + 3 - size.y;
    }
    return true;
}

void AtLabelMoveFrame(CAtLabel* label) {
    if (!label->frame)
        return;
    FrSetRect(label->frame, label->position, {label->rect.x1 - label->rect.x0, label->rect.y1 - label->rect.y0});
}

bool CAtLabel::Place() { return AtLabelPlace(this); }

void CAtLabel::Measure(Vec2* size, Vec2) { *size = {}; }

// ---- Overlap avoidance ----------------------------------------------------------

static bool Overlap(const FrRect& a, const FrRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

static float Centre(const CAtAvoidLabel* l) { return (l->rect.y0 + l->rect.y1) / 2; }

void AtAvoidUpdate() {
    ASSERT(s_at.made);
    // Switches to the other sorted list. The previous update emptied it, because each registered
    // label was taken out of its old list as it was visited; the assert checks this.
    s_at.current ^= 1;
    uint32_t list = s_at.current + 1;
    CAtAvoidLabel*& head = s_at.sorted[s_at.current];
    ASSERT(!head);
    for (CAtAvoidLabel* l = s_at.first; l; l = l->registryNext) {
        // Each label places itself first, so its rectangle and hidden flag are this frame's before
        // sorting. Hidden labels are placed but are neither sorted nor moved, and they push no
        // others.
        l->Place();
        SortedRemove(l);
        if (l->flags & kAtHidden)
            continue;
        // Lowest first: before the first entry whose centre is higher.
        CAtAvoidLabel* prev = nullptr;
        CAtAvoidLabel* at = head;
        // Labels with equal centres go after the existing ones, which keeps registration order.
        while (at && !(Centre(at) > Centre(l))) {
            prev = at;
            at = at->sortedNext;
        }
        l->sortedPrev = prev;
        l->sortedNext = at;
        (prev ? prev->sortedNext : head) = l;
        if (at)
            at->sortedPrev = l;
        l->sortedList = list;
    }
    // Working up from the lowest label, each label checks only the labels sorted before it, which
    // are already final. After a lift it starts again from the head, because the lifted rectangle
    // can now meet a label it had already passed.
    for (CAtAvoidLabel* l = head; l; l = l->sortedNext) {
        // Each move lifts the label's bottom to an earlier label's top, so
        // it moves at most once per earlier label.
        for (CAtAvoidLabel* other = head; other != l;) {
            if (Overlap(l->rect, other->rect)) {
                float lift = other->rect.y1 - l->rect.y0;
                l->rect.y0 += lift;
                l->rect.y1 += lift;
                l->position.y += lift;
                other = head;
                continue;
            }
            other = other->sortedNext;
        }
        // The frame moves once, after all of its lifts.
        AtLabelMoveFrame(l);
    }
}

// ---- The base procedure ---------------------------------------------------------

static void PaintBox(HFrame frame, const CAtLabel* label, const FrPaintInfo* paint) {
    // A box needs kAtBox and paint layer bit 0x01; kAtDarkBox picks the dark material.
    if (!(label->flags & kAtBox) || !(paint->layers & 0x01))
        return;
    HGrMaterial material = AtBoxMaterial(label->flags & kAtDarkBox);
    if (material)
        FrAddModel(frame, paint->own, material, {1, 1}, {0, 0}, 0, nullptr);
}


uintptr_t AtBaseProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    CAtLabel* label = frame ? AtGetLabel(frame) : nullptr;
    if (!label)
        return FrDefProc(message, wparam, lparam);
    switch (message->code) {
    case kFrCodePaint.code:
        PaintBox(frame, label, FrWParam(kFrCodePaint, wparam));
        return 0;
    case kFrCodeHitClient.code: {
        auto* hit = FrWParam(kFrCodeHitClient, wparam);
        if (!(label->flags & kAtClickable)) {
            *hit->result = 0;
            return 0;
        }
        HFrame description = FrGetChild(frame, 1);
        // Without a shown description line, the default hit result stands.
        if (!description || !FrIsShown(description))
            return 0;
        HFrame name = FrGetChild(frame, 0);
        Vec2 size{};
        if (name)
            FrGetMeasuredSize(&size, name);
        // With a description shown, only a band the name's measured size plus 10 counts as a hit.
        // For a 60 x 14 name, that means x below 70 and y at least height - 24.
        bool first = hit->x < size.x + 10 && hit->y >= hit->height - (size.y + 10);
        if (!first)
            *hit->result = 0;
        return 0;
    }
    case kFrCodeMouseDown.code: {
        auto* mouse = FrWParam(kFrCodeMouseDown, wparam);
        // Only a left-button press on a clickable label whose agent has a view selects. The
        // request is 3 on a double click and 2 otherwise.
        if ((label->flags & kAtClickable) && s_services->hasView(label->agent) && mouse->pressed &&
            mouse->button == 0) {
            const GmSelectRequest request = {mouse->doubleClick & 1 ? 3u : 2u, label->agent};
            FrBroadcast(kGmEvtSelect, &request);
        }
        return 0;
    }
    case kFrCodeMouseOver.code:
        if ((label->flags & kAtClickable) && s_services->hasView(label->agent)) {
            // A non-zero wparam broadcasts the agent, and zero broadcasts 0 for no agent.
            const uint32_t agent = wparam ? label->agent : 0;
            FrBroadcast(kAtEvtHover, &agent);
        }
        return 0;
    default:
        return FrDefProc(message, wparam, lparam);
    }
}
