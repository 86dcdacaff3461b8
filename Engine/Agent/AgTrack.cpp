/*
 * Keeps a chain of timed motion points for each agent, newest first, and uses it in two ways. For
 * agents the player drives, the chain holds predictions recorded from the display world, and later
 * server updates must fall near them. For every other agent it holds the server world's motion,
 * which AgTrackUpdate replays onto the display copy each frame by snapping or redirecting it.
 * AgTrackOnMotion routes each motion change to AgTrackRecord or AgTrackMatch, and a failed match
 * releases the agent and resyncs every display copy. Points come from a list of fixed-size blocks
 * shared by all records, and AgTrackRate scales each frame's time in 32nds with a carried
 * remainder.
 */
#include "AgLocal.h"
#include "EdError.h"
#include "Map.h"
#include "Mem.h"
#include "PathChunk.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// The tracker keeps the display world close behind the server world
// without jumps. It paces the display clock, lets the player's commands
// act at once on the agents the player drives and checks the server's
// later word on them against those predictions, and steers every other
// agent's display copy along the server world's recorded motion.

// The display clock runs at 31, 32 or 33 32nds of the frame time, so that
// it stays between this far behind and this far ahead of the server world.
constexpr int32_t kAgLagBehind = 250;
// A displayLag above kAgLagBehind picks rate 33 to catch up, one below kAgLagAhead picks 31, and
// anything between keeps 32.
constexpr int32_t kAgLagAhead = -50;
// Without a server time step for this long the display world slows down,
// and it stands still from the second mark on.
constexpr uint32_t kAgStarving = 1250;
constexpr uint32_t kAgStarved = 3250;
// The rate falls linearly from 32 to 0 over these 2000 ms: at 2250 ms of starvation it is 32 -
// 1000 * 32 / 2000 = 16, which is half speed.
constexpr uint32_t kAgSlowdownMs = kAgStarved - kAgStarving;
// Rates are in 32nds of the frame time, so 32 is real time.
constexpr uint32_t kAgRateFull = 32;

// Codes handed to AgMsgSendClock when starvation crosses kAgStarving, the first going up and the
// second coming back down.
constexpr uint32_t kAgMsgStarving = 0x0C;
constexpr uint32_t kAgMsgFed = 0x0D;

// A server update this close to a recorded prediction confirms it.
constexpr float kAgMatchRadius = 100;
// A misprediction this far (walking) from the server's copy cannot be
// walked back to and ends the prediction.
constexpr float kAgMatchWalk = 300;
// WalkToward returns at most this many traced points; AgTrackMatch uses only the first.
constexpr uint32_t kAgMatchWalkPoints = 4;
// A display copy farther than this from its recorded path is put back.
constexpr float kAgSnapDistance = 25;
// The steering looks this far around the display time.
constexpr uint32_t kAgWindowMs = 250;
// An unchanged state within this of the head adds no point; a head older
// than the refresh age is recorded afresh.
constexpr uint32_t kAgSameStateMs = 2500;
// Because 3333 exceeds 2500, a head refreshed by AgTrackUpdate always fails the same-state test in
// AgTrackRecord, so a new point is added.
constexpr uint32_t kAgRefreshMs = 3333;
// A block whose newest point is older than this may be reused.
constexpr uint32_t kAgRecycleMs = 5000;

// Every function here works on the one tracker held in the current agent context.
static AgTrack* Track() {
    return &AgContextGet()->track;
}

// The reserved word is ignored.
static bool SamePos(const AgPos& a, const AgPos& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

// A point with zero velocity is a single spot; any other point is a segment running to the next
// newer point.
static bool Standing(const float velocity[2]) {
    return velocity[0] == 0 && velocity[1] == 0;
}

static float DistanceSq(const AgPos& a, const AgPos& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

static MapPlanePos PlanePos(const AgPos& p) {
    return {p.x, p.y, p.plane, nullptr};
}

// Without a loaded map the straight-line distance is capped at limit + 1, so a caller's "> limit"
// test still reads a far position as out of reach.
float AgWalkDistance(const AgPos& from, const AgPos& to, float limit) {
    if (!MapIsLoaded())
        return std::min(std::sqrt(DistanceSq(from, to)), limit + 1);
    MapPlanePos a = PlanePos(from), b = PlanePos(to);
    return MapQueryPathDistance(&a, &b, limit, 0);
}

// The straight walk over the path data from one position toward another,
// cut to limit; without a map the way is open.
static uint32_t WalkToward(const AgPos& from, const AgPos& to, float limit, AgPos points[kAgMatchWalkPoints]) {
    // The move is cut to limit along its own direction: from (0,0) toward (600,0) with limit 300
    // it becomes (300,0).
    float move[2] = {to.x - from.x, to.y - from.y};
    float length = std::sqrt(move[0] * move[0] + move[1] * move[1]);
    if (length > limit) {
        move[0] *= limit / length;
        move[1] *= limit / length;
    }
    if (!MapIsLoaded()) {
        // The single point keeps the target's plane.
        points[0] = {from.x + move[0], from.y + move[1], to.plane, 0};
        return 1;
    }
    MapPlanePos start = PlanePos(from);
    MapPlanePos walked[kAgMatchWalkPoints];
    uint32_t count = 0;
    // A count of 0 means nothing could be traced, and AgTrackMatch then rejects the walk.
    MapTraceMove(&start, move, kPathWalkStraight, kAgMatchWalkPoints, &count, walked);
    for (uint32_t i = 0; i < count; ++i)
        points[i] = {walked[i].x, walked[i].y, walked[i].plane, 0};
    return count;
}

// Records.

AgTrackRec* AgTrackGet(AgentId agent) {
    AgTrack* track = Track();
    // Precondition: AgTrackCreateRecord has grown the table past this id.
    ASSERT(agent < track->records.count);
    return &track->records[agent];
}

void AgTrackCreateRecord(AgentId agent) {
    AgTrack* track = Track();
    // New slots are zeroed, so an id beyond every earlier one gets records with no head and no
    // locality.
    if (track->records.count <= agent) {
        uint32_t old = track->records.count;
        track->records.Grow(agent + 1 - old);
        memset(&track->records.data[old], 0, sizeof(AgTrackRec) * (agent + 1 - old));
    }
    // A reused id must not inherit the player's driving from the agent that had it before.
    if (track->lastLocal == agent)
        track->lastLocal = 0;
    AgTrackRec* record = &track->records[agent];
    record->target[0] = record->target[1] = 0;
    record->targetMoveType = 0;
    // recordCount counts live records; when AgTrackDeleteRecord takes it back to 0, the whole
    // tracker is reset.
    ++track->recordCount;
}

static void FreeBlocks(AgTrack* track) {
    while (AgTrackBlock* block = track->oldest) {
        track->oldest = block->next;
        MemFree(block);
    }
    track->newest = nullptr;
}

void AgTrackDeleteRecord(AgentId agent) {
    AgTrack* track = Track();
    ASSERT(track->recordCount);
    *AgTrackGet(agent) = {};
    // Only the deletion of the last record frees the point blocks and the table.
    if (--track->recordCount)
        return;
    // These are reset so the next set of agents starts with no carried rate remainder, no driven
    // agent and no starvation edge pending.
    track->rateRemainder = 0;
    track->lastLocal = 0;
    track->previousStarvation = 0;
    FreeBlocks(track);
    track->records.Free();
}

void AgTrackFree(AgTrack* track) {
    FreeBlocks(track);
    track->records.Free();
    track->recordCount = 0;
}

uint32_t AgTrackBlockCount() {
    uint32_t count = 0;
    for (const AgTrackBlock* block = Track()->oldest; block; block = block->next)
        ++count;
    return count;
}

void AgTrackSetLocal(AgentId agent) {
    AgTrackRec* record = AgTrackGet(agent);
    // Calling this again for an agent already driven keeps its predictions.
    if (record->local)
        return;
    // The server history is dropped, so from now on the chain holds only predictions recorded from
    // the display world.
    record->head = nullptr;
    record->local = 1;
    // lastLocal outlives a release, so AgTrackIsLocal still answers 1 for the agent last driven.
    Track()->lastLocal = agent;
}

void AgTrackRelease(AgentId agent) {
    AgTrackRec* record = AgTrackGet(agent);
    if (!record->local)
        return;
    record->local = 0;
    // With no head, AgTrackUpdate skips the agent until the next server motion starts a new chain.
    record->head = nullptr;
}

void AgSetAgentTarget(AgentId agent, const float target[2], uint32_t moveType) {
    ASSERT(target && moveType <= 15);
    AgTrackRec* record = AgTrackGet(agent);
    record->target[0] = target[0];
    record->target[1] = target[1];
    record->targetMoveType = moveType;
}

uint32_t AgGetAgentTarget(AgentId agent, float target[2]) {
    ASSERT(target);
    const AgTrackRec* record = AgTrackGet(agent);
    target[0] = record->target[0];
    target[1] = record->target[1];
    return record->targetMoveType;
}

uint32_t AgTrackIsLocal(AgentId agent) {
    // This is true both for a driven agent and for the one driven last, even after its release.
    return AgTrackGet(agent)->local || Track()->lastLocal == agent;
}

void AgTrackResync() {
    AgContext* context = AgContextGet();
    Array<AgAgentRec*>& agents = context->worlds[kAgWorldDisplay].agents;
    // The loop starts at 1 because id 0 is never an agent.
    for (uint32_t id = 1; id < agents.count; ++id) {
        AgAgentRec* display = agents.data[id];
        if (!display || (display->flags & kAgFlagRemoved))
            continue;
        // Every agent is released, so every prediction ends, not only the one that failed.
        AgTrackRelease(id);
        // The third argument is false only for the agent last driven by the player.
        AgAgentCopyMotion(display, AgNeedAgent(kAgWorldServer, id), id != context->track.lastLocal);
    }
}

// The history point pool. A point is taken from the newest block while it
// has room; a full pool reuses its oldest block once nothing recent lies
// in it, so play allocates only while the recorded motion grows.
static bool PointsInto(const AgTrackPoint* point, const AgTrackBlock* block) {
    return point >= block->points && point < block->points + kAgTrackBlockPoints;
}

// This clears every pointer into the block before its points are overwritten: other blocks' older
// links and the records' heads. A chain that reached into the block therefore just ends earlier.
static void Recycle(AgTrack* track, AgTrackBlock* block) {
    for (AgTrackBlock* other = track->oldest; other; other = other->next) {
        if (other == block)
            continue;
        for (uint32_t i = 0; i < other->count; ++i)
            if (other->points[i].older && PointsInto(other->points[i].older, block))
                other->points[i].older = nullptr;
    }
    for (AgTrackRec& record : track->records)
        if (record.head && PointsInto(record.head, block))
            record.head = nullptr;
    // To the end of the list, empty.
    if (block != track->newest) {
        track->oldest = block->next;
        block->next = nullptr;
        track->newest->next = block;
        track->newest = block;
    }
    // With count 0 the block hands out points from its start, and TakePoint then takes from
    // track->newest, which is now this block.
    block->count = 0;
}

static AgTrackPoint* TakePoint(AgTrack* track, uint32_t time) {
    AgTrackBlock* block = track->newest;
    // A new block is needed only when there is none yet or the newest one is full.
    if (!block || block->count == kAgTrackBlockPoints) {
        AgTrackBlock* oldest = track->oldest;
        // The oldest block is reused when it is empty or its last point is more than 5000 ms old
        // by signed difference: at time 20000, a last point at 14000 gives 6000, so the block is
        // recycled.
        if (oldest && (!oldest->count ||
                       int32_t(time - oldest->points[oldest->count - 1].time) > int32_t(kAgRecycleMs))) {
            Recycle(track, oldest);
        } else {
            // Otherwise the pool grows by one block appended after newest.
            auto* fresh = static_cast<AgTrackBlock*>(MEM_ALLOC(sizeof(AgTrackBlock), 0));
            fresh->next = nullptr;
            fresh->count = 0;
            if (track->newest)
                track->newest->next = fresh;
            else
                track->oldest = fresh;
            track->newest = fresh;
        }
        block = track->newest;
    }
    // From here the newest block always has room.
    ASSERT(block->count < kAgTrackBlockPoints);
    AgTrackPoint* point = &block->points[block->count++];
    point->time = time;
    // The caller links older; a fresh point starts a chain of its own.
    point->older = nullptr;
    return point;
}

void AgTrackRecord(AgTrackRec* record, AgAgentRec* agent) {
    // An agent with no position leaves nothing to record.
    if (!AgPosIsSet(agent->base))
        return;
    uint32_t t = AgWorldTime(agent);
    AgPos p = AgAgentPosAt(agent, t);
    // A non-zero arrival time means a move is in progress, so the segment's end is the destination
    // at the arrival time.
    bool moving = agent->arrivalTime != 0;
    AgPos endPosition = moving ? agent->destination : p;
    uint32_t endTime = moving ? agent->arrivalTime : t;
    AgTrackPoint* head = record->head;
    // Within 2500 ms of the head, an unchanged end and gait add no point: the head's segment
    // already describes the motion.
    if (head && int32_t(t - head->time) <= int32_t(kAgSameStateMs) && SamePos(endPosition, record->endPosition) &&
        head->velocity[0] == agent->velocity[0] && head->velocity[1] == agent->velocity[1] &&
        head->speed == agent->speed && head->speedFactor == agent->speedFactor &&
        head->facingMode == agent->facingMode) {
        // For a standing agent, endTime moves up to now, so AgTrackFindNearest keeps treating the
        // stay as current.
        if (!moving) {
            ASSERT(Standing(head->velocity));
            record->endPosition = endPosition;
            record->endTime = endTime;
        }
        return;
    }
    // The end is written before TakePoint, and the new point becomes the head whose segment runs
    // from p to this end.
    record->endPosition = endPosition;
    record->endTime = endTime;
    // The point is stamped with the agent's world time, so both worlds' points compare on one
    // clock.
    AgTrackPoint* point = TakePoint(Track(), t);
    // Taking the point may have reused the block the old head was in.
    point->older = record->head;
    point->position = p;
    point->velocity[0] = agent->velocity[0];
    point->velocity[1] = agent->velocity[1];
    point->speed = agent->speed;
    point->speedFactor = agent->speedFactor;
    point->facingMode = agent->facingMode;
    record->head = point;
}

// Predictions.

bool AgTrackPointInRange(const AgPos& centre, const AgPos& start, const AgPos& end, float radius) {
    // Checks whether centre lies within radius of the segment from start to end: first by straight
    // distance, then by walk distance. For a segment (0,0)-(200,0) and centre (50,80), s = 0.25, q
    // = (50,0) and the squared distance 6400 is under 10000 for radius 100, so the walk check
    // decides.
    float rSq = radius * radius;
    if (start.x == end.x && start.y == end.y)
        return DistanceSq(start, centre) < rSq;
    float ax = end.x - start.x, ay = end.y - start.y;
    float s = ((centre.x - start.x) * ax + (centre.y - start.y) * ay) / (ax * ax + ay * ay);
    s = std::clamp(s, 0.0f, 1.0f);
    AgPos q = {start.x + s * ax, start.y + s * ay, start.plane, 0};
    if (DistanceSq(q, centre) >= rSq)
        return false;
    // Near the segment's end, q is set to end itself, so its plane is used for the walk.
    if (s >= 0.99f)
        q = end;
    return AgWalkDistance(centre, q, radius) <= radius;
}

bool AgTrackMatch(AgTrackRec* record, AgAgentRec* server) {
    // Precondition: only a driven agent's server copy is checked.
    ASSERT(record->local && server->world == kAgWorldServer);
    // A server move with facing mode 9, or a server copy with no position, is accepted without a
    // check.
    if ((server->arrivalTime && server->facingMode == 9) || !AgPosIsSet(server->base))
        return true;
    AgPos later = record->endPosition;
    AgTrackPoint* found = nullptr;
    // Each point's segment runs to the next newer position, starting from the end position for the
    // head. The loop keeps overwriting found, so it ends on the oldest segment that matches.
    for (AgTrackPoint* point = record->head; point; point = point->older) {
        if (AgPosIsSet(later) && AgTrackPointInRange(server->base, point->position, later, kAgMatchRadius))
            found = point;
        later = point->position;
    }
    if (found) {
        // History older than the confirmed point is cut off; later matches start from there.
        found->older = nullptr;
        return true;
    }
    // With no match, the prediction may still stand if the display copy lies within walking reach
    // of the server copy.
    AgAgentRec* display = AgNeedAgent(kAgWorldDisplay, server->id);
    AgPos a = AgAgentPosAt(server, AgWorldTime(server));
    AgPos b = AgAgentPosAt(display, AgWorldTime(display));
    // More than 300 walking units apart counts as a misprediction.
    if (AgWalkDistance(a, b, kAgMatchWalk) > kAgMatchWalk)
        return false;
    AgPos points[kAgMatchWalkPoints];
    if (!WalkToward(a, b, kAgMatchWalk, points))
        return false;
    // The first traced step from the server position toward the display one must be passable for
    // the server agent.
    return AgAgentCanPass(server, a, points[0]);
}

void AgTrackOnMotion(AgAgentRec* agent) {
    // A removal takes the agent off the map: no motion to follow.
    if (!(agent->flags & kAgFlagPlaced))
        return;
    AgTrackRec* record = AgTrackGet(agent->id);
    // For agents not driven by the player, only server-world motion is history; their display
    // motion is the steering's own output.
    if (!record->local) {
        if (agent->world == kAgWorldServer)
            AgTrackRecord(record, agent);
        return;
    }
    // A driven agent's display motion is the player's command, recorded as a prediction.
    if (agent->world == kAgWorldDisplay) {
        AgTrackRecord(record, agent);  // a prediction
        return;
    }
    if (AgTrackMatch(record, agent))
        return;
    // A misprediction is no error: the server's word stands, for every
    // display copy.
    AgTrackRelease(agent->id);
    // After the release the head is null, so this starts a fresh chain from the server copy.
    AgTrackRecord(record, agent);
    AgTrackResync();
}

// Steering.

AgPos AgTrackPointPos(const AgTrackPoint* point, const AgPos& later, uint32_t laterTime, uint32_t u) {
    // Precondition: u lies between point->time and laterTime. Before laterTime the position is
    // extrapolated by velocity in units per second: (100,0) with velocity (200,0), 250 ms on,
    // gives (150,0). At laterTime it is later exactly.
    ASSERT(int32_t(u - point->time) >= 0 && int32_t(laterTime - u) >= 0);
    if (u == laterTime)
        return later;
    float seconds = float(u - point->time) / 1000;
    return {point->position.x + point->velocity[0] * seconds, point->position.y + point->velocity[1] * seconds,
            point->position.plane, 0};
}

// Finds where the display copy should be at time t. It searches only points within 250 ms of t,
// prefers the closest candidate within 25 units of cur, and otherwise falls back to the segment
// covering t. It cuts the chain below the chosen point.
AgTrackNearest AgTrackFindNearest(uint32_t t, const AgPos& cur, const float velocity[2], AgTrackRec* record) {
    ASSERT(record->head);
    AgTrackNearest nearest = {nullptr, kAgNoPos, kAgNoPos};
    // Once the history ended more than 250 ms ago, the answer is its end position with no point
    // and no goal.
    if (int32_t(t - record->endTime) > int32_t(kAgWindowMs)) {
        nearest.position = AgPosIsSet(record->endPosition) ? record->endPosition : record->head->position;
        return nearest;
    }
    AgPos later = record->endPosition;
    uint32_t laterTime = record->endTime;
    AgTrackPoint* point = record->head;
    // Points newer than the window are skipped; each becomes the far end of the next older point's
    // segment.
    while (int32_t(point->time - t) > int32_t(kAgWindowMs)) {
        later = point->position;
        laterTime = point->time;
        if (!point->older) {
            // If even the oldest point is still in the future, the copy is put there with no goal.
            nearest.point = point;
            nearest.position = point->position;
            ASSERT(AgPosIsSet(nearest.position));
            return nearest;
        }
        point = point->older;
    }
    // Only candidates within kAgSnapDistance can win; best == none means none has yet.
    float best = kAgSnapDistance * kAgSnapDistance;
    const float none = best;
    for (; point; point = point->older) {
        // u is t clamped into this point's span.
        uint32_t u = t;
        if (int32_t(u - point->time) < 0)
            u = point->time;
        if (int32_t(u - laterTime) > 0)
            u = laterTime;
        ASSERT(uint32_t(std::abs(int32_t(u - t))) <= kAgWindowMs);
        bool still = Standing(point->velocity);
        // Until a close candidate exists, older points replace the fallback while their clamped
        // time is not before t, so it settles on the segment whose span covers t.
        if (best == none && (!nearest.point || int32_t(u - t) >= 0)) {
            nearest.point = point;
            nearest.position = AgPosIsSet(later) ? AgTrackPointPos(point, later, laterTime, u) : point->position;
            nearest.goal = still ? kAgNoPos : later;
        }
        // A standing point competes by its own position; on ties the older point wins because it
        // is visited later.
        if (still) {
            float dSq = DistanceSq(point->position, cur);
            if (dSq <= best) {
                best = dSq;
                nearest.point = point;
                nearest.position = point->position;
                nearest.goal = kAgNoPos;
            }
        } else {
            // Projects cur onto the segment; below 1 unit of length the segment is treated as its
            // start.
            float ax = later.x - point->position.x, ay = later.y - point->position.y;
            float lengthSq = ax * ax + ay * ay;
            float s = 0;
            if (lengthSq >= 1)
                s = std::clamp(((cur.x - point->position.x) * ax + (cur.y - point->position.y) * ay) / lengthSq,
                               0.0f, 1.0f);
            // The projection fraction becomes a time. For a span of 1000 ms from 1000 and s =
            // 0.25, at = 1250, which is clamped to t ± 250 and must still fall inside the span.
            int32_t span = int32_t(laterTime - point->time);
            uint32_t at = point->time + uint32_t(int32_t(std::lround(double(span) * s)));
            if (int32_t(at - (t - kAgWindowMs)) < 0)
                at = t - kAgWindowMs;
            if (int32_t(at - (t + kAgWindowMs)) > 0)
                at = t + kAgWindowMs;
            if (int32_t(at - point->time) >= 0 && int32_t(laterTime - at) >= 0) {
                AgPos q = AgTrackPointPos(point, later, laterTime, at);
                float dSq = DistanceSq(q, cur);
                if (dSq <= best) {
                    best = dSq;
                    nearest.point = point;
                    nearest.position = q;
                    nearest.goal = later;
                }
            }
        }
        // A standing display copy settles for the first close candidate; otherwise the search
        // stops at the first point starting more than 250 ms before t.
        if ((Standing(velocity) && best < none) || int32_t(t - point->time) > int32_t(kAgWindowMs))
            break;
        later = point->position;
        laterTime = point->time;
    }
    ASSERT(nearest.point && AgPosIsSet(nearest.position));
    // Older history can no longer be chosen, so its points become unreachable and age into
    // recycling.
    nearest.point->older = nullptr;
    return nearest;
}

// The recorded point's speed factor and facing mode are applied before the move, so the copy moves
// with the recorded gait.
static void MoveAlong(AgAgentRec* display, const AgTrackPoint* from, const AgPos& goal) {
    AgAgentSetGait(display, from->speedFactor, from->facingMode);
    AgAgentMoveTo(display, goal, 0, -1);
}

void AgTrackUpdate() {
    AgTrack* track = Track();
    // All steering is judged at the display world's current time.
    uint32_t t = AgWorldGet(kAgWorldDisplay)->timers.time;
    for (AgentId id = 1; id < track->records.count; ++id) {
        AgTrackRec* record = &track->records[id];
        // Records without history, including newly released ones, are left alone.
        if (!record->head)
            continue;
        if (!record->local) {
            AgAgentRec* display = AgNeedAgent(kAgWorldDisplay, id);
            if (display->flags & kAgFlagRemoved)
                continue;
            AgPos cur = AgAgentPosAt(display, t);
            AgTrackNearest nearest = AgTrackFindNearest(t, cur, display->velocity, record);
            bool aims = AgPosIsSet(nearest.goal);
            // A copy more than 25 walking units from where it should be is put there, then sent on
            // toward the goal if one remains.
            if (AgWalkDistance(nearest.position, cur, kAgSnapDistance) > kAgSnapDistance) {
                AgAgentSetPosition(display, nearest.position);
                if (aims && !AgSamePoint(nearest.goal, nearest.position))
                    MoveAlong(display, nearest.point, nearest.goal);
            } else if (aims && !AgSamePoint(nearest.goal, cur) && !AgSamePoint(nearest.goal, display->goal)) {
                // A copy close enough is only redirected when its goal differs, so the same move
                // is not reissued every frame.
                MoveAlong(display, nearest.point, nearest.goal);
            }
        }
        // A head older than 3333 ms is recorded afresh from the world that feeds this record,
        // keeping recent points inside the steering window.
        if (record->head && int32_t(t - record->head->time) > int32_t(kAgRefreshMs))
            AgTrackRecord(record, AgNeedAgent(record->local ? kAgWorldDisplay : kAgWorldServer, id));
    }
}

// The display clock.

void AgTrackRate(int32_t* elapsedMs) {
    // Precondition: the frame time is not negative.
    ASSERT(elapsedMs && *elapsedMs >= 0);
    AgContext* context = AgContextGet();
    AgTrack* track = &context->track;
    uint32_t e = uint32_t(*elapsedMs);
    // Counts the frame time since the last server time step, unscaled;
    // held at its top rather than wrapping round to fed.
    uint32_t s = context->starvation + std::min(e, ~0u - context->starvation);
    context->starvation = s;
    uint32_t rate;
    // Starvation overrides lag: at 3250 ms or more the display clock stops.
    if (s >= kAgStarved)
        rate = 0;
    else if (s >= kAgStarving)
        rate = kAgRateFull - ((s - kAgStarving) * kAgRateFull) / kAgSlowdownMs;
    else if (context->displayLag > kAgLagBehind)
        rate = kAgRateFull + 1;
    else if (context->displayLag < kAgLagAhead)
        rate = kAgRateFull - 1;
    else
        rate = kAgRateFull;
    ASSERT(rate <= kAgRateFull + 1);
    // Fractions of a millisecond carry over. At 16 ms and rate 33, the first frame gives 528,
    // which yields 16 ms with remainder 16. The next gives 544, which yields 17 ms with remainder
    // 0, so two frames advance 33 ms for 32.
    uint64_t scaled = uint64_t(e) * rate + track->rateRemainder;
    track->rateRemainder = uint32_t(scaled & 31);
    *elapsedMs = int32_t(std::min<uint64_t>(scaled >> 5, 0x7FFFFFFF));
    // The messages go out only on the frame that crosses kAgStarving, compared with the previous
    // frame's value.
    uint32_t previous = track->previousStarvation;
    if (previous < kAgStarving && s >= kAgStarving)
        AgMsgSendClock(kAgMsgStarving);
    else if (s < kAgStarving && previous >= kAgStarving)
        AgMsgSendClock(kAgMsgFed);
    track->previousStarvation = s;
}
