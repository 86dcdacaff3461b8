#pragma once
#include "Agent.h"
#include "Map.h"
#include <cstdint>

// The character object: one CharBase for every character agent (agent type
// 1: players, heroes, henchmen, creatures), made by the character client's
// type callback before the agent enters the world and gone when it leaves.
// It makes and removes the agent's view, follows the server's control
// flags and, for the one character the player controls, runs the client's
// side of movement: keyboard steering and click-to-move become paths for
// the agent track at once, each finished path passes the next buffered
// waypoint on, and the character turns towards where it walks, telling the
// server of its keyboard and auto-face turns with message 0x46.

// Move types from the steering direction: 1 forward (also no input),
// 2 forward-left, 3 forward-right, 4 back, 5 back-left, 6 back-right,
// 7 left, 8 right.
enum : uint32_t {
    kCharBaseMoveForward = 1,
    kCharBaseMoveRight = 8,
    kCharBaseWaypoints = 8,
    kCharBasePathPoints = 9,  // asked of the map for one path
    kCharBaseEquipSlots = 9,
};

// Character flags the movement reads: the character cannot act (movement
// and turning stop); the server moves it.
constexpr uint32_t kCharBaseFlagCannotAct = 0x10;
constexpr uint32_t kCharBaseFlagServerMoves = 0x100;

// State bits.
enum : uint32_t {
    kCharBaseHeld = 1u << 0,        // held in place by the server (value kind 8)
    kCharBaseControlled = 1u << 1,  // the character the player controls
    kCharBaseAutoFace = 1u << 2,    // turn towards the wanted heading when standing
    kCharBaseKeepCache = 1u << 3,   // the NPC keeps its agent cache record in towns
    kCharBaseNpcFlag5 = 1u << 4,    // the NPC record's flag 0x20
    kCharBaseNoTurn = 1u << 5,      // the agent is never turned towards anything
    kCharBaseInParty = 1u << 6,     // in the party list when it entered
    // The server's data about it did not hold together (a key naming no NPC
    // or player, a group other than the own one): no view, never controlled.
    kCharBaseRefused = 1u << 31,
};

// The timers, as bits of the timer flag word and indices of the due times.
enum : uint32_t {
    kCharBaseTimerTurnCheck = 0,
    kCharBaseTimerHeading = 1,
    kCharBaseTimers = 2,
};
constexpr uint32_t kCharBaseTurnCheckDelay = 250;
constexpr uint32_t kCharBaseHeadingDelay = 100;
// The heading follows the walk while steering was this recent.
constexpr uint32_t kCharBaseHeadingWindow = 2000;
// A target pick counts as recent this long.
constexpr uint32_t kCharBasePickRecent = 2500;

// Turning at full factor: 2pi/3 radians a second.
constexpr float kCharBaseTurnSpeed = 2.0943952f;
// Below this factor a heading difference is not worth a turn.
constexpr float kCharBaseMinTurn = 0.1f;
// Walking closer to the start than this makes a path point not worth going to.
constexpr float kCharBaseNearStart = 1.0f;
// How far a click-to-move path may lead.
constexpr float kCharBasePathCost = 10000.0f;

struct CharBaseWaypoint {
    float x, y;  // both +infinity: empty
    uint32_t plane;
    uint32_t reserved;
};

// Where the object's movement goes: the agent engine's track and timer and
// the map. Tests put their own.
struct CharBaseTrack {
    // Gives the track a path; sequence comes back when it is finished.
    void (*setPath)(AgentId agent, const CharBaseWaypoint* points, uint32_t count, float speed, uint32_t moveType,
                    uint32_t sequence);
    // Only settles the track where the agent stands.
    void (*settle)(AgentId agent);
    void (*turn)(AgentId agent, float angle, float rate);
    void (*stopTurning)(AgentId agent);
    void (*facing)(AgentId agent, float facing[2]);
    void (*velocity)(AgentId agent, float velocity[2]);
    void (*position)(AgentId agent, AgPos* position);
    // Up to max path points along the move from the start (the map's trace).
    uint32_t (*pathAlong)(const MapPlanePos* from, const float move[2], uint32_t max, MapPlanePos* points);
    float (*walkDistance)(const MapPlanePos* from, const MapPlanePos* to);
    // Up to max path points from the start to the point (the map's search).
    uint32_t (*pathTo)(const MapPlanePos* from, const MapPlanePos* to, uint32_t max, MapPlanePos* points);
    // The steering target and move type given to the track.
    void (*setTarget)(AgentId agent, const float target[2], uint32_t moveType);
    // The agent time, and the agent timer: the node is due at the earliest
    // of the times whose bit is in mask (none: it leaves the timer).
    uint32_t (*time)();
    void (*schedule)(AgTimerNode* node, uint32_t mask, uint32_t count, const uint32_t* due);
};
// The agent system and the map; null puts them back.
void CharBaseSetTrack(const CharBaseTrack* track);

// The character object. Built by CharBaseCreate, gone with CharBaseDestroy
// (or the agent's leave); the timer callback serves both timers.
class CharBase : public AgTimerNode {
public:
    CharBase() = default;
    ~CharBase() override = default;
    void OnTimer() override;

    AgentId agent = 0;
    // 0x20000000 + index: a non-player character (the NPC table);
    // 0x30000000 + player number: a player; anything else is refused.
    uint32_t key = 0;
    uint32_t spare = 0;  // value kind 13
    // Behaviour words: the equipment (an item id per slot) and the slot-0
    // item's type, 46 without one.
    uint32_t slots[kCharBaseEquipSlots] = {};
    uint32_t kind = 46;
    float heading[2] = {};    // wanted heading, 0 none; the agent's facing when it enters
    float steer[2] = {};      // direction of the last steering input
    uint32_t lastMoveType = kCharBaseMoveForward;
    uint32_t pathMoveType = kCharBaseMoveForward;  // of the current path
    uint32_t state = 0;       // kCharBase* state bits
    uint32_t sequence = 0;    // of the last path given to the track; 0 after the waypoints are cleared
    float speedFactor = 1.0f;  // of the current move type
    CharBaseWaypoint waypoints[kCharBaseWaypoints] = {};
    AgPos pick = kAgNoPos;    // where the last picked target stood
    float turnRate = 0;       // keyboard turn rate last asked, 0 none
    float sentAngle = 0, sentFactor = 0;  // last message 0x46
    uint32_t charFlags = 0;   // the server's character flags
    uint32_t due[kCharBaseTimers] = {};   // agent time
    uint32_t timerFlags = 0;  // bit per armed timer
    uint32_t lastTimer = 0;   // agent time of the last timer callback
    uint32_t inTimer = 0;     // the timer callback runs
    uint32_t pickTime = 0;    // of the last target pick, 0 never
    uint32_t activityTime = 0;  // of the last steering activity
    uint32_t actionValue = 0;   // value kinds 5, 51 and 61; 0 after 4, 50 and 60
    float steerTarget[2] = {};  // the last steering target given to the track
    // What the client's own windows keep on the character.
    uint32_t overrideRef = 0;    // non-zero while disguised
    uint32_t compositeMask = 0;
    uint32_t actionFlags = 0;    // the player's own: bit 0 kept by the base module, bit 2 set by the UI
    uint32_t goal[2] = {};       // the UI's goal pair for the own character
    uint32_t syncTime = 0;       // agent time of the last position sync, 0 none
    CharBase* next = nullptr;    // the context's list
};

// A fresh object: move types 1, speed factor 1.0, empty waypoints, the
// character flags given.
void CharBaseInit(CharBase* base, AgentId agent, uint32_t key, uint32_t charFlags);

// The move type of a steering input: forward and side, each by sign
// (forward > 0 ahead, side < 0 left).
uint32_t CharBaseMoveType(float forward, float side);
// 1.0 for types 1 to 3, 0.66 for 4 to 6, 0.75 for 7 and 8.
float CharBaseSpeedFactor(uint32_t moveType);
// How fast to walk while turning towards the first waypoint: the dot of the
// unit direction there with the last steering direction, plus 0.01,
// clamped to [0.33, 1].
float CharBaseTurnFactor(const float toWaypoint[2], const float lastSteer[2]);
// The auto-face turn for a heading difference (radians, any range): the
// difference wrapped to [-pi, pi], in thirds of a half turn (b); factor
// 1 from b = 0.5 up, else 2b. *b may be null.
float CharBaseFaceFactor(float difference, float* b);

// The first point of a path worth walking to: points within walking
// distance 1 of the start on its plane are passed over; count when none is.
uint32_t CharBaseFirstPoint(const MapPlanePos* start, const MapPlanePos* points, uint32_t count);

// Keyboard steering of the controlled character along direction (scaled)
// with its move type: 1 when the track got a path, 0 when none was made
// (the caller then stops the character). A character that cannot act,
// that the server moves or holds in place only has its track settled (0).
uint32_t CharBaseSteer(CharBase* base, const MapPlanePos* from, const float direction[2], uint32_t moveType);
// Click-to-move of the controlled character: turns its wanted heading
// there and walks a path to the point; 1 when the track got a path (or the
// point is within walking distance 1), 0 when none was made or the
// character may not walk.
uint32_t CharBaseMoveToPoint(CharBase* base, const MapPlanePos* point);
// Stops the character's movement; the controlled one tells the windows.
void CharBaseStop(CharBase* base);
// Stops the agent at its track, nothing more.
void CharBaseStopAgent(CharBase* base);
// The track finished the path with that sequence number.
void CharBaseOnPathDone(CharBase* base, uint32_t sequence);
// The track was reset: the buffered path goes.
void CharBaseOnTrackReset(CharBase* base);
// Keyboard turning: 0 stops, the sign gives the direction.
void CharBaseTurn(CharBase* base, float rate);
// Auto-face on or off; on arms the turn check unless the views block it.
void CharBaseSetAutoFace(CharBase* base, uint32_t on);
// The server's character flags: when the character can no longer act its
// movement stops and its keyboard turn ends (told while the old flags still
// let it turn); when it can act again the turn check is armed; when the
// server takes its movement over, the movement stops.
void CharBaseSetFlags(CharBase* base, uint32_t flags);
// The character-value kinds that concern the object: 4 and 50 a target
// pick, 60 clears the value, 8 held in place, 13 the spare word.
void CharBaseSetValue(CharBase* base, uint32_t kind, AgentId other, uint32_t value);
// Kinds 5, 51 and 61 store the value.
void CharBaseSetValue2(CharBase* base, uint32_t kind, uint32_t value);
// Slot at most 8.
void CharBaseSetEquipment(CharBase* base, uint32_t slot, uint32_t item);
// A target pick stored less than 2500 (agent time) ago.
bool CharBaseRecentlyPicked(const CharBase* base);
// Empties the waypoint buffer; the sequence number goes back to 0.
void CharBaseClearWaypoints(CharBase* base);
// The timers: the turn check (controlled, not held, able to act, not
// already armed) and the heading refresh (controlled and able to act).
void CharBaseArmTurnCheck(CharBase* base);
void CharBaseArmHeadingRefresh(CharBase* base);

// The agent's life as the agent engine tells it: it enters the world (its
// view is made and, for the player's own key, it becomes the controlled
// character), the server changes its control flags (bit 0 control, bit 1
// a fresh own character), or it leaves (its view goes, the context forgets
// it). The object itself goes after the leave.
void CharBaseOnEnter(CharBase* base);
void CharBaseOnControl(CharBase* base, uint32_t flags);
void CharBaseOnLeave(CharBase* base);
