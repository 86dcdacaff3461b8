#pragma once
#include "GrDevice.h"
#include "GrModel.h"
#include "MdlLoad.h"
#include "RtlMath.h"
#include <cstdint>

// The far-distance stand-ins of model instances. Until pictures can be
// rendered no instance gets one: registration answers null and every other
// call is answered as for a model without an impostor.
HHandle ImpostorRegister(ModelGeometry* geometry, ModelData* data, Vec3 position, Vec3 forward, Vec3 up,
                         uint32_t viewCount, uint32_t renderFlag);
void ImpostorMoved(HHandle impostor, Vec3 position, Vec3 forward, Vec3 up);  // null is ignored
void ImpostorUnregister(HHandle impostor);                                    // null is ignored
// The shared sheets and white material, made only when the device's
// display setting 19 allows impostors (bit 0x100000); once until shutdown.
// The device is the one the pictures are drawn for.
void ImpostorSetup(HGrDevice device, uint32_t sheetCount, uint32_t pageWidth, uint32_t pageHeight);
void ImpostorShutdown();
uint32_t ImpostorsEnabled();
uint32_t ImpostorSheetCount();
// Once per model time step, with the time before the step.
void ImpostorTick(int32_t time);
// 1 when the quad is ready to draw; used receives 1 when the instance took
// the impostor path.
uint32_t ImpostorUpdate(HHandle impostor, Vec3 camera, float distSq, int32_t time, uint32_t flags, uint32_t* used);
// The blend of quad over model, 0 to 150000; -1 before the first update.
int32_t ImpostorGetBlend(HHandle impostor);
HGrModel ImpostorGetQuad(HHandle impostor);
void ImpostorPlaceQuad(HHandle impostor, const float facing[3][4], Vec2 direction, float scale);
// Returns the alpha left for the real model; takenOver 1 once the quad
// alone is drawn.
uint32_t ImpostorSetAlpha(HHandle impostor, uint32_t alpha, uint32_t* takenOver);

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
