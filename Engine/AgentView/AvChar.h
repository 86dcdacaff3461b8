#pragma once
#include "AvAgent.h"
#include "AvApi.h"
#include "AvManager.h"
#include "Handle.h"
#include "List.h"
#include <cstdint>
#include "FrPayload.h"

// The character view: the agent view of every character the character
// client knows (players, heroes, henchmen, monsters). It owns the
// character's composite model, its animation state, the queue of actions
// that the game server reports for it and the effects those actions carry,
// its overhead bar, shadow and own sound, and the colours and texts by
// which the UI shows it. Beside the views it keeps, for every agent id, a
// small record of the server's character values that outlives the view: a
// view made later starts from it. Main event context only; no locking.

class AvCharView;
struct AvCharAnimSet;

// ---- Flags and bits -------------------------------------------------------

// The character view's own flag word (the base view's is IAgentView::flags).
enum : uint32_t {
    kAvCharCombat = 0x1,         // combat stance, kept 4 s after the last hostile event
    kAvCharAttention = 0x2,      // attention marker attached
    kAvCharControlled = 0x4,     // the controlled player's own character
    kAvCharDead = 0x8,
    kAvCharDeathEffect = 0x40,   // death effect attached
    kAvCharDeadGhost = 0x80,     // a ghost of the dead character is in the dead-ghost table
    kAvCharField6 = 0x200,       // appearance field 6 of the character is 1
    kAvCharLayer10 = 0x400,      // texture layer 10 on (team colour or glow)
    kAvCharGlow = 0x800,         // a glow holds texture layer 10
    kAvCharTeamColorOff = 0x1000,
    kAvCharHitHighlight = 0x2000,  // texture layer 8
    kAvCharInWater = 0x4000,
    kAvCharDeepWater = 0x8000,   // more than 24 units under the surface
    kAvCharDying = 0x10000,      // the death sequence starts on the next update
    kAvCharParty = 0x20000,      // a party member: a targetable ally
    kAvCharPosed = 0x40000,      // created in a pose
    kAvCharRestart = 0x100000,   // the sequence restarts with new play flags next frame
    kAvCharNewSequence = 0x200000,
    kAvCharObserved = 0x400000,  // the observer camera's focus: observed variants of effects and sounds
    kAvCharShadowDrawn = 0x800000,  // this frame's shadow rendered (and so advanced) the model
};

// The character state word (server data) and what its bits show.
enum : uint32_t {
    kAvStateLayer3 = 0x4,       // texture layer 3
    kAvStateDead = 0x10,
    kAvStateModel6 = 0x200,     // attached model type 6
    kAvStatePose = 0x1000,
    kAvStateKind10 = 0x2000,    // animation kind 10 on, 11 off
    kAvStateKind8 = 0x4000,     // animation kind 8 on, 9 off
    kAvStateTwoHanded = 0x8000,
    kAvStateHeldObject = 0x7FFF0000,
    kAvStateAnnounced = 0x80008892,  // bits whose change the UI hears of
};

// The animation bits of a character view.
enum : uint32_t {
    kAvAnimCasting = 0x1,
    kAvAnimEmote = 0x2,
    kAvAnimLoops = 0x4,
    kAvAnimMoving = 0x8,
    kAvAnimKnockedDown = 0x10,
    kAvAnimAttacking = 0x20,
    kAvAnimEndPending = 0x40,
    kAvAnimFootsteps = 0x80,
    kAvAnimAttackWindUp = 0x100,
    kAvAnimCastWindUp = 0x200,
    kAvAnimBusy = 0x400,  // the action queue waits
};

// Trigger kinds of the character views (IAgentView::CTrigger::kind).
enum : uint32_t {
    kAvTrigCombat = 1,  // combat stance ends
    kAvTrigGlow = 2,
    kAvTrigSequenceEnd = 3,
    kAvTrigAttack = 4,
    kAvTrigCast = 5,
    kAvTrigRelease = 6,
    kAvTrigSecondImpact = 7,
    kAvTrigImpact = 8,
    kAvTrigFidget = 9,
    kAvTrigFootstep = 10,
    kAvTrigHitHighlight = 13,
    kAvTrigProjectile = 14,
    kAvTrigPickUp = 16,
    kAvTrigSpark = 18,
    kAvTrigKnockDown = 19,
    kAvTrigDetachFaded = 21,
};

struct AvCharSkillTimesEvent {
    AgentId agent;
    uint32_t skill;
    float first;   // seconds: the release of a skill attack, else the activation time
    float second;  // seconds: the attack's duration of a skill attack, else the activation time
};
// Flags of the appearance block's flag word (word 4).
enum : uint32_t {
    kAvAppearanceHenchman = 0x10,
    kAvAppearanceHero = 0x20,
    kAvAppearanceFidgets = 0x200,  // fidgets of its own, seldom
    kAvAppearanceRestless = 0x8000,
};
struct AvCharShakeEvent {
    float strength;
    float seconds;
    AgentId agent;
};
struct AvCharStateEvent {
    AgentId agent;
    uint32_t state;    // the new state word & kAvStateAnnounced
    uint32_t changed;  // the changed bits among them
};
static_assert(sizeof(AvCharStateEvent) == 12);
static_assert(sizeof(AvCharSkillTimesEvent) == 16);
static_assert(sizeof(AvCharShakeEvent) == 12);

// An agent and one value of its view: the event byte, the level.
struct AvCharValueEvent {
    AgentId agent;
    uint32_t value;
};
static_assert(sizeof(AvCharValueEvent) == 8);
// An agent and the skill its view released or ended.
struct AvCharSkillEvent {
    AgentId agent;
    uint32_t skill;
};
static_assert(sizeof(AvCharSkillEvent) == 8);
struct AvCharProfessionsEvent {
    AgentId agent;
    uint32_t primary;
    uint32_t secondary;
};
static_assert(sizeof(AvCharProfessionsEvent) == 12);
// Health another character lost, as its view shows the number.
struct AvCharDamageEvent {
    uint32_t points;
    uint32_t skill;
};
static_assert(sizeof(AvCharDamageEvent) == 8);
// The screen flashes: damage the player cannot see.
struct AvCharFlashEvent {
    uint32_t colour;  // ARGB
    uint32_t count;
};
static_assert(sizeof(AvCharFlashEvent) == 8);

// UI events of the character views: payloads on the sender's stack, valid
// only during the broadcast.
inline constexpr FrEvent<const AvCharStateEvent*> kAvEventCharState{0x10000009};
inline constexpr FrEvent<const AvCharValueEvent*> kAvEventCharEventByte{0x1000000A};
inline constexpr FrEvent<const AvCharDamageEvent*> kAvEventDamageTaken{0x1000000B};
inline constexpr FrEvent<const AvCharValueEvent*> kAvEventCharLevel{0x10000014};
inline constexpr FrEvent<const AvCharProfessionsEvent*> kAvEventCharProfessions{0x1000001D};
inline constexpr FrEvent<const AvCharFlashEvent*> kAvEventDamageUnseen{0x1000001F};
inline constexpr FrEvent<const AvCharSkillEvent*> kAvEventSkillRelease{0x10000024};
inline constexpr FrEvent<const AvCharSkillEvent*> kAvEventSkillEnd{0x10000026};
inline constexpr FrEvent<const AvCharSkillTimesEvent*> kAvEventSkillTimes{0x10000027};
inline constexpr FrEvent<const AvCharShakeEvent*> kAvEventShake{0x10000072};
inline constexpr FrEvent<> kAvEventObservedDied{0x1000008B};
inline constexpr FrEvent<> kAvEventObservedRisen{0x1000008C};

// ---- Records ---------------------------------------------------------------

// One per agent id the character part has heard of; it outlives views.
struct IAgentView::CCharData {
    // The value shown is min(current, cap) clamped to 0..1.
    struct Bar {
        float capRate;      // change of the cap per second
        float currentRate;  // change of the current value per second
        float cap;          // 0..1, 1.0 at rest
        float current;      // 0..1, 1.0 at rest
        uint32_t maximum;   // points, 0 at rest
    };
    uint16_t guild;  // 0 none
    uint8_t primary;
    uint8_t secondary;
    uint8_t level;  // 255 until reported
    uint8_t team;   // 1-7 for team colours, 0 none
    uint8_t reserved;
    uint8_t pose;   // 1-5, 0 none
    Bar energy;
    Bar health;
    uint32_t state;
};

// A deferred callback: runs once every action queued before it has
// finished.
using AvCharCallback = void (*)(uintptr_t user);

// An action of a character (or of a gadget, whose views keep their own).
struct IAgentView::ActionChar {
    ListLink triggerLink;  // first: a trigger's waiting list links through it
    uint32_t type;         // 0-27
    AgentId agent;
    float time;            // the views' clock when queued
    ListLink queueLink;    // in the view's queue, later its active list
    ListLink globalLink;   // in the list of every queued action of every view
    List dependents;       // EffectChar records through causeLink
    uint32_t payload[6];
    AvCharCallback callback;  // type 16
    uintptr_t user;
};

// Something the server says happened to a character, shown when it runs.
struct IAgentView::EffectChar {
    uint32_t type;  // 0-19
    AgentId agent;
    ActionChar* cause;  // the action it waits for, or null
    ListLink queueLink;
    ListLink causeLink;
    uint32_t payload[6];
};

// The overhead bar's record (its module draws it).
struct AvCharBar {
    HHandle vertices;
    HHandle barModel;
    HHandle markerModel;
    float fill;     // 0..1
    uint32_t mode;  // 1 while the view is selected, marked or highlighted
};

// ---- The view ---------------------------------------------------------------

class AvCharView : public IAgentView {
public:
    AvCharView(AgentId agent, uint32_t typeCode);
    ~AvCharView() override;

    void GetHighlight(uint32_t emphasised, AvHighlight* out) override;
    void GetLabel(AvLabelRecord* main, AvLabelRecord* second) override;
    void Update(float dt) override;
    void Flush() override;
    bool HitTestRay(Vec3 origin, Vec3 direction, float* distance) override;
    uint32_t GatherModels(uint32_t culled, float dt, Array<HModel>* list) override;
    bool MatchesFilter(uint32_t mask, float* weight) override;
    void OnTrigger(CTrigger* trigger) override;

    List actionQueue;    // not yet started, oldest first (queueLink)
    List activeActions;  // started, waiting for a trigger or an animation (queueLink)
    uint32_t animKind = 63;  // 0-62, 63 none
    float animSpeed = 1.0f;
    AvCharAnimSet* animSet = nullptr;
    AvCharAnimSet* costumeAnimSet = nullptr;  // used in place of the first while set
    float attackFactors[2] = {0, 1.0f};
    uint32_t nameRef = 0;     // 0x20000000 + n an NPC, 0x30000000 + n a player
    uint32_t costumeRef = 0;  // the creature worn as a costume, 0 none
    HHandle composite = nullptr;
    HHandle costumeComposite = nullptr;
    CCharData* persistent = nullptr;  // the agent's record; null for the default view
    CCharData current{};              // kept in step with it
    List effects;  // EffectChar records (queueLink)
    float fadeAlpha = 1.0f;
    float fadeRate = 0;
    float fadeTarget = 1.0f;
    uint32_t animBits = 0;
    uint32_t charFlags = 0;
    AvCharBar bar{};
    HHandle speechSound = nullptr;
    uint32_t playerNumber = 0;  // nonzero for player characters
    float seqDuration = 1.0f;
    uint32_t seqKey = 0xFFFFFFFFu;
    int32_t seqIndex = -1;
    HHandle shadow = nullptr;
    HHandle ownSound = nullptr;
    List triggers;  // CTrigger records (ownerLink)
    uint8_t eventByte = 0;
    uint8_t relation = 0;  // 1-6 to the local player
    uint8_t projectileKind = 0;
    uint8_t projectileStreak = 0;
    uint16_t currentSkill = 0;
    uint8_t weaponSet = 0;
    uint8_t mainKind = 46;  // 46 none
    uint8_t offKind = 46;
    // Whole item ids, which run past 16 bits: the hands are shown again
    // from these at death and on rising.
    uint32_t mainItem = 0;
    uint32_t offItem = 0;
};

// The character view behind a view of type 219, or null. Tests plug in
// character parts of their own whose views carry the type too.
inline AvCharView* AvCharOf(IAgentView* view) {
    return view && view->typeCode == kAvTypeChar ? dynamic_cast<AvCharView*>(view) : nullptr;
}

// ---- What the modules built on the character view plug in -----------------

// A one-shot effect model for the ghost service (the attached-model
// module realises it once its file is there).
struct AvCharGhostRequest {
    AvCharView* owner;
    uint32_t file;      // file id
    uint32_t sequence;  // 0 for the model's default
    float duration;     // 0 for the model's own length; +infinity none
    uint32_t mode;      // bit 0 link to the body, 1 scale, 2 follow, 3 stand at position
    uint32_t ghostFlags;
    uint32_t modelFlags;
    Vec3 position;
    AgentId second;
    uint32_t tint;
};

// A weapon's hit on a target for the sound module.
struct AvCharImpact {
    uint32_t projectileKind;
    uint32_t armourFlags;  // the target's armour sound flags
    Vec3 position;         // the target's
    float distance;        // 0, or the distance the sound is heard at
    bool critical;
    bool targetDown;       // the target's shown health is gone
    bool observed;         // either side
};

// A projectile the character shoots at a point (type 11 at its release).
struct AvCharLaunch {
    uint32_t key;   // the server's projectile key
    uint32_t file;  // the projectile's model file; 0 none
    Vec3 origin;
    Vec3 target;
    float flightTime;  // seconds
    uint32_t streak;   // 0 none
};

// Times in seconds and a weight of an overlaid sequence.
struct AvCharOverlay {
    float start, end, fadeIn, fadeOut, weight;
};

// Entries left null do nothing: the view goes on without that module.
struct AvCharPlugins {
    // The overhead bar and its shared materials.
    void (*barShared)(bool create);
    void (*barCreate)(AvCharView* view);
    void (*barDestroy)(AvCharView* view);
    void (*barSetFill)(AvCharView* view, float fill);
    void (*barSetColor)(AvCharView* view, uint32_t colour);
    // The body, equipment and held objects.
    void (*buildBody)(AvCharView* view);
    void (*weaponsNone)(AvCharView* view);
    void (*unequip)(AvCharView* view, uint32_t hand);
    void (*equip)(AvCharView* view, uint32_t hand, uint32_t item);
    void (*setWeapons)(AvCharView* view, uint32_t items);
    void (*refreshHeldObject)(AvCharView* view);
    // A non-player takes its two weapon items from the character client again.
    void (*rearm)(AvCharView* view);
    void (*refreshComposite)(AvCharView* view);
    // Emote key 0x43394F1D: show the death ghost (which 1) or the
    // profession mark (2); false when nothing was shown.
    bool (*showDeathMark)(AvCharView* view, uint32_t which);
    void (*attachDeathEffect)(AvCharView* view);
    // Attached models and one-shot ghosts.
    void (*attach)(AvCharView* view, uint32_t type, uint32_t key, uint32_t file, float scale, uint32_t flags);
    void (*detach)(AvCharView* view, uint32_t type, uint32_t key);
    void (*detachAll)(AvCharView* view, bool immediately, uint32_t keepType);
    void (*requestGhost)(const AvCharGhostRequest& request);
    void (*dropGhostRequests)(AvCharView* view);
    HHandle (*ghostOfAgent)(AgentId agent);
    void (*ghostEnd)(HHandle ghost);
    void (*ghostEndAfter)(HHandle ghost, float seconds);
    void (*ghostSetSequence)(HHandle ghost, uint32_t key);
    // Animation: the sequence of a kind in the view's set (false: none),
    // the model's side of a new sequence, poses, fidgets, lip-sync, sets.
    bool (*lookupKind)(AvCharView* view, uint32_t kind, uint32_t* key, int32_t* index);
    void (*armFidget)(AvCharView* view);
    void (*enterPose)(AvCharView* view);
    void (*advanceSpeech)(AvCharView* view, float dt);
    // The speech sound's level; false once it has ended. Null: the sound's own.
    bool (*speechLevel)(AvCharView* view, float* level);
    void (*releaseAnimSets)(AvCharView* view);
    uint32_t (*gatherModels)(AvCharView* view, uint32_t culled, float dt, Array<HModel>* list);
    // Triggers of kinds the action queue does not own; attack timing.
    void (*onTrigger)(AvCharView* view, IAgentView::CTrigger* trigger);
    void (*beginAttack)(AvCharView* view, IAgentView::ActionChar* action);
    void (*beginActivation)(AvCharView* view, IAgentView::ActionChar* action);
    void (*beginCast)(AvCharView* view, IAgentView::ActionChar* action);
    void (*launchProjectile)(AvCharView* view, IAgentView::ActionChar* action);
    // The impact of an attack plays its blow on the victim of the last
    // damage among the waiting actions' effects.
    void (*playBlow)(AvCharView* attacker, IAgentView::EffectChar* blow);
    void (*playSecondBlow)(AvCharView* attacker, AgentId victim);
    // Effects of the types the view does not run itself (all but 17 and
    // 18), and their record-first updates.
    void (*runEffect)(AvCharView* view, IAgentView::EffectChar* effect);
    void (*recordEffect)(AgentId agent, uint32_t type, const uint32_t payload[6]);
    // Sounds, selection, footprints, items.
    void (*emoteSound)(AvCharView* view, uint32_t key, bool start);
    void (*playInterruptSound)(AvCharView* view);
    void (*selectRefreshAgent)(AgentId agent);
    void (*trailMark)(Vec3 position);
    void (*itemsPickedUp)(AgentId agent);
    // An item view a dead character carried: released by its drop operation.
    void (*dropItem)(IAgentView* item, uint32_t how);
    // Character commands of the modules built on the view.
    void (*command)(AvCharView* view, const AvCharCall& call);

    // Sounds and music of the views' sound module: the wound cry of a
    // strength 2-4 at the character; a weapon's hit on a target; the
    // combat music's last-event time reset; the weapon's spark.
    void (*woundSound)(AvCharView* view, uint32_t strength);
    void (*impactSound)(AvCharView* attacker, const AvCharImpact& impact);
    void (*musicCombatEvent)();
    void (*weaponSpark)(AvCharView* view);
    // Equipment: the sound flags of an armour slot (0-7), and the
    // projectile kind of an item's impact.
    uint32_t (*armourSoundFlags)(AvCharView* view, uint32_t slot);
    uint32_t (*itemImpactKind)(uint32_t item);
    // The model file of an effect id; 0 for none.
    uint32_t (*effectFile)(uint32_t effect);
    // A sequence of the view's model played over the one running (a
    // flinch); null: the model itself plays it.
    void (*overlay)(AvCharView* view, int32_t index, const AvCharOverlay& overlay);
    // A streak of the kind on the weapon for the seconds (attack timing).
    void (*attackStreak)(AvCharView* view, uint32_t kind, float seconds);
    // A footstep (foot 0 left, 1 right) on the surface at the foot's
    // point: its sounds and the footprint.
    void (*footstep)(AvCharView* view, uint32_t foot, uint32_t surface, Vec3 position);
    // The effects a skill starts when its activation or cast begins.
    void (*startSkillEffects)(AvCharView* view, uint32_t skill);
    // The projectile views: a shot in flight; and the weapon's whistle.
    void (*projectileLaunch)(AvCharView* view, const AvCharLaunch& launch);
    void (*flightSound)(AvCharView* view, const AvCharLaunch& launch);
    // The model file of an item (a thrown weapon flies as itself).
    uint32_t (*itemModelFile)(uint32_t item);
};
AvCharPlugins& AvCharGetPlugins();
// Every entry back to null (tests).
void AvCharResetPlugins();

// ---- Shared data and records -------------------------------------------------

// Fills the views' character places (AvPlugins), makes the default view.
void AvCharInitShared();
// Safe when never started.
void AvCharShutdownShared();
// The view of agent 0 that runs the work of agents without a view (shots
// of gadgets, ground effects); null while the views are down.
AvCharView* AvCharGetDefaultView();
// Once a frame from the manager: the records' bars, the default view's
// queues.
void AvCharAdvanceShared(float dt);

// The agent's record, made (level 255, bars at rest) when missing; null
// for agent 0 and for one at or past the agents' bound.
IAgentView::CCharData* AvCharGetData(AgentId agent);
const IAgentView::CCharData* AvCharFindData(AgentId agent);
// Guild 0, level 255, professions 0, team 0, state 0, bars at rest; the
// pose is kept.
void AvCharForgetData(IAgentView::CCharData* data);
void AvCharAdvanceAllRecords(float dt);
void AvCharFreeAllData();
// Advances a bar by its rates, each value clamped to 1 above and to
// min(previous, 0) below.
void AvCharAdvanceBar(IAgentView::CCharData::Bar* bar, float dt);
float AvCharShownValue(const IAgentView::CCharData::Bar& bar);

// Items a character carries (their views follow it): pairs added by the
// API when an item's view is attached to a character.
void AvCharAddCarriedItem(AgentId item, AgentId carrier);
void AvCharReleaseCarriedItems(AvCharView* view);
// The ghosts of dead characters, by agent; removing one ends its ghost.
void AvCharDeadGhostAdd(AgentId agent, HHandle ghost);
bool AvCharDeadGhostRemove(AgentId agent);

// ---- The view's life ---------------------------------------------------------

// typeCode 219; nameRef the agent's name reference; relation 1-6 (7 unknown).
AvCharView* AvCharCreate(AgentId agent, uint32_t typeCode, uint32_t nameRef, uint32_t relation, uint32_t playerNumber);
void AvCharDestroy(AvCharView* view);
// The eight-word appearance block of the view's name reference; null
// without one.
const uint32_t* AvCharAppearance(const AvCharView* view);
void AvCharSetState(AvCharView* view, uint32_t state);
void AvCharDie(AvCharView* view);
// The update after death: the dying sequence begins.
void AvCharDeathStep(AvCharView* view);
void AvCharResurrect(AvCharView* view);
void AvCharUpdateWater(AvCharView* view);
void AvCharEnterCombat(AvCharView* view);
void AvCharLeaveCombat(AvCharView* view, bool triggerFired);
void AvCharRefreshPartyFlag(AvCharView* view);
// The relation to the player (1-6, 7 unknown): the selection look and the
// bar's colour follow.
void AvCharSetRelation(AvCharView* view, uint32_t relation);
void AvCharRefreshTeamColor(AvCharView* view);
void AvCharSetTeamColorShown(AvCharView* view, bool on);
// Texture layer 10 tinted with the glow's colour, held against the team
// colour's refresh. A glow the table does not know (the server's number)
// is logged and changes nothing.
void AvCharSetGlow(AvCharView* view, uint32_t glow);
// target alpha 0..1 over milliseconds (0: at once).
void AvCharSetFade(AvCharView* view, float target, float milliseconds);
void AvCharSetObserved(AvCharView* view, bool on);
void AvCharPlaySound(AvCharView* view, const wchar_t* name, uint32_t flags);
// which 0 primary, 1 secondary.
uint32_t AvCharGetProfession(const AvCharView* view, uint32_t which);
void AvCharSetAttackFactors(AvCharView* view, float a, float b);
// Re-reads the record into the view (all but the state word, which
// changes only through AvCharSetState).
void AvCharCopyData(AvCharView* view);

// 0xAARRGGBB; secondary asks for the team's second colour.
uint32_t AvCharGetNameColor(const AvCharView* view, bool secondary);
// An encoded string valid until the texts' next release; null for none.
const uint16_t* AvCharGetName(const AvCharView* view);
// A log line about the character: with its name when it has one.
void AvCharLog(int level, const AvCharView* view, const char* text);

// The API's character calls and the record path of calls for agents
// without a view.
void AvCharCommand(IAgentView* view, const AvCharCall& call);
void AvCharRecordCall(const AvCharCall& call);

// ---- Animation kinds and triggers ---------------------------------------------

struct AvCharKindRow {
    uint32_t key;
    uint32_t altKey;
    uint32_t priority;
    uint32_t flags;
    uint32_t startBits;
    uint32_t attackBits;
    uint32_t keepBits;
    uint32_t playFlags;
};
constexpr uint32_t kAvCharKindCount = 63;
constexpr uint32_t kAvCharKindNone = 63;
const AvCharKindRow& AvCharKind(uint32_t kind);
// 0 for none.
uint32_t AvCharKindPriority(uint32_t kind);
// duration: seconds, +infinity for the sequence's natural speed.
void AvCharPlayKind(AvCharView* view, uint32_t kind, uint32_t key, int32_t index, float duration);
// The kind's sequence looked up in the view's set, at natural speed.
void AvCharPlayKindNatural(AvCharView* view, uint32_t kind);
void AvCharPlaySequence(AvCharView* view, uint32_t key, int32_t index, float duration);
uint32_t AvCharMovementKind(AvCharView* view);
uint32_t AvCharIdleKind(AvCharView* view);
uint32_t AvCharRestingKind(AvCharView* view);

IAgentView::CTrigger* AvCharStartTrigger(AvCharView* view, float delay, uint32_t kind, uint32_t a, uint32_t b);
// Placed at the kind's model event in the current sequence.
IAgentView::CTrigger* AvCharStartTriggerAtEvent(AvCharView* view, uint32_t kind);
IAgentView::CTrigger* AvCharFindTrigger(AvCharView* view, uint32_t kind);
void AvCharCancelTriggers(AvCharView* view, uint32_t kind);
void AvCharCancelAllTriggers(AvCharView* view, uint32_t kind);

// ---- The action queue ----------------------------------------------------------

enum : uint32_t {
    kAvActionTypes = 28,
    kAvActionDefer = 16,
};

IAgentView::ActionChar* AvCharQueueAction(AvCharView* view, uint32_t type);
void AvCharQueueImpactAction(AvCharView* view);
void AvCharQueueSecondImpactAction(AvCharView* view);
void AvCharQueueActionEnd(AvCharView* view);
void AvCharQueueAttack(AvCharView* view, AgentId target, uint32_t flags);
void AvCharQueueEmote(AvCharView* view, uint32_t key, uint32_t flags, uint32_t variant);
void AvCharQueueCheer(AvCharView* view, uint32_t level);
void AvCharQueueKeyedEffect(AvCharView* view, uint32_t key, uint32_t level);
void AvCharQueueKeyedBonus(AvCharView* view, uint32_t key, uint32_t level);
void AvCharQueueEquip(AvCharView* view, uint32_t hand, uint32_t item);
void AvCharQueueProjectile(AvCharView* view, uint32_t key, float flightTime, uint32_t effect, float x, float y,
                           uint32_t plane);
// On the shooter's view, the default view for an agent without one.
void AvCharQueueProjectileHit(AgentId shooter, uint32_t key, uint32_t item);
void AvCharQueuePickUp(AvCharView* view, uint32_t value);
void AvCharQueueCompositeRefresh(AvCharView* view);
void AvCharQueueSkillImpact(AvCharView* view);
void AvCharQueueSkillSecondImpact(AvCharView* view);
void AvCharQueueSkillEnd(AvCharView* view);
void AvCharQueueSkillActivation(AvCharView* view, AgentId target, uint32_t skill);
void AvCharQueueSkillRelease(AvCharView* view);
void AvCharQueueSkillInterrupt(AvCharView* view);
void AvCharQueueCastTime(AvCharView* view, float seconds);
void AvCharQueueSkillCast(AvCharView* view, AgentId target, uint32_t skill);
void AvCharQueueWeapons(AvCharView* view, uint32_t items);
// The next attack or skill activation uses the off hand.
void AvCharSetDualFlag();
// Runs at once while no action is queued anywhere.
void AvCharDefer(AvCharCallback callback, uintptr_t user);
// Every deferred callback still waiting, released unrun.
void AvCharFreeDeferred();

// The begin operations of the types that do not wait for a trigger; each
// finishes its action.
void AvCharEndActivation(AvCharView* view, IAgentView::ActionChar* action);
void AvCharEndCast(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginAttack(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginActivation(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginCast(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginEmote(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginCheer(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginKeyed(AvCharView* view, IAgentView::ActionChar* action);
void AvCharBeginPickUp(AvCharView* view, IAgentView::ActionChar* action);

void AvCharFinishAction(AvCharView* view, IAgentView::ActionChar* action);
void AvCharUpdateActions(AvCharView* view);
void AvCharProcessActions(AvCharView* view);
void AvCharDrainActions(AvCharView* view);
void AvCharFlushQueues(AvCharView* view);
bool AvCharIsQueueCongested();
// The manager's flush of the shared queue: the default view's queues and
// the deferred callbacks at its head.
void AvCharFlushShared();
IAgentView::ActionChar* AvCharFindQueuedAction(AvCharView* view, uint32_t type);
void AvCharProjectileLanded(uint32_t key);
bool AvCharGlobalListEmpty();
// The last action that may carry effects: {agent, type}; false for none.
bool AvCharGetEffectSource(AgentId* agent, uint32_t* type);
// Seconds; +infinity for none.
float AvCharGetPendingCastTime();
void AvCharSetPendingCastTime(float seconds);
// Shared by the queue's files: releases without playing.
void AvCharFreeAction(IAgentView::ActionChar* action);

// ---- Effects ----------------------------------------------------------------

IAgentView::EffectChar* AvCharQueueEffect(AvCharView* view, uint32_t type);
// Effect types 17 and 18: the state word now (the dead bit shows at once)
// or in turn.
void AvCharQueueStateNow(AvCharView* view, uint32_t state);
void AvCharQueueState(AvCharView* view, uint32_t state);
// The record-first update of an effect, view or not: the record takes the
// value at once. announce: the record-only path tells the UI of state
// changes. Damage and bar changes write the change that applied into the
// payload, for the view to show later.
void AvCharRecordEffect(AgentId agent, uint32_t type, uint32_t payload[6], bool announce);
// Effect type 3: the event byte in turn (a value still waiting is
// dropped; 0 applies at once).
void AvCharSetEventByte(AvCharView* view, uint32_t value);
void AvCharApplyEventByte(AvCharView* view, uint32_t value);
// Effect type 10 on the default view: an effect's model standing on the
// ground for the seconds (0: its own length), tinted for a team.
void AvCharQueueGroundEffect(const AgPos& at, AgentId agent, uint32_t effect, uint32_t seconds, uint32_t tint);
void AvCharProcessEffects(AvCharView* view);
void AvCharApplyActionEffects(AvCharView* view, IAgentView::ActionChar* action);
void AvCharRunEffectsUpTo(AvCharView* view, IAgentView::EffectChar* effect);
void AvCharRunEffect(AvCharView* view, IAgentView::EffectChar* effect);
// The server's four words of an effect (the agent-view API's calls) laid
// out as the effect's payload: damage (2) and bar changes (11) leave room
// for the applied change, which the record fills.
void AvCharEffectPayload(uint32_t type, const uint32_t words[4], uint32_t payload[6]);
// A bar's new maximum in points: current and cap keep their points
// (losing a decrease, gaining an increase up to the new maximum) unless
// frozen, and the rates scale by old / new. 0 resets the bar.
void AvCharSetBarMaximum(IAgentView::CCharData::Bar* bar, uint32_t maximum, bool frozen);
// Effect runs of their own: damage, bar changes, attack results.
void AvCharRunDamage(AvCharView* view, IAgentView::EffectChar* effect);
void AvCharRunBarChange(AvCharView* view, IAgentView::EffectChar* effect);
void AvCharRunAttackResult(AvCharView* view, IAgentView::EffectChar* effect);
// The number of a change to health (a fraction of the maximum) for the
// player concerned, and the change applied to the view's health. heal: 0x2.
void AvCharShowDamage(AvCharView* view, AgentId source, float change, float applied, uint32_t skill, uint32_t heal);
// The attacker's blow on the target: hit sound, spark and flinch by the
// flags (0x1 critical, 0x10000 no flinch, 0x40000 silent, 0x80000 the
// item's impact).
void AvCharPlayHit(AvCharView* attacker, AgentId target, uint32_t flags, uint32_t item);
// While views are shown: texture layer 8 for 0.15 s.
void AvCharSetHitHighlight(AvCharView* view);
// A type-11 action at its release: the shot leaves the weapon's link
// point (above the ground) for its point, and its hit waits for the
// projectile trigger after the flight time.
void AvCharLaunchProjectile(AvCharView* view, IAgentView::ActionChar* action);
// Slot 4's first step: every queued effect runs now, waiting or not.
void AvCharRunAllEffects(AvCharView* view);
// Destruction: without running them.
void AvCharFreeEffects(AvCharView* view);
