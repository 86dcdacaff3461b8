#pragma once
#include <cstdint>
#include "Handle.h"

// The second identity of every graphics object that a back end names in a
// command packet: a type code and an id unique within that type. Ids are
// small integers from one table per type; id 0 is never handed out. The
// layer also records, per device, which objects the device's back end holds
// resident, so that destroying an object queues a release to exactly those
// back ends, and which textures the front end wants resident next.
//
// The tables have locks of their own; the device rows, the marked flags and
// the queues they feed belong to the device thread.

enum GrIdType : uint32_t {
    kGrIdTextureSet = 0,
    kGrIdDevice = 1,
    kGrIdDynGeometry = 2,  // dynamic vertex sets, cloth, clouds, lightning, streaks
    kGrIdView = 3,
    kGrIdGeoset = 4,
    kGrIdModel = 5,
    kGrIdPerfGraph = 6,
    kGrIdShader = 7,
    kGrIdVertexProgram = 8,  // material programs of kind 0
    kGrIdPixelProgram = 9,   // material programs of kind 1
    kGrIdTexture = 10,       // 2-D and cube texture data
    kGrIdTypeCount = 11,     // the type of an unregistered object
};

constexpr uint32_t kGrIdNone = 0xffffffffu;

// The base of every id object. Registration stores id and type; the
// destructor unregisters, which releases every resident copy.
class CIGrIdObject : public CRefObject {
public:
    CIGrIdObject() = default;
    ~CIGrIdObject() override;

    uint32_t id = kGrIdNone;       // kGrIdNone while unregistered
    uint32_t type = kGrIdTypeCount;  // at most 10 exactly while registered
};

void GrIdRegister(CIGrIdObject* object, uint32_t type);
void GrIdUnregister(CIGrIdObject* object);
// Resolves a public handle with the access key of the type and checks the
// object's type (a mismatch is logged, then asserted). Types without a
// generic key (texture sets, views, shaders, textures) are the owning
// module's to resolve.
CIGrIdObject* GrIdFromHandle(uint32_t type, HHandle handle);
// The live object of that type and id; id 0 or an empty entry asserts.
CIGrIdObject* GrIdDeref(uint32_t type, uint32_t id);
// Whether the id names a live object of that type.
bool GrIdIsLive(uint32_t type, uint32_t id);

// Residency, as the back ends report it (callback) and as destruction
// releases it: one release packet in queue 0 of every device that holds the
// object, highest device id first.
void GrIdMarkResident(uint32_t deviceId, uint32_t type, uint32_t id);
void GrIdReleaseResident(uint32_t type, uint32_t id);
bool GrIdIsResident(uint32_t deviceId, uint32_t type, uint32_t id);

// Textures wanted resident on a device for the coming frame. Below 32 ids
// only the entries whose mask bit is set are taken; entries of kGrIdNone
// are skipped. The priority must not be negative and is otherwise unused.
void GrIdRequest(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float priority);
// At the start of every flush: the wanted set to queue 1 (packet 33) once
// the device has ever had a request.
void GrIdSendRequests(uint32_t deviceId);
// At the end of every flush: every word zero, the length kept.
void GrIdClearRequests(uint32_t deviceId);
// The wanted words of a device (null and 0 words without a row) and the
// number of bits set since the last clear. For diagnostics and tests.
const uint32_t* GrIdGetRequests(uint32_t deviceId, uint32_t* wordCount, uint32_t* wantedCount);

// Part of a texture's image changed: every device that holds the texture
// gets packet 34 in queue 1, highest device id first. rect: left, top,
// right, bottom.
void GrIdNotifyTextureChange(uint32_t id, const uint32_t rect[4]);
// The device is going: its row's bit arrays are freed (the row stays).
void GrIdFreeDevice(uint32_t deviceId);
