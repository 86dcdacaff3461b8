#pragma once
#include <cstdint>

// The in-game camera as the game view drives it. This is the least camera:
// a fixed view that stands back from the followed character, or from the
// last arrival point, along its facing; input, follow modes and ground
// checks are not there yet and their calls are kept only as state.
// Points are world units, z down; angles in radians. Main event context only.

struct GmCamView {
    float eye[3];
    float target[3];
    float fov;  // radians, never 0
};

void GmCamGetArrivalView(const float point[2], float facing, float eye[3], float target[3]);
void GmCamSetFov(float radians);  // 0 is kept out: the view asserts a field of view
void GmCamSetRotationSpeed(float speed);
void GmCamSetRotationRate(float yaw, float pitch);
void GmCamSetInvertVertical(uint32_t on);
void GmCamResetRequests();
void GmCamSetRequest(uint32_t request, uint32_t on);
uint32_t GmCamGetRequest(uint32_t request);
// 0 follows nothing: the view stays where it is.
void GmCamFollowAgent(uint32_t agent);
// The vector from the eye to the target of a camera slot (0 is the
// game view's; the others read as 0).
void GmCamGetLookVector(uint32_t slot, float out[3]);
// Bit 0 of the camera options: the game view holds it while the camera's
// hold key (key action 176) is down.
void GmCamSetHoldKey(uint32_t down);
uint32_t GmCamIsHoldKeyDown();
// Keyboard turning began: the turn the camera carries over starts anew.
void GmCamOnKeyTurn();
// The view for this frame.
void GmCamUpdate(float elapsed, GmCamView* out);
