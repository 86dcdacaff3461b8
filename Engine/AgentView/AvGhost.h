#pragma once
#include "AvAgent.h"
#include "Array.h"
#include "Handle.h"
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>

// Ghosts: short-lived effect models that are not agents (a level-up flash,
// a hit spark, a death ghost, a beam between two characters, a splash). A
// ghost stands at a position or follows an agent, optionally at one of
// the agent model's link points, may face or join a second agent, plays
// one sequence and ends after a duration; its particles then die out
// before the model goes. The module keeps every ghost on its live list;
// a handle lets a caller keep steering one. Ended ghosts pass one frame
// on a dying list (this frame's draw list may still name their models)
// before their records are reused. Main event context only.

using HGhost = HHandle;  // type "HGhost", key 'ghst'
constexpr uint32_t kAvGhostHandleKey = HandleKey('g', 'h', 's', 't');

enum : uint32_t {
    kAvGhostHalfHeight = 0x1,   // positions from an agent's centre: z - pick height / 2
    kAvGhostNoPreload = 0x2,    // create without waiting for the file's read-ahead
    kAvGhostModelFlags10 = 0x4,  // model creation flags 10 in place of 2
    kAvGhostSurface = 0x8,      // in the agent-ghost table; z on the surface level - 0.5
    kAvGhostEnding = 0x10,      // handed to the model's update while the effects die out
    kAvGhostBeam = 0x20,        // the model spans owner and target
    kAvGhostMoved = 0x40,       // position or facing changed: pushed to the model this frame
    kAvGhostFollow = 0x80,
    kAvGhostFaceTarget = 0x100,
};

// Trigger kinds a ghost schedules on the views' clock.
enum : uint32_t {
    kAvGhostTrigEffectsDone = 11,
    kAvGhostTrigDurationOver = 12,
    kAvGhostTrigSequences = 17,
};

// How the effect modules reach model files by id: the name a file goes by,
// whether it has been read ahead, and how long a model's effects still run
// once its emitters stop (hide 1 also hides its geometry). Tests point
// them at files and endings of their own; null entries use the archive's
// id names, ModelPreload and ModelStopEmitters.
struct AvModelFileHooks {
    void (*name)(uint32_t file, wchar_t out[260]);
    uint32_t (*preloaded)(const wchar_t* name);
    float (*stop)(HModel model, uint32_t hide);
};
void AvSetModelFileHooks(const AvModelFileHooks* hooks);
void AvModelFileName(uint32_t file, wchar_t out[260]);
bool AvModelFilePreloaded(const wchar_t* name);
// Seconds the model's effects still need.
float AvModelStop(HModel model, uint32_t hide);

// Every creation answers a handle the caller closes; the ghost lives on
// the live list whether or not a handle is kept. duration: seconds, 0 for
// the sequence's own length, +infinity until ended. sequence: the key the
// model plays; a key the model lacks plays its first sequence.
// Null when the file has not been read ahead yet and kAvGhostNoPreload is
// clear: the caller asks again later.
HGhost AvGhostCreateFromFile(const wchar_t* name, uint32_t sequence, float duration, Vec3 position, uint32_t flags);
// On a second handle of model.
HGhost AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, Vec3 position, uint32_t flags);
// At the agent's view position (the origin when it has no view).
HGhost AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags);

void AvGhostFollow(HGhost ghost, AgentId owner);
void AvGhostBeam(HGhost ghost, AgentId target);
void AvGhostFaceTarget(HGhost ghost, AgentId target);
void AvGhostSetFacing(HGhost ghost, Vec2 facing);
// 0 leaves the scale alone.
void AvGhostSetScale(HGhost ghost, float scale);
// Colours the model's first texture with the team's tint.
void AvGhostTint(HGhost ghost, uint32_t team);
void AvGhostPlay(HGhost ghost, uint32_t sequence, float duration);
void AvGhostPlaySequence(HGhost ghost, uint32_t id);
// Out of the agent-ghost table at once; the end after the delay (0: on
// the clock's next step).
void AvGhostEndAfter(HGhost ghost, float seconds);
// Ends at once, without letting the effects die out. Ending an ended
// ghost does nothing.
void AvGhostEnd(HGhost ghost);
// Called when the duration is over, before the ghost starts ending.
void AvGhostSetEndCallback(HGhost ghost, void (*callback)(HGhost ghost, IAgentView::CTrigger* trigger));
// The first ghost registered for the agent (kAvGhostSurface and followed),
// as a new handle; null for none.
HGhost AvGhostOfAgent(AgentId agent);
bool AvGhostIsLive(HGhost ghost);
HModel AvGhostGetModel(HGhost ghost);  // not duplicated; null once ended
uint32_t AvGhostGetFlags(HGhost ghost);
Vec3 AvGhostGetPosition(HGhost ghost);
Vec2 AvGhostGetFacing(HGhost ghost);

// Once a frame from the views' draw: releases last frame's ended ghosts,
// places and advances the live ones and adds their graphics models to list
// (a reference each). True when the list grew.
bool AvGhostUpdateAll(Array<HHandle>* list, float dt);
// Ends every ghost and frees the records; handles still held keep their
// records until closed.
void AvGhostShutdown();
uint32_t AvGhostLiveCount();
// The views' start puts the ghosts in their frame places.
void AvGhostPlugIn();
