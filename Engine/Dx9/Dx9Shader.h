#pragma once
#include <cstdint>

// Shader objects of a device, the binding of a draw item's vertex shader,
// and the shadow of the render, sampler and texture-stage states that keeps
// unchanged states away from the driver. Everything runs on the thread that
// executes the device's packets.

struct Dx9Device;
struct Dx9ItemConstant;
struct IDirect3DVertexShader9;

// The well-known shader constants: a constant whose name starts with "gr"
// and is in this list; every other name is a named material constant, whose
// id is kDx9ShaderConstCount + its index among the named constants.
enum : uint32_t {
    kDx9ConstProjection = 0,
    kDx9ConstView = 1,
    kDx9ConstViewProj = 2,
    kDx9ConstWorld = 3,
    kDx9ConstWorldView = 4,
    kDx9ConstWorldViewProj = 5,
    kDx9ConstLightAmbient = 6,
    kDx9ConstLightDirDiffuse0 = 7,   // 7-14
    kDx9ConstLightDirDir0 = 15,      // 15-22
    kDx9ConstLightPtDiffuse0 = 23,   // 23-30
    kDx9ConstLightPtPos0 = 31,       // 31-38
    kDx9ConstTexTrans0 = 39,         // 39-46
    kDx9ConstCameraPosition = 47,
    kDx9ConstModelColor = 48,
    kDx9ConstTime = 49,
    kDx9ConstHazeColor = 50,
    kDx9ConstHazeHeight = 51,
    kDx9ConstHazeParams = 52,
    kDx9ConstBones = 53,
    kDx9ShaderConstCount = 54,
};

// The id of a well-known name, else kDx9ShaderConstCount.
uint32_t Dx9ShaderConstIdByName(const char* name);

// What beginning a pass tells the draw loop. The arrays belong to the
// shader object and stay valid until it is deleted.
struct Dx9PassInfo {
    const uint32_t* pixelConstants;  // pairs (constant id, register word); null for none
    uint32_t pixelConstantCount;     // pairs
    uint32_t stageCount;             // stages with textures
    const uint32_t* textureIndices;  // per stage: which texture of the set, -1 none
    uint32_t matrixStageCount;       // stages with texture coordinates
    const uint32_t* stageSources;    // per stage: Dx9TexCoordSource value, -1 none
    const uint32_t* matrixIds;       // per stage: texture-matrix id, -1 none
    uint32_t passFlags;
};

// What the vertex shader of a pass is made from.
struct Dx9VertexInputs {
    uint32_t programIndex;  // shader cache index of a precompiled program, 0xFFFFFFFF: generated
    uint32_t shaderFlags;   // key bits 8 and up of a generated shader
    uint32_t sourceCount;   // texture-coordinate sources, at most 7
    const uint32_t* sources;
};

// A shader object puts itself into its device's table under its shader id
// when made, and takes itself out when deleted.
class CDx9ShaderObject {
public:
    CDx9ShaderObject(Dx9Device* device, uint32_t shaderId);
    virtual ~CDx9ShaderObject();
    CDx9ShaderObject(const CDx9ShaderObject&) = delete;
    CDx9ShaderObject& operator=(const CDx9ShaderObject&) = delete;

    // Sets the device up for the pass: false when it cannot be drawn.
    virtual bool BeginPass(uint32_t pass, Dx9PassInfo* info) = 0;
    // Passes of the chosen technique; 0 when the object cannot draw.
    virtual uint32_t PassCount() = 0;
    virtual void VertexInputs(uint32_t pass, Dx9VertexInputs* inputs) = 0;
    virtual bool Ready() = 0;

protected:
    Dx9Device* m_device;
    uint32_t m_shaderId;
};

// The object of a shader id, made on first use: from the material's
// precompiled shaders when the device can run them, else from its texture
// stages. The object may have no passes.
CDx9ShaderObject* Dx9ShaderObjectGet(Dx9Device* device, uint32_t shaderId);
// Packet 32: 0 when the shader's object can draw, 7 when not; 4 without a
// Direct3D device and 2 while the device is lost.
uint32_t Dx9PreloadShader(Dx9Device* device, const struct GrPacket* packet);
// The object of a shader id, or null when it has none yet.
CDx9ShaderObject* Dx9ShaderObjectFind(Dx9Device* device, uint32_t shaderId);
// Packet 28 of kind 7: the object goes (no object, nothing happens).
void Dx9ShaderObjectRelease(Dx9Device* device, uint32_t shaderId);
// Every shader object and every Direct3D shader and declaration of the
// device go: before the device is reset or released.
void Dx9ShaderObjectsRelease(Dx9Device* device);
// Frees the shader state record of a device about to be freed.
void Dx9ShaderStateFree(Dx9Device* device);

// Begins a pass of the shader's object, which must exist: false when the
// object has no passes or refuses the pass. *lastPass tells whether pass
// is the object's last.
bool Dx9ShaderBeginPass(Dx9Device* device, uint32_t shaderId, uint32_t pass, Dx9PassInfo* info,
                        uint32_t* lastPass);

// The key of the generated vertex shader of an item: bits 0-2 directional
// lights, 3-5 point lights (both modulo 8), 6-7 the haze mode, the shader
// flags from bit 8 on.
uint32_t Dx9VertexShaderKeyMake(uint32_t shaderFlags, uint32_t drawFlags, bool hazeOn, bool hazeRangeOn,
                                uint32_t pointLights, uint32_t directionalLights);

// Makes shader, with its constant map (pairs constant id, register word),
// the device's current vertex shader and format the current vertex format,
// fills registers (kDx9ShaderConstCount entries) with the register word of
// every well-known id the map names (-1 for the others) and uploads the
// named constants the map names from the item's list (sorted by index) or
// the device's constants. False, with nothing changed, for a null shader:
// the device refused every form of it and the item is not drawn.
bool Dx9ShaderSetVertexShader(Dx9Device* device, IDirect3DVertexShader9* shader, const uint32_t* map,
                              uint32_t pairCount, uint32_t format, const Dx9ItemConstant* constants,
                              uint32_t constantCount, uint32_t* registers);
// Sets no vertex and no pixel shader on the device and forgets the ones
// the shadow held, so that the next item binds its shaders again.
void Dx9ShaderUnbind(Dx9Device* device);

// The state shadow. States are Direct3D numbers: render states 0-63,
// sampler and stage states 0-31, samplers and stages 0-6. A block is a
// mask word (two for render states: 0-31 and 32-63) followed by one value
// per set bit in ascending order; states of the shadow missing from the
// block go back to their defaults.
void Dx9SetRenderStateCached(Dx9Device* device, uint32_t state, uint32_t value);
void Dx9ApplyRenderStateBlock(Dx9Device* device, uint32_t length, const uint32_t* block);
void Dx9ApplySamplerStateBlock(Dx9Device* device, uint32_t sampler, uint32_t length, const uint32_t* block);
void Dx9ApplyStageStateBlock(Dx9Device* device, uint32_t stage, uint32_t length, const uint32_t* block);
// Point-sampled, alpha-blended, modulated by the vertex colour: for 2-D
// overlays. Drops a pixel shader in use.
void Dx9SetOverlayState(Dx9Device* device);
// After the device is made or reset: every state with a default is sent,
// and the constant caches whole.
void Dx9ShaderResetState(Dx9Device* device);
// Whether a pixel shader of a precompiled pass is set; stage passes and
// the overlay drop it.
bool Dx9PixelShaderInUse(const Dx9Device* device);
void Dx9SetPixelShaderInUse(Dx9Device* device, bool inUse);

// The default tables. Asking for a state without default is our own bug.
uint32_t Dx9RenderStateDefault(uint32_t state);
uint32_t Dx9SamplerStateDefault(uint32_t type);
uint32_t Dx9StageStateDefault(uint32_t stage, uint32_t type);
bool Dx9RenderStateHasDefault(uint32_t state);
bool Dx9SamplerStateHasDefault(uint32_t type);
bool Dx9StageStateHasDefault(uint32_t type);
