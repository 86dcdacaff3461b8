#pragma once
#include <cstdint>
#include "Array.h"
#include "ChSummary.h"
#include "FrApi.h"
#include "GrLight.h"
#include "GrModel.h"
#include "MdlApi.h"
#include "UiPregameCamera.h"

// The pre-game scene's 3-D world: its nine models, the global light and a
// light zone of two lights, the anchors the characters stand on, and the
// per-frame drawing into the pre-game frame. Main event context only.

class CUiChModel;

constexpr uint32_t kUiPregameSceneModels = 9;
constexpr uint32_t kUiPregameAnchorLink = 36543;  // first model's attachment: look-at point, then eye point
constexpr uint32_t kUiPregameClearColour = 0xFF231511;  // (35, 21, 17), opaque
constexpr float kUiPregameFarPlane = 48000.0f;

struct UiPregameScene {
    HFrame frame = 0;
    HGrLight global = nullptr;
    HGrLightZone zone = nullptr;
    HGrLight zoneLights[2] = {};
    HModel models[kUiPregameSceneModels] = {};
    HGrTexture screenTarget = nullptr;  // borrowed from the post-processing layer
    Vec3 lookAtAnchor = {0, 0, 0};
    Vec3 eyeAnchor = {0, 0, 0};
    float windPhase = 0;
    Array<HGrModel> lists[2]{Array<HGrModel>(64), Array<HGrModel>(64)};
    Array<HGrModel> characters{64};  // duplicates of the shown character's models
};

// The models, lights, post-processing, anchors and fog of a new scene.
void UiPregameSceneBuild(UiPregameScene* scene, HFrame frame);
void UiPregameSceneRelease(UiPregameScene* scene);
// Reads the anchors from the first model's attachment.
void UiPregameSceneReadAnchors(UiPregameScene* scene);
// The global light's colour, ambient and direction, set again every frame.
void UiPregameSceneSetGlobalLight(const UiPregameScene* scene);
// Animation and post-processing time of one frame.
void UiPregameSceneAdvance(float seconds);
// Wind, sound listener and device flush before the frame's render pass.
void UiPregameSceneBeforeRender(UiPregameScene* scene, const UiPregameCamera* camera, float seconds);
// Draws the scene and the shown character (null: none) into the frame,
// the scene's models animated by the frame's seconds.
void UiPregameRender(UiPregameScene* scene, const UiPregameCamera* camera, CUiChModel* shown, float seconds);
// How many units of height the view with the camera's targets shows in the
// vertical plane through the look-at anchor; 0 when the frame has no area.
float UiPregameSceneViewHeight(const UiPregameScene* scene, const UiPregameCamera* camera);
// The last scene model takes the height of the character being made: its
// scale follows the character's body scale. A scale the model layer cannot
// take (it comes from the character's model data) is logged and left.
void UiPregameSceneFollowHeight(UiPregameScene* scene, float scale);
// Where a character stands: on the look-at anchor, facing the eye anchor.
void UiPregameScenePlace(const UiPregameScene* scene, CUiChModel* model);

// ---- Character slots and their dressing ----

struct UiPregameSlot {
    CUiChModel* model;  // one reference of the slot's own; null for an empty slot
    wchar_t name[20];
};

// A character waiting for the files of what it wears.
struct UiPregameQueued {
    int32_t slot;
    UiChSummary summary;
};

// The files and sounds the dressing and the music reach; tests put doubles
// here (null restores the real ones).
struct UiPregameFileServices {
    bool (*fileInArchive)(uint32_t fileId);
    void (*requestFiles)(uint32_t count, const uint32_t* ids);
    // The content files of an item's composite record; nothing for an item
    // without a model of its own.
    void (*itemFiles)(uint32_t item, Array<uint32_t>* files);
    bool (*itemHasModel)(uint32_t item);
    uint32_t (*itemClass)(uint32_t item);
    bool (*itemFitsProfession)(uint32_t item, uint32_t profession);
    void (*playMusic)(uint32_t fileId, uint32_t flags);
};
const UiPregameFileServices* UiPregameGetFileServices();
void UiPregameSetFileServices(const UiPregameFileServices* services);

// True when every file of what the summary wears is in the archive; with
// request set the missing ones are asked of the download layer.
bool UiPregameAppearanceReady(const UiChSummary* summary, bool request);
// Dresses the model in the summary's items (its appearance set already).
void UiPregameDress(CUiChModel* model, const UiChSummary* summary);
// The lowest and highest projected height (-1 to 1 up the frame) of a
// character of the given top standing on the anchor, seen by the camera's
// current values; zeros when the frame has no area.
void UiPregameSceneScreenSpan(const UiPregameScene* scene, const UiPregameCamera* camera, float top, float out[2]);
