#pragma once
#include "GrDevice.h"
#include "GrModel.h"
#include "MdlAnim.h"
#include "MdlLoad.h"
#include "RtlMath.h"
#include <cstdint>

// The far-distance stand-ins of model instances: a flat quad showing a
// picture of the model rendered beforehand from one of eight directions
// around it. Pictures live in shared texture sheets, are rendered the first
// time a view is needed and kept while used; the least used give up their
// place when the sheets are full. One manager per process, main event
// context thread only. Users are numbered from 1; 0 means none and is
// ignored by every call that takes a user.

// A user of the definition shared by every instance of the same geometry,
// model data, facing octant and render flag.
uint32_t ImpostorRegister(ModelGeometry* geometry, ModelData* data, Vec3 position, Vec3 forward, Vec3 up,
                          uint32_t viewCount, uint32_t renderFlag);
void ImpostorMoved(uint32_t user, Vec3 position, Vec3 forward, Vec3 up);
void ImpostorUnregister(uint32_t user);
// The shared sheets and white material, made only when the device's
// display setting 19 allows impostors (bit 0x100000); once until shutdown.
// The device is the one the pictures are drawn for.
void ImpostorSetup(HGrDevice device, uint32_t sheetCount, uint32_t pageWidth, uint32_t pageHeight);
// Releases every picture, quad, sheet and the shared material.
void ImpostorShutdown();
uint32_t ImpostorsEnabled();
uint32_t ImpostorSheetCount();
// Once per model time step, with the time before the step: pictures are
// rendered again after the device lost its resources, and twice a second
// the sheets are checked and, when full, shared out again by use.
void ImpostorTick(int32_t time);
// 1 when the quad is ready to draw; used receives 1 when the instance took
// the impostor path. distSq is the squared impostor distance.
uint32_t ImpostorUpdate(uint32_t user, Vec3 camera, float distSq, int32_t time, uint32_t flags, uint32_t* used);
// Update flags the manager reads.
enum : uint32_t {
    kImpostorUpdateNearOut = 0x01,  // a near instance gets nothing
    kImpostorUpdateFrozen = 0x02,   // neither the blend nor the use counts move
};
// The blend of quad over model, 0 to 150000; -1 before the first update.
int32_t ImpostorGetBlend(uint32_t user);
HGrModel ImpostorGetQuad(uint32_t user);
// facing: the camera-facing rows; direction: the horizontal direction from
// the camera to the instance.
void ImpostorPlaceQuad(uint32_t user, const float facing[3][4], Vec2 direction, float scale);
// Returns the alpha left for the real model; takenOver 1 once the quad
// alone is drawn.
uint32_t ImpostorSetAlpha(uint32_t user, uint32_t alpha, uint32_t* takenOver);

// The view of a horizontal direction (x, y): one of eight octants.
uint32_t ImpostorOctant(float x, float y);
// The picture size for bounds slot 0 (a, b, c) of a model.
void ImpostorPictureSize(const float bounds[3], uint32_t* width, uint32_t* height);

// The rules the manager applies per update, on plain values.
constexpr int32_t kImpostorBlendFull = 150000;  // 1.5 s of cross-fade
// Far from the impostor distance on, with a view that has or can get a
// picture.
uint32_t ImpostorIsFar(float distSq, float impostorDistSq, uint32_t usable);
// The blend after an update: the first (blend -1) starts at either end;
// later ones move by the elapsed time towards the end far asks for.
int32_t ImpostorBlendStep(int32_t blend, uint32_t far, int32_t elapsed);
// Splits the model's alpha x between the quad and the model; the quad has
// taken over once the blend is full.
uint32_t ImpostorSplitAlpha(uint32_t x, int32_t blend, uint32_t* quadAlpha, uint32_t* takenOver);
// The quad's texture transform for a picture rectangle (texture units),
// inset so that filtering never reads the neighbouring picture.
void ImpostorPictureTransform(const float rect[4], float translation[2], float scale[2]);
// The tilt rotations of an instance from its up vector and its normalised
// horizontal forward (x, y).
void ImpostorTilts(Vec3 up, Vec2 forward, ModelQuat tilts[2]);
// The bounds box (slot 0: a, b, c) seen from the picture camera of a model
// whose impostor distance is distance: extents (min x, min y, max x, max y)
// in the plane at the returned depth; 0 when a corner is not in front of
// the camera.
float ImpostorProjectBounds(const float bounds[3], float distance, float extents[4]);

// A temporary instance of a loaded pair, as ModelCreate would make one from
// the file (the pictures are rendered from it).
HHandle ModelCreateFromRecords(ModelGeometry* geometry, ModelData* data, Vec3 position, uint32_t flags);
