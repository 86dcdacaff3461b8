/*
 * Keeps one camera state for the whole module and builds each frame's view from it. GmCamUpdate
 * recomputes eye and target from the followed agent's position and facing when an agent is set and
 * the agent library reports its type; otherwise it hands back the last stored view. Most setters
 * only record a value, and the rotation rate is ignored. Requests are one 32-bit mask.
 */
#include "GmCam.h"
#include "Agent.h"
#include <cmath>

namespace {
struct CamState {
    // Starting view until an agent is followed: the eye is 600 back and above the origin, and the
    // field of view is π/3 (60 degrees).
    GmCamView view = {{0, -600, -300}, {0, 0, -100}, 1.0471976f};
    float rotationSpeed = 1.0f;
    uint32_t invertVertical = 0;
    uint32_t requests = 0;
    uint32_t agent = 0;
    uint32_t options = 0;
    float keyTurn = 0;
};
}  // namespace

static CamState s_cam;

// The eye stands this far behind the point and this far above the ground;
// the target is the height of a character's head.
static constexpr float kBack = 600.0f, kEyeHeight = -320.0f, kTargetHeight = -100.0f;

// The facing angle 0 looks along +x. For point (100, 200) the target is (100, 200, -100) and the
// eye is (-500, 200, -320).
void GmCamGetArrivalView(const float point[2], float facing, float eye[3], float target[3]) {
    target[0] = point[0], target[1] = point[1], target[2] = kTargetHeight;
    eye[0] = point[0] - cosf(facing) * kBack;
    eye[1] = point[1] - sinf(facing) * kBack;
    eye[2] = kEyeHeight;
}

void GmCamSetFov(float radians) {
    if (radians > 0.0f)
        s_cam.view.fov = radians;
}
void GmCamSetRotationSpeed(float speed) { s_cam.rotationSpeed = speed; }
void GmCamSetRotationRate(float, float) {}
void GmCamSetInvertVertical(uint32_t on) { s_cam.invertVertical = on; }
void GmCamResetRequests() { s_cam.requests = 0; }
void GmCamSetRequest(uint32_t request, uint32_t on) {
    // A request at 32 or above is dropped here and reads as 0 from GmCamGetRequest, so a shift
    // never reaches past bit 31.
    if (request < 32)
        s_cam.requests = on ? s_cam.requests | 1u << request : s_cam.requests & ~(1u << request);
}
uint32_t GmCamGetRequest(uint32_t request) { return request < 32 ? s_cam.requests >> request & 1 : 0; }

void GmCamFollowAgent(uint32_t agent) { s_cam.agent = agent; }

void GmCamGetLookVector(uint32_t slot, float out[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = slot == 0 ? s_cam.view.target[i] - s_cam.view.eye[i] : 0.0f;
}
void GmCamSetHoldKey(uint32_t down) { s_cam.options = down ? s_cam.options | 1u : s_cam.options & ~1u; }
uint32_t GmCamIsHoldKeyDown() { return s_cam.options & 1u; }
void GmCamOnKeyTurn() { s_cam.keyTurn = 0; }

void GmCamUpdate(float, GmCamView* out) {
    uint32_t type = 0;
    void* user = nullptr;
    if (s_cam.agent && AgGetAgentType(s_cam.agent, &type, &user)) {
        float position[2], facing[2];
        AgGetAgentPos2(position, s_cam.agent);
        AgGetAgentFacing(facing, s_cam.agent);
        // The facing vector becomes an angle. A zero vector would leave atan2 with no direction,
        // so it falls back to 0, which looks along +x.
        float angle = facing[0] || facing[1] ? atan2f(facing[1], facing[0]) : 0.0f;
        GmCamGetArrivalView(position, angle, s_cam.view.eye, s_cam.view.target);
    }
    *out = s_cam.view;
}
