#pragma once
#include "Agent.h"
#include "Array.h"
#include "List.h"
#include "MapOverlay.h"
#include "MdlApi.h"
#include "Partition.h"
#include "RtlMath.h"
#include <cstddef>
#include <cstdint>
#include "FrPayload.h"

// The base of every agent view: the view owns the agent's model, follows
// the agent's position and facing in the display world, fades with the
// camera's distance, answers picking and filter queries, keeps the agent's
// label up to date and reports floating texts to the UI. The manager
// (AvManager.h) owns every view and drives them each frame. Main event
// context only.

constexpr uint32_t kAvTypeChar = 219;
constexpr uint32_t kAvTypeGadget = 512;
constexpr uint32_t kAvTypeItem = 1024;

enum : uint32_t {
    kAvFlagGroundFailed = 0x1,  // the next update queries the ground again
    kAvFlagModelDrawn = 0x2,    // drawn and hit-tested by its geometry
    kAvFlagTranslucent = 0x4,
    kAvFlagHover = 0x8,
    kAvFlagSelected = 0x10,
    kAvFlagNearFocus = 0x20,  // strictly within 1500 units of the focus point
    kAvFlagAlignGround = 0x40,
    kAvFlagMarked = 0x80,
    kAvFlagHighlighted = 0x100,
    kAvFlagHidden = 0x200,
    kAvFlagFilterA = 0x400,
    kAvFlagLabelSuppressed = 0x800,
    kAvFlagFilterB = 0x1000,
    kAvFlagTurnedUp = 0x2000,    // towards a larger angle this frame
    kAvFlagTurnedDown = 0x4000,  // towards a smaller or equal one
    kAvFlagType8000 = 0x8000,    // gadget open, item landed
    kAvFlagType10000 = 0x10000,  // item reserved for pickup
    kAvFlagType20000 = 0x20000,  // gadget disabled
};

// A label line from GetLabel; a null text shows no label.
struct AvLabelRecord {
    const uint16_t* text;
    uint32_t alwaysVisible;
    uint32_t colour;
    uint32_t faintColour;
    uint32_t extra;
};

struct AvHighlight {
    uint32_t colour;  // ARGB
    uint32_t ringKind;
};

// Payload of the label events; valid only during the broadcast.
struct AvLabelEvent {
    AgentId agent;
    uint32_t visible;
    uint32_t visibleAgain;
    const uint16_t* text;
    int32_t style;  // -4 selected, -5 marked, -6 otherwise
    uint32_t colour;
    uint32_t extra;
    uint32_t selected;  // 0x100 or 0
    const uint16_t* secondText;
    uint32_t secondColour;
    uint32_t secondExtra;
};
static_assert(sizeof(AvLabelEvent) == (sizeof(void*) == 4 ? 44 : 56));

// Payload of the floating texts (0x1000000d, 0x1000000f, 0x10000011):
// the agent, one word, the text (null for none), then eight words; words
// that carry nothing are 0. Valid only during the broadcast.
struct AvFloatEvent {
    AgentId agent;
    uint32_t word1;
    const uint16_t* text;
    uint32_t words[8];
};
static_assert(sizeof(AvFloatEvent) == (sizeof(void*) == 4 ? 44 : 48));

// The observed agent and the marker the character client keeps under its
// number (valid only during the broadcast).
struct AvObserveEvent {
    AgentId agent;
    float x, y;
    uint32_t plane, word;
};
static_assert(sizeof(AvObserveEvent) == 20);

// UI events of the views: payloads on the sender's stack, valid only during
// the broadcast. The character client also sends kAvEventCharViewCreated
// when the controlled agent's model was refreshed.
inline constexpr FrEvent<AgentId> kAvEventCharViewCreated{0x10000007};
inline constexpr FrEvent<AgentId> kAvEventCharViewDestroyed{0x10000008};
inline constexpr FrEvent<const AvFloatEvent*> kAvEventPostText{0x1000000D};
inline constexpr FrEvent<const AvFloatEvent*> kAvEventPostCombat{0x1000000F};
inline constexpr FrEvent<const AvFloatEvent*> kAvEventPostBubble{0x10000011};
inline constexpr FrEvent<const AvLabelEvent*> kAvEventLabelShown{0x10000019};
inline constexpr FrEvent<AgentId> kAvEventLabelHidden{0x1000001A};
inline constexpr FrEvent<const AvLabelEvent*> kAvEventLabelChanged{0x1000001B};
inline constexpr FrEvent<AgentId> kAvEventControlledAgent{0x10000022};
inline constexpr FrEvent<const AvObserveEvent*> kAvEventObserveAgent{0x1000006F};

class IAgentView;

// Where the view sits in the manager's partition: the partition's member
// is this record, whose entry comes first.
struct AvPartitionTag {
    IPartition::Entry entry;
    IAgentView* view;
};

class IAgentView {
public:
    struct CTrigger;
    // The character part's records (AvChar.h).
    struct CCharData;
    struct ActionChar;
    struct EffectChar;
    // Attached models and waiting ghost requests (AvAttach.h).
    struct LinkObject;
    struct PendingGhost;

    IAgentView(AgentId agent, uint32_t typeCode);
    IAgentView(const IAgentView&) = delete;
    IAgentView& operator=(const IAgentView&) = delete;

    virtual void GetHighlight(uint32_t emphasised, AvHighlight* out);
    // second is asked only when the view is selected; either may be null.
    virtual void GetLabel(AvLabelRecord* main, AvLabelRecord* second);
    virtual ~IAgentView();
    virtual void Update(float dt);
    virtual void Flush();
    // distance: in, the reach; out, lowered to the hit.
    virtual bool HitTestRay(Vec3 origin, Vec3 direction, float* distance);
    // Non-zero when models were added to list.
    virtual uint32_t GatherModels(uint32_t culled, float dt, Array<HModel>* list) = 0;
    virtual bool MatchesFilter(uint32_t mask, float* weight);
    virtual void OnTrigger(CTrigger* trigger);

    struct Bounds {
        float radius;
        float height;
    };
    struct AltitudeQuery {
        float x, y;
        uint32_t plane;
        uint32_t fourth;
    };

    List attachments;  // the derived classes' records; emptied at destruction
    AvPartitionTag partitionTag;
    ListLink typeLink;   // in the manager's character or other list
    ListLink cycleLink;  // in the target cycle; self-linked when in none
    AgentId agentId;
    float groundAltitude;  // ground under the view minus 1.0
    Bounds bounds[3];      // [1] is the pick cylinder and partition radius
    float facingAngle;
    Vec2 facing;
    uint32_t flags;
    uint32_t plane;
    HModel model;
    Vec3 groundNormal;
    uint8_t visibility;  // handed to the model; 255 until set, 0 neither drawn nor picked
    uint8_t opacity;     // the view's own; the upper bound of visibility
    AltitudeQuery altitudeQuery;
    Vec3 position;  // z grows downwards
    uint16_t modelCount;
    uint16_t modelFirst;
    float scale;
    HMapOverlay selectionMarker;
    uint32_t typeCode;
    Vec3 velocity;
    Vec3 basisForward;
    Vec3 basisUp;

    float PickRadius() const { return bounds[1].radius; }
    float PickHeight() const { return bounds[1].height; }
};

// Link offsets inside the view. It has a vtable, so the language leaves
// offsetof to the compiler, which lays such a class out plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kAvTypeLinkOffset = int32_t(offsetof(IAgentView, typeLink));
constexpr int32_t kAvCycleLinkOffset = int32_t(offsetof(IAgentView, cycleLink));
#pragma GCC diagnostic pop

// The label rule: shown when not hidden and either strongly (hover,
// selected, marked, highlighted or filter A) or faintly (near the focus
// and filter B, unless suppressed).
bool AvLabelShown(uint32_t flags);
bool AvLabelFaint(uint32_t flags);
int32_t AvLabelStyle(uint32_t flags);

// Sets or clears bits; a change of the word re-evaluates the label.
void AvViewSetFlags(IAgentView* view, uint32_t bits, bool on);
void AvViewNotifyLabel(IAgentView* view, uint32_t oldFlags, uint32_t newFlags, bool force);
void AvViewSetSelected(IAgentView* view, bool on);
void AvViewSetMarked(IAgentView* view, bool on);
void AvViewSetHighlighted(IAgentView* view, bool on);
void AvViewShowMarker(IAgentView* view, uint32_t emphasis);
void AvViewRemoveMarker(IAgentView* view);
// Keeps a duplicate of model (null for none).
void AvViewSetModel(IAgentView* view, HModel model);
// scale 0 stands for 1; applyToModel also scales the model.
void AvViewSetScale(IAgentView* view, float scale, bool applyToModel);
void AvViewSetGroundAlign(IAgentView* view, bool on);
void AvViewSetOpacity(IAgentView* view, uint8_t opacity);
void AvViewSetTranslucent(IAgentView* view, bool on);
// Hands the model to the manager, which closes it at the start of the next
// update, so that this frame's draw list stays valid.
void AvViewReleaseModel(IAgentView* view);
// The ground under a placement {x, y, plane, fourth}, cached per point:
// the altitude minus 1.0 and the normal when asked.
float AvViewGetGroundAltitude(IAgentView* view, const AgPos& point, Vec3* normal);
void AvViewGetAttachPoint(IAgentView* view, uint32_t linkKey, Vec3* point);
// Velocity x and y, and z = (height above the ground) x 10.
void AvViewGetMotion(IAgentView* view, Vec3* motion);
// The hover test: a ray passing within the pick cylinder grown by
// tolerance x the distance along the ray.
bool AvViewHitTestHover(const IAgentView* view, Vec3 origin, Vec3 direction, float maxDistance, float tolerance);
bool AvViewHitTestModel(const IAgentView* view, HGrModel model, Vec3 origin, Vec3 direction, float* distance);
// The distance fade of the camera: faded from 4750 to 5000 units, gone
// beyond.
void AvViewUpdateVisibility(IAgentView* view);
// Places the model at the position with the basis.
void AvViewPlaceModel(IAgentView* view);

// Floating texts, sent while views are shown, the camera is within 5000
// units and the opacity is 2 or more.
void AvViewPostText(IAgentView* view, uint32_t kind, const uint16_t* text, uint32_t colour, uint32_t a, uint32_t b);
// A floating number: its record carries the kind in word 1 and the number
// (a signed value) in word 9, with the other agent in word 8; a skill's
// number names the skill (word 2) and shows its icon (word 6).
void AvViewPostCombat(IAgentView* view, uint32_t number, AgentId other, uint32_t kind);
void AvViewPostSkill(IAgentView* view, uint32_t skill, uint32_t number, AgentId other, uint32_t kind);
void AvViewPostBubble(IAgentView* view, const uint16_t* text, uint32_t colour, uint32_t size, uint32_t kind);

// ---- View clock and triggers ----------------------------------------------

// A timed callback on the views' clock: it calls OnTrigger of the view of
// agent, or callback when agent is 0.
struct IAgentView::CTrigger {
    void* queue;     // the due-time queue while queued, else null
    uint32_t row;    // its place in the queue
    float due;       // seconds of the views' clock
    ListLink ownerLink;
    AgentId agent;
    uint32_t fired;
    uint32_t kind;  // 0-21
    void (*callback)(CTrigger* trigger);
    uint32_t user1;
    uint32_t user2;
    List waiting;  // records that wait for the trigger; their ListLink comes first
};

constexpr uint32_t kAvTriggerKinds = 22;
constexpr int32_t kAvTriggerOwnerLinkOffset = int32_t(offsetof(IAgentView::CTrigger, ownerLink));

void AvClockReset();
double AvClockNow();
// Advances the clock, then fires every trigger due at or before it,
// including those queued by the receivers while firing.
void AvClockAdvance(double dt);
IAgentView::CTrigger* AvTriggerSchedule(uint32_t kind, AgentId agent, float delay, uint32_t user1, uint32_t user2);
IAgentView::CTrigger* AvTriggerScheduleCall(uint32_t kind, void (*callback)(IAgentView::CTrigger*), float delay,
                                            uint32_t user1, uint32_t user2);
void AvTriggerFireNow(IAgentView::CTrigger* trigger);
// A trigger that is firing is freed by its firing, not here.
void AvTriggerCancel(IAgentView::CTrigger* trigger);
// Whether a pending trigger of the kind fires (true) or is cancelled when
// its view is flushed.
bool AvTriggerFiresOnFlush(uint32_t kind);
// For a view's Flush: its triggers (linked through ownerLink) fire or are
// cancelled by kind.
void AvTriggerFlushOwned(List* owned);
uint32_t AvTriggerPendingCount();
// Frees every pending trigger without firing it.
void AvTriggerShutdown();
