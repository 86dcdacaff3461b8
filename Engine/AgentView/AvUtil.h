#pragma once
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>

// Small helpers every agent view shares: the fallback table of animation
// sequence keys, sequence variants, lengths and event times, the camera of
// the frame that the views measure distances from, a ray test against a
// view's pick cylinder, and log helpers. Main event context only.

constexpr uint32_t kAvSeqNone = 0xFFFFFFFFu;
// The class of the weapon-suffixed codes registered with the model layer.
constexpr uint32_t kAvSeqSuffixClass = 0x9F04883Fu;
constexpr uint32_t kAvSeqFallbackRows = 57;

// which 0: the key itself; 1 and 2: that fallback of the key's row, or
// kAvSeqNone when the key has no row. which above 2 asserts.
uint32_t AvSeqFallback(uint32_t key, uint32_t which);
// The index of a weapon suffix letter ("bhwsutpd"), 0 standing for the
// empty suffix; and the code of a key with that suffix (modulo 2^32).
int32_t AvSeqSuffixIndex(char letter);
uint32_t AvSeqSuffixCode(uint32_t key, char letter);
// The pairs {code, class} of every suffixed key; registered with the model
// layer while statics are built.
void AvSeqListSuffixCodes(Array<ModelSequenceCode>* out);
// The sequence of the model for key: -1 when it has none; variant v > 0
// takes first + (v - 1) mod count, 0 a random one.
int32_t AvSeqPickVariant(HModel model, uint32_t key, uint32_t variant);
// Seconds; 1.0 for sequence -1.
float AvSeqDuration(HModel model, int32_t sequence);
// Seconds into the sequence of its event with the key; +infinity for
// sequence -1 or no such event.
float AvSeqEventTime(HModel model, int32_t sequence, uint32_t eventKey);

// The frame's camera, set once a frame before the views draw.
void AvCameraSet(Vec3 eye, Vec3 target);
const Vec3* AvCameraGetEye();
const Vec3* AvCameraGetDirection();      // unit, eye to target
const Vec2* AvCameraGetFlatDirection();  // unit x and y of it; zero when looking straight down
float AvCameraDistance(Vec3 point);

// A ray against the vertical cylinder of radius around centre between
// heights z1 < z2 (z grows downwards): true with *t lowered to the entry
// root when the ray enters it no farther than *t. A ray that starts inside
// answers a negative *t.
bool AvRayHitsCylinder(Vec2 centre, Vec3 origin, float radius, float z1, float z2, Vec3 direction, float* t);
// One step back into [-pi, pi].
void AvWrapAngle(float* angle);

// Formats into 256 wide characters and logs it.
void AvLogPrintf(int level, const char* format, ...);
// The same, shown as the game's text 1864 with the name (an encoded
// string) before it.
void AvLogText(int level, const uint16_t* name, const char* format, ...);

// The first link location of the model with the key: false and (0, 0, 0)
// when there is none.
bool AvUtilGetLinkPoint(HModel model, uint32_t key, Vec3* point);
// The first n link locations with the key, when there are at least n.
bool AvUtilGetLinkPoints(HModel model, uint32_t key, uint32_t n, Vec3* points);
// Frees the scratch of the link queries.
void AvUtilShutdown();
