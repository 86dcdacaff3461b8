#pragma once
#include "MdlLoad.h"
#include "RtlMath.h"
#include <cstdint>

// The far-distance stand-ins of model instances. Until pictures can be
// rendered no instance gets one: registration answers null.
HHandle ImpostorRegister(ModelGeometry* geometry, ModelData* data, Vec3 position, Vec3 forward, Vec3 up,
                         uint32_t viewCount, uint32_t renderFlag);
void ImpostorMoved(HHandle impostor, Vec3 position, Vec3 forward, Vec3 up);  // null is ignored
void ImpostorUnregister(HHandle impostor);                                    // null is ignored
