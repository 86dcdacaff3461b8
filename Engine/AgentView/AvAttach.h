#pragma once
#include "AvChar.h"
#include <cstdint>

// What a character shows besides its body. Attached models are linked to
// a link point of the body and stay until removed, playing out their
// ending first when they have one: weapons and carried objects, auras,
// glows, markers, death effects. Ghost requests ask the ghost service for
// one-shot effect models (sparks, splashes, level-up flashes); a request
// whose file has not been read ahead yet waits and is asked again every
// frame. Main event context only.

// Attachment types.
enum : uint32_t {
    kAvAttachGlow = 0,         // activation glow
    kAvAttachAura = 1,         // key the aura id; also the profession mark
    kAvAttachPlayerMarker = 2,
    kAvAttachAttention = 3,    // key the marker id
    kAvAttachDeathEffect = 5,  // two models
    kAvAttachStateModel = 6,
    kAvAttachTwoHanded = 7,    // two models
    kAvAttachOffHand = 8,
    kAvAttachMainHand = 9,
    kAvAttachCarried = 10,
    kAvAttachTypes = 11,
};

// Attach flags.
enum : uint32_t {
    kAvAttachOnce = 0x1,       // nothing when one of the type and key is attached and not fading
    kAvAttachNoPreload = 0x2,  // made whether or not the file was read ahead
};

// The link key that stands for the body's centre; every key the body does
// not list falls back to it.
constexpr uint32_t kAvAttachDefaultKey = 36543;

struct IAgentView::LinkObject {
    ListLink link;  // first: the view's attachments list links through it
    uint32_t type;
    uint32_t key;
    uint32_t fading;  // 1 while the models play their ending
    HModel models[2];
    uint32_t linkKeys[2];  // where each model is linked on the body
};

// file: a model file id. scale 0 or 1 keeps the model's own. A dead
// character gets nothing; a file not yet read ahead is skipped (unless
// kAvAttachNoPreload).
void AvCharAttach(AvCharView* view, uint32_t type, uint32_t key, uint32_t file, float scale, uint32_t flags);
// Ends the attachments of the type and key that are not already fading.
void AvCharDetach(AvCharView* view, uint32_t type, uint32_t key);
// Ends every attachment of another type than keepType (0xFFFFFFFF keeps
// none), fading ones too; immediately removes them without their ending.
void AvCharDetachAll(AvCharView* view, bool immediately, uint32_t keepType);
// When the ending is over: removes the fading attachments of type and key.
void AvCharDetachFaded(AvCharView* view, uint32_t type, uint32_t key);
// For the views that read what is attached (the equipment, tests).
const IAgentView::LinkObject* AvCharFindAttachment(const AvCharView* view, uint32_t type, uint32_t key);
uint32_t AvCharAttachmentCount(const AvCharView* view, uint32_t type);

// Ghost requests. A request is copied: the caller's record may go.
void AvCharSubmitGhost(const AvCharGhostRequest& request);
// A linked effect model (mode 1), observed variants with model flags 8.
void AvCharRequestEffectGhost(AvCharView* view, uint32_t file, AgentId second);
// A ghost at the character, with ghost flags of the caller's.
void AvCharRequestKeyedGhost(AvCharView* view, uint32_t file, AgentId second, uint32_t sequence, float duration,
                             uint32_t ghostFlags);
// Once a frame: every waiting request whose file has arrived is made.
void AvCharRetryGhosts();
// The view is going: its requests and those bound to its agent are dropped.
void AvCharDropGhostRequests(AvCharView* view);
uint32_t AvCharWaitingGhostCount();
// Frees every waiting request (the views' shutdown).
void AvCharFreeGhostRequests();

// The model file of an effect id from the server; 0 (logged) for an id
// past the effect table. Maps of the mission classes 5 and 6 use the
// effect's alternate file when it has one.
uint32_t AvCharEffectFile(uint32_t effect);

void AvAttachPlugIn();
