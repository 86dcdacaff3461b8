#pragma once
#include "Array.h"
#include "Handle.h"
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>

// Projectiles: arrows, spells and thrown objects that character and gadget
// views shoot. Each is a model flying on a ballistic arc from a start point
// to a target point in a given flight time, raised where the ground between
// them is in the way, turned along its path, optionally trailed by a
// streak, ending with its impact sound. They are no agents and never
// collide; they live until their flight time has passed. Main event
// context only.

struct AvProjectile;

enum : uint32_t {
    kAvProjBackwards = 0x1,      // the model's forward axis points back along the path
    kAvProjStreakKinds = 12,     // streak kinds 1-11; 0 is none
    kAvProjFlightSequence = 0xf60d3909u,
};

// What the modules around the projectiles plug in. The ground profile
// starts as the map's (MapQueryLine); the streak and the impact sound do
// nothing while left null.
struct AvProjHooks {
    // Points {x, y, z} of the drawn ground along a-b, appended to points.
    uint32_t (*groundLine)(const float a[2], const float b[2], Array<Vec3>* points);
    // A streak of the kind (1-11) behind the model for the seconds.
    void (*startStreak)(HModel model, uint32_t kind, float seconds);
    // The model's impact sound (its sound key 0) at the point.
    void (*impactSound)(HModel model, Vec3 point);
};
AvProjHooks& AvProjGetHooks();
// Back to the map's ground and no streak or sound (tests).
void AvProjResetHooks();

// file: a model file name (a file-id name). flightTime in seconds. Null,
// with nothing left behind, when the flight time is not positive, the
// model's file is not preloaded yet, a point is not finite, the two points
// lie less than 12 or more than 5000 units apart across the ground, or no
// arc within the limits (gravity 7200, starting vertical speed 5000) joins
// them. The projectile is the module's: the pointer stays valid until its
// flight time has passed.
AvProjectile* AvProjLaunch(const wchar_t* file, Vec3 start, Vec3 target, float flightTime, uint32_t projFlags);
// kind 0 none, 1-11 a streak; anything else asserts (the caller checks
// what came from outside).
void AvProjSetStreak(AvProjectile* projectile, uint32_t kind);
// The frame: every projectile moves on by dt and adds its model's graphics
// models to list (one reference each).
void AvProjUpdate(float dt, Array<HHandle>* list);
void AvProjShutdown();
// Puts the update and the shutdown into the views' frame steps; done while
// statics are built, again by tests that emptied the steps.
void AvProjPlugIn();

// The character views' shot (their projectileLaunch place): the file id
// becomes the model's name; a streak kind outside 1-11 is logged and
// dropped, the shot still flies.
class AvCharView;
struct AvCharLaunch;
void AvProjLaunchShot(AvCharView* view, const AvCharLaunch& launch);

// What a projectile in flight is: false once it has ended (tests).
struct AvProjInfo {
    HModel model;
    Vec3 start;
    Vec3 target;
    Vec3 velocity;  // horizontal x and y; z the starting vertical speed
    float flightTime;
    float elapsed;
    float gravity;
    uint32_t streakKind;
};
bool AvProjGetInfo(const AvProjectile* projectile, AvProjInfo* out);
uint32_t AvProjActiveCount();
// The arc's point at t seconds after launch (z grows downwards).
Vec3 AvProjPointAt(const AvProjInfo& info, float t);
