/*
 * Declares the callback table handed to a back end, and the device callbacks that fill slots 2 to
 * 9. The table is a struct of 44 function pointers, numbered by the trailing slot comments.
 * GrDdi.cpp fills it positionally, so adding, removing or moving a slot here means changing that
 * list and the size check as well. Objects are named by numeric ids (device, texture, shader,
 * model, view, geometry), and many slots answer through pointer out parameters instead of return
 * values.
 */
#pragma once
#include <cstdint>
#include "GrPerfGraph.h"
#include "ImgBlt.h"

// The table through which a back end reads the graphics layer's objects by
// id; packet 12 hands it over. Slots that the layer does not fill yet are
// null.

struct GrXform;
struct GrMatStageRecord;

// One four-float device constant; GrDdiGetConstants returns an array of these together with its
// length.
struct GrDeviceConstant {
    float v[4];
};

// The trailing number on each member is its slot index, and it has to match the entry's position
// in kCallbacks.
struct GrDdiCallbacks {
    void (*materialGetTextureIds)(uint32_t textureSetId, uint32_t* count, const uint32_t** ids);  // 0
    // The only slot that takes a device index instead of a device id; the layer's function for it
    // does nothing.
    void (*resourcesLost)(uint32_t deviceIndex);                                                 // 1
    const GrDeviceConstant* (*getConstants)(uint32_t deviceId, uint32_t* count);                  // 2
    // Returns 1 and writes value only when the setting has been stored for the device's current
    // mode.
    uint32_t (*getSetting)(uint32_t deviceId, uint32_t setting, uint32_t* value);                 // 3
    uint32_t (*getMode)(uint32_t deviceId, uint32_t* mode);                                       // 4
    void* (*getParentWindow)(uint32_t deviceId);                                                  // 5
    const char* (*getTitle)(uint32_t deviceId);                                                   // 6
    // mode may be any mode; markDirty raises the setting's dirty bit only when mode is the current
    // one.
    void (*setSetting)(uint32_t deviceId, uint32_t mode, uint32_t setting, uint32_t value, uint32_t markDirty);  // 7
    // With markAllDirty non-zero, every dirty bit is raised after the switch.
    void (*setMode)(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty);                     // 8
    // Sets the device to skip its next present and counts the reset.
    void (*reportReset)(uint32_t deviceId);                                                       // 9
    // Slots 10 to 13 describe one dynamic geometry object by id and write its vertices and 16-bit
    // indices into the caller's buffers in the given format.
    uint32_t (*geometryFormat)(uint32_t id);                                                      // 10
    uint32_t (*geometryIndexCount)(uint32_t id);                                                  // 11
    uint32_t (*geometryVertexCount)(uint32_t id);                                                 // 12
    void (*geometryWrite)(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                          uint16_t* indices, uint32_t objectId, uint32_t viewId, const GrXform* palette,
                          uint32_t* preTransformed, uint32_t extra);                              // 13
    // Filled by GrFvfPlaneDistances, which reads count vertices of the given format against the
    // planes given as four floats each.
    void (*planeDistances)(float* out, const void* vertices, uint32_t format, uint32_t count,
                           const float (*planes)[4]);                                             // 14
    // Filled by GrFvfConvertVertices; the source and destination each carry their own format code.
    void (*convertVertices)(void* destination, uint32_t destinationFormat, const void* source,
                            uint32_t sourceFormat, uint32_t count, const GrXform* transforms);    // 15
    // Slots 16 and 17 give a geoset's index and vertex data through pointer out parameters, along
    // with counts and the vertex format.
    void (*getGeosetIndices)(uint32_t id, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* activeVertexCount);                                        // 16
    void (*getGeosetVertices)(uint32_t id, uint32_t* vertexCount, const void** vertices,
                              uint32_t* format);                                                  // 17
    void (*markResident)(uint32_t deviceId, uint32_t type, uint32_t id);                          // 18
    uint32_t (*getModelTag)(uint32_t modelId);                                                    // 19
    uint32_t (*perfAdd)(uint32_t counter, uint32_t amount);                                       // 20
    void (*perfGraphGetInfo)(uint32_t graphId, GrPerfGraphInfo* info);                            // 21
    void (*perfGraphSetToggles)(uint32_t graphId, int32_t mask);                                  // 22
    // Filled by DdiShaderGetPass; the pass's stage records are written into the caller's records
    // array.
    uint32_t (*shaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                              uint32_t* shaderFlags, uint32_t* last);                             // 23
    uint32_t (*matConstRegister)(const char* name, uint32_t registerCount);                       // 24
    const char* (*matConstGetName)(uint32_t index);                                               // 25
    // Filled by DdiShaderFindChunk; the chunk is looked up by tag and returned as an untyped
    // pointer, with the shader's flags and a transform remap written through the out parameters.
    const void* (*shaderFindChunk)(uint32_t shaderId, uint32_t tag, uint32_t* shaderFlags, uint32_t* transformCount,
                                   const uint32_t** transformRemap);                              // 26
    // Slots 27 and 28 have the same shape for vertex and pixel programs: bytecode size and
    // pointer, then the constant count and an array of constant names.
    void (*vertexProgramGetInfo)(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                                 const char* const** names);                                      // 27
    void (*pixelProgramGetInfo)(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                                const char* const** names);                                       // 28
    uint32_t (*shaderHasFile)(uint32_t shaderId);                                                 // 29
    void (*textureDropImage)(uint32_t id);                                                        // 30
    // Slots 31 to 33 copy texture bits at a given mip level and pitch; the cube variant adds a
    // face index.
    void (*textureBlt)(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level); // 31
    void (*textureBltImage)(uint32_t id, uint8_t** destination, uint32_t format, ImgPoint point, ImgSize size,
                            ImgRect rect, uint32_t levels);                                       // 32
    void (*textureCubeBlt)(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch,
                           uint32_t level);                                                       // 33
    void (*textureGetInfo)(uint32_t id, ImgSize* size, uint32_t* levels, uint32_t* flags);        // 34
    uint32_t (*textureGetFormat)(uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits);      // 35
    uint32_t (*textureGetKind)(uint32_t id);                                                      // 36
    uint32_t (*textureExists)(uint32_t id);                                                       // 37
    // The view and projection come out as 4x4 arrays and the eye position as three floats.
    void (*getViewMatrices)(uint32_t viewId, float view[4][4], float projection[4][4], float eye[3]);  // 38
    // The view's depth plane expressed in each transform record of a model's
    // part (a, b, c, d per record); the count of records.
    uint32_t (*getPartDepthPlanes)(uint32_t viewId, uint32_t modelId, uint32_t part,
                                   const float (**planes)[4]);                                    // 39
    // The part's transform records as the model stores them; their count.
    uint32_t (*getPartTransforms)(uint32_t modelId, uint32_t part, const GrXform** records);      // 40
    // Slots 41 to 43 return their matrices through pointer out parameters; the bump and texture
    // variants are chosen per stage by stageValues.
    void (*getPartDeviceMatrices)(uint32_t modelId, uint32_t part, uint32_t* count,
                                  const float (**matrices)[4][4]);                                // 41
    void (*getBumpMatrices)(uint32_t modelId, uint32_t count, const int32_t* stageValues,
                            const float (**matrices)[4]);                                         // 42
    void (*getTextureMatrices)(uint32_t modelId, uint32_t count, const int32_t* stageValues,
                               const uint32_t* flags3d, const float (**matrices)[4][4]);          // 43
};
// Holds the table at exactly 44 pointer-sized slots, so a member added or removed here fails to
// compile until the count and kCallbacks are updated.
static_assert(sizeof(GrDdiCallbacks) == 44 * sizeof(void*));

// The one table of the program.
const GrDdiCallbacks* GrDdiGetCallbacks();

// Callbacks of the device (slots 2 to 9): the back end reports the device
// by id.
const GrDeviceConstant* GrDdiGetConstants(uint32_t deviceId, uint32_t* count);
// 0 (output untouched) when the setting is unset in the current mode.
uint32_t GrDdiGetSetting(uint32_t deviceId, uint32_t setting, uint32_t* value);
// 0 (output untouched) without a current mode.
uint32_t GrDdiGetMode(uint32_t deviceId, uint32_t* mode);
// The device's parent window, returned as an untyped pointer.
void* GrDdiGetParentWindow(uint32_t deviceId);
const char* GrDdiGetTitle(uint32_t deviceId);  // "Untitled" without a title
// Stores a setting; with markDirty, as the device's own write would.
void GrDdiSetSetting(uint32_t deviceId, uint32_t mode, uint32_t setting, uint32_t value, uint32_t markDirty);
// mode must be below kGrDeviceModeCount; unlike GrDdiSetSetting it raises every dirty bit, not one
// setting's bit.
void GrDdiSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllDirty);
// The back end reset its device: the next present is skipped.
void GrDdiReportReset(uint32_t deviceId);
