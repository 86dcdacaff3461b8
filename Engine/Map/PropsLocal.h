#pragma once
#include "Hash.h"
#include "Partition.h"
#include "Pool.h"
#include "Props.h"

// The records of the props context, shared by the props' own files.

struct PropModelRecord {
    HashLink link;  // by StrHashNoCaseW of the name
    wchar_t* name;
    float radius;
    float top;
    float bottom;
    uint32_t boundsFlags;  // bit 0 read, bit 1 the model's data flags have 0x40
};

struct PropKeyEntry {
    HashLink link;  // by HashBytes of the four key bytes
    uint32_t key;
    uint32_t prop;
};

namespace IProps {

struct Prop {
    uint16_t tint;      // index into the tint table, 0 none
    uint16_t callback;  // index into the callback table, 0 none
    IPartition::Entry entry;
    uint32_t ordinal;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    PropModelRecord* modelRecord;
    HModel model;
    uint32_t animationKey;
    uint32_t frameStamp;
    uint32_t firstPart;
    uint32_t partCount;
    uint32_t sequenceId;
    uint32_t sequenceFlags;
    uint32_t flags;
    float opacity;
    float fadeDelay;
    uint32_t vertexCount;
    uint32_t firstVertex;
    PropKeyEntry* keyEntry;
    wchar_t* overrideName;
};

}  // namespace IProps

struct PropTint {
    uint32_t hash;  // exclusive-or of the five words
    uint32_t mode;
    float parameters[4];
};

struct PropCallback {
    uintptr_t user;
    PropsTextureCallback callback;
};

constexpr uint32_t kPropsCellSteps = 16;  // 1536-unit cells
constexpr uint32_t kPropsLevelDifference = 3;
constexpr float kPropsInitialDelay = 1.5f;

struct PropsContext {
    float rect[4];
    Array<PropKeyEntry> keys;
    Hash<PropKeyEntry> keyHash;
    Hash<PropModelRecord> models;
    Array<PropTint> tints{8};
    Array<PropCallback> callbacks{8};
    Array<PropPoint2> vertices{32};
    float viewRangeLimit;
    uint32_t fadeDisabled = 0;
    uint32_t debugMode = 6;
    Array<IProps::Prop*> always{16};
    CPartition partition;
    Array<IProps::Prop*> props{64};
    Pool pool;
    Array<HGrModel> parts{64};
    Array<IProps::Prop*> second{64};
    uint32_t frame = 1;
    Array<IProps::Prop*> visible{64};
    Array<PropOutlineVertex> outline{0x10000};
    Array<uint16_t> owners{0x10000};
    Array<PropPoint2> portals{0x10000};
    HGrTexture shared = nullptr;
    float eye[3] = {};
    float toTarget[3] = {};
    float distance = 0;
    float direction[3] = {};
};

// The view's reach for a range factor (0 means 1).
float PropsViewRangeLimit(float factor);
// Appends one prop made from a Bloated record (its vertices follow in the
// context's store separately).
IProps::Prop* PropsAddProp(PropsContext* context, uint32_t ordinal, const wchar_t* name, const float position[3],
                           const float up[3], const float forward[3], float scale, float radius, uint32_t flags);
// Applies the current debug mode as if the previous one were previous.
void PropsApplyDebugMode(PropsContext* context, IProps::Prop* prop, uint32_t previous);
// Makes the prop's model (the first frame that sees it).
void PropsCreateModel(PropsContext* context, IProps::Prop* prop);
void PropsTintStep(PropsContext* context, IProps::Prop* prop);
void PropsCallbackStep(PropsContext* context, IProps::Prop* prop);
