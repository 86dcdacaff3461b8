#include "MdlImpostor.h"

HHandle ImpostorRegister(ModelGeometry*, ModelData*, Vec3, Vec3, Vec3, uint32_t, uint32_t) { return nullptr; }

void ImpostorMoved(HHandle, Vec3, Vec3, Vec3) {}

void ImpostorUnregister(HHandle) {}
