#pragma once
#include "Array.h"
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Mannequins: dressed player figures that stand in the world without being
// agents. The game server places one by index, gives it an appearance and
// up to five composite items, and the client shows it as a posed player
// composite. They take no part in picking, queues or animation; they are
// only drawn. Main event context only.

constexpr uint32_t kAvMannequinSlots = 64;
constexpr uint32_t kAvMannequinItems = 5;

// Indices come from the server: one past the table is refused (logged)
// and answers false. Placing stores where the mannequin stands and how it
// faces; its model moves there at its next build.
bool AvMannequinPlace(uint32_t index, Vec3 position, float facingX, float facingY);
// count 0-5; dyes are the items' dye records, bytes their second dye values.
bool AvMannequinBuild(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* ids, const uint32_t* dyes,
                      const uint32_t* bytes);
// Closes the composite and model; the slot keeps where it stands. A slot
// never built is left alone.
bool AvMannequinRelease(uint32_t index);
// Every built mannequin closer than 5000 units to point adds its graphics
// models to list (a reference each), posed but not advanced.
void AvMannequinGather(Vec3 point, Array<HHandle>* list, float dt);
void AvMannequinShutdown();
// For tests: the slot's model (not duplicated), null when not built.
HHandle AvMannequinModel(uint32_t index);
bool AvMannequinExists(uint32_t index);

// The character client's messages 0x87-0x89, their fields in message order:
// index, appearance, item count, five ids, five dye records, five dye
// bytes; index; index, position, the facing's two floats.
void AvBuildMannequin(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t ids[5],
                      const uint32_t dyes[5], const uint32_t bytes[5]);
void AvReleaseMannequin(uint32_t index);
void AvPlaceMannequin(uint32_t index, Vec3 position, uint32_t facingXBits, uint32_t facingYBits);
// The character client's store operation for the mannequin messages, by
// operation name with the fields as words; false for another operation.
bool AvMannequinStoreOp(const char* operation, uint32_t count, const uint32_t* words);

void AvMannequinPlugIn();
