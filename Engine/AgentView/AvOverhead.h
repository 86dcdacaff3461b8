#pragma once
#include "AvChar.h"
#include <cstdint>

// The overhead health bar that floats above a wounded, selected, marked or
// highlighted character, tinted with its name colour, and the bobbing
// marker above a marked one. Each character view owns an AvCharBar; the
// bar material and the marker model are shared by all of them.

// A vertex of the bar and marker geometry: position and two texture
// coordinate sets (vertex format 769).
struct AvCharBarVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(AvCharBarVertex) == 28);

constexpr uint32_t kAvBarVertexFormat = 769;
constexpr uint32_t kAvBarVertexCount = 16;  // four quads
constexpr uint32_t kAvBarIndexCount = 24;
constexpr uint32_t kAvBarTextureFile = 95099;
constexpr uint32_t kAvMarkerTextureFile = 104587;

// Caps narrower than this take half the fill each.
constexpr float kAvBarCapWidth = 0.015873017f;
constexpr float kAvBarNarrowFill = 0.031746034f;

// The sixteen vertices of a bar with fill f (0..1) and mode m (0 normal,
// 1 emphasised): left cap, middle, right cap, the empty rest.
void AvCharBarBuildVertices(float fill, uint32_t mode, AvCharBarVertex out[kAvBarVertexCount]);
// Four quads of 0, 2, 1, 1, 2, 3, offset by 4 per quad.
void AvCharBarIndices(uint16_t out[kAvBarIndexCount]);

// The shared material and marker: made once, released once.
void AvCharBarCreateShared();
void AvCharBarReleaseShared();
bool AvCharBarSharedExists();

void AvCharBarCreate(AvCharBar* bar);
void AvCharBarDestroy(AvCharBar* bar);
// Clamps to 0..1; true when the vertices were rebuilt: a change of 0.005
// or more, or a first drop to exactly 0.
bool AvCharBarSetFill(AvCharBar* bar, float fraction);
// True when the mode changed and the vertices were rebuilt.
bool AvCharBarSetMode(AvCharBar* bar, uint32_t mode);
void AvCharBarSetColor(AvCharBar* bar, uint32_t colour);

// Once per frame from the view manager: the marker bobs at 8 rad/s.
void AvCharAdvanceMarker(float seconds);
float AvCharMarkerPhase();

// Whether the view's bar shows this frame: never for the own player's
// character, the dead, town and outpost maps, a camera distance outside
// 100..3000 or while views are hidden; at full health only selected,
// marked or highlighted.
bool AvCharOverheadWanted(const AvCharView* view);
// The per-view decision and draw (from the view's model gathering): the
// models added to the list; false when nothing is drawn.
bool AvCharDrawOverhead(AvCharView* view, Array<HModel>* list);

// Fills the views' bar places with this module (a start with a graphics
// device: the client's).
void AvCharBarPlugIn();
