#pragma once
#include "Agent.h"
#include "Handle.h"
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>

// Agent shadows: every character view lays a ground overlay under its
// agent. Near the focus the overlay shows a silhouette, the agent's model
// rendered white from the sun into a small texture each frame; farther
// away, or where the device cannot render into textures, a round blob.
// The shadow quality fixes how many silhouette textures there are; the
// shadows nearest the focus take them, and a shadow that changes between
// blob and silhouette fades out, swaps and fades back in. Main event
// context only.

using HShadow = HHandle;  // type "HShadow", no access key; closing it releases the shadow

// Once the views start (a map is loaded): the sun, the blob texture, the
// shared render target and the silhouette texture pool. Without a device
// every shadow is a blob without an overlay.
void AvShadowInit();
void AvShadowShutdown();

// 0 and 1 blobs only; 2 one silhouette texture, 3 nine, 4 thirty-two.
// Starts at 3.
uint32_t AvShadowGetQuality();
void AvShadowSetQuality(uint32_t quality);

// The fade distance follows enumeration preference 4 (value 4: shadows
// reach 2500 units, else 1500). The preferences live above the views: the
// client hands their reader in; without one the near distance holds.
void AvShadowSetPreferenceReader(int32_t (*getEnum)(uint32_t index));
// 2500 or 1500: callers keep shadows closer than this.
float AvShadowGetFarDistance();

// priority: the controlled agent's shadow, ranked first and given a
// silhouette at once. A model whose scaled bounds reach 150 units across
// or 200 up keeps a blob for life.
HShadow AvShadowCreate(HModel model, Vec3 position, uint32_t priority);
// Once a frame: places the overlay and, for a silhouette, renders the
// model into it. elapsed x rate is what the silhouette render advances the
// model by; drawn (may be null) is 1 when it did, and then the caller
// must not advance the model again this frame. distance is to the camera.
void AvShadowUpdate(HShadow shadow, HModel model, Vec3 position, uint32_t plane, float elapsed, float rate,
                    float distance, uint32_t* drawn);
// 0 seconds shows it fully again at once.
void AvShadowFadeOut(HShadow shadow, float seconds);
// Re-ranks the shadows around the focus and queues the swaps that follow;
// nothing while earlier swaps are still waiting.
void AvShadowUpdateFocus(Vec3 focus);
// Around the agent's view, the origin when it has none.
void AvShadowUpdateFocusAgent(AgentId agent);
// Carries out the queued swaps once the first one's fade-out is over.
void AvShadowCommit();
