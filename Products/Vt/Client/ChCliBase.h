#pragma once
#include "Agent.h"
#include "Map.h"
#include <cstdint>

// The controlled character's movement on the client: keyboard steering and
// the paths it makes, the turn factors and the turn message 0x46. The
// rules here are what the character object applies; the object itself
// holds a CharBase record per character agent.

// Move types from the steering direction: 1 forward (also no input),
// 2 forward-left, 3 forward-right, 4 back, 5 back-left, 6 back-right,
// 7 left, 8 right.
enum : uint32_t {
    kCharBaseMoveForward = 1,
    kCharBaseMoveRight = 8,
    kCharBaseWaypoints = 8,
    kCharBasePathPoints = 9,  // asked of the map for one path
};

// Character flags the movement reads: the character cannot act (movement
// and turning stop); the server moves it.
constexpr uint32_t kCharBaseFlagCannotAct = 0x10;
constexpr uint32_t kCharBaseFlagServerMoves = 0x100;

// State bits.
enum : uint32_t {
    kCharBaseHeld = 1u << 0,        // held in place by the server
    kCharBaseControlled = 1u << 1,  // the character the player controls
    kCharBaseAutoFace = 1u << 2,
    kCharBaseNoTurn = 1u << 5,
};

// Turning at full factor: 2pi/3 radians a second.
constexpr float kCharBaseTurnSpeed = 2.0943952f;
// Below this factor a heading difference is not worth a turn.
constexpr float kCharBaseMinTurn = 0.1f;
// Walking closer to the start than this makes a path point not worth going to.
constexpr float kCharBaseNearStart = 1.0f;

struct CharBaseWaypoint {
    float x, y;  // both +infinity: empty
    uint32_t plane;
    uint32_t reserved;
};

// Where the object's movement goes: the agent's track. Tests put their own.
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
};
// The agent system and the map; null puts them back.
void CharBaseSetTrack(const CharBaseTrack* track);

struct CharBase {
    AgentId agent;
    uint32_t key;
    uint32_t state;           // kCharBase* state bits
    uint32_t charFlags;       // the server's character flags
    float steer[2];           // direction of the last steering input
    float steerTarget[2];     // the last steering target given to the track
    uint32_t lastMoveType;    // 1 to 8
    uint32_t pathMoveType;    // of the current path
    uint32_t sequence;        // of the last path given to the track; 0 after the waypoints are cleared
    float speedFactor;        // of the current move type
    CharBaseWaypoint waypoints[kCharBaseWaypoints];
    float turnRate;           // keyboard turn rate last asked, 0 none
    float sentAngle, sentFactor;  // last message 0x46
};

// A fresh record: move types 1, speed factor 1.0, empty waypoints.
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
// The track finished the path with that sequence number.
void CharBaseOnPathDone(CharBase* base, uint32_t sequence);
// Keyboard turning: 0 stops, the sign gives the direction.
void CharBaseTurn(CharBase* base, float rate);
// The server's character flags: when the character can no longer act its
// movement stops and its keyboard turn ends (told while the old flags still
// let it turn); when the server takes its movement over, the movement stops.
void CharBaseSetFlags(CharBase* base, uint32_t flags);
// Empties the waypoint buffer; the sequence number goes back to 0.
void CharBaseClearWaypoints(CharBase* base);
