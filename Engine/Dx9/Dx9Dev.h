#pragma once
#include <cstdint>
#include "Array.h"
#include "Dx9Adapter.h"

// The Direct3D 9 back end's device: its record, the game window, creation
// and reset, loss, the end of a frame, read-back and the device and window
// packets. Everything runs on the thread that owns the back end.

struct GrDdiCallbacks;
struct GrPacket;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DQuery9;
struct Dx9ShaderState;

enum : uint32_t {
    kDx9ModeFullScreen = 0,
    kDx9ModeHidden = 1,  // no visible window
    kDx9ModeWindowed = 2,
};

struct Dx9Plane {
    float v[4];  // a, b, c, d
};

// One per front-end device, zero-filled when made. The adapter record comes
// first; other parts of the back end add blocks of their own.
struct Dx9Device {
    Dx9AdapterRecord adapter;  // compatibility and capability flags, limits
    uint32_t deviceIndex;      // the front-end device id every callback takes
    const GrDdiCallbacks* callbacks;
    uint32_t bound;  // holds a user of the Direct3D binding
    IDirect3DDevice9* d3dDevice;
    uint32_t softwareVertexProcessing;
    uint32_t depthFormat;  // D3DFMT_D24S8 or D3DFMT_D16
    uint32_t depthStencil;
    uint32_t lost;
    uint32_t resourcesLost;
    uint32_t frameCounter;  // never 0
    uint32_t sceneOpen;
    uint32_t mode;  // kDx9Mode...
    void* window;
    void* monitor;     // the monitor the window was last on
    uint32_t counted;  // counted among the visible or full-screen windows
    uint32_t stickyKeysFlags;  // saved on activation when its hot key was on
    int32_t insets[4];         // window minus client rectangle: left, top, right, bottom
    int32_t windowRect[4];     // the client rectangle last given to Direct3D
    uint32_t desktopWidth, desktopHeight, desktopFormat;
    int32_t workArea[4];
    uint32_t backBufferWidth, backBufferHeight, backBufferFormat;
    uint32_t multisampled;  // the back buffer is multisampled
    uint32_t framePeriod;   // ms, 0: no cap
    uint64_t lastPresent;   // 100-ns units
    IDirect3DQuery9* frameDone;  // issued after each present, or null
    uint32_t renderTarget;  // texture id; 0xFFFFFFFF: the screen
    uint32_t noDepth;
    uint32_t cursorTexture;  // 0xFFFFFFFF: the system cursor
    int32_t cursorHotX, cursorHotY;
    void* cursor;
    Array<Dx9Plane> clipPlanes{4};
    uint32_t clipPlaneView;  // 0xFFFFFFFF: set as given
    Dx9ShaderState* shader;  // shader objects, state shadows, constants, lights
    struct {
        uint32_t enabled;
        uint32_t colour;
        float start, end, scale, bias;  // scale 1 / (end - start), bias end / (end - start)
        float colourF[4];
    } fog;
    struct {
        uint32_t enabled;
        float start, halfScale, scale, bias;  // 1 / (2 (end - start)), 1 / (end - start), end / (end - start)
    } fogRange;
    float viewport[4];  // x0, y0, x1, y1
    IDirect3DSurface9* backBuffer;
    IDirect3DSurface9* defaultDepth;
    IDirect3DSurface9* targetDepth;
    IDirect3DSurface9* bigDepth;
    uint32_t bigDepthWidth, bigDepthHeight;
    IDirect3DSurface9* readBack;
    uint32_t readBackWidth, readBackHeight, readBackFormat;
    uint32_t deferredMask;  // settings changes met while an apply ran
    uint32_t boneCapacity;  // bones the vertex shaders can take
    uint32_t textureBytes;  // used in this frame, counted by the textures
    struct Dx9BufferManager* buffers;  // vertex and index pages, made on first need
    struct Dx9TextureSet* textures;    // the textures' records, made on first need
    uint32_t drawBatch;                // inside a draw batch
    struct Dx9PerfHud* perfHud;        // the performance overlay, from packet 14 on
};

// Made zero-filled for packet 12, freed after packet 5.
Dx9Device* Dx9DeviceNew(uint32_t deviceIndex, const GrDdiCallbacks* callbacks);
void Dx9DeviceFree(Dx9Device* device);

// Packet 12: the window and the record; the Direct3D device comes with the
// first apply of settings. A GrResult.
uint32_t Dx9DeviceCreate(Dx9Device* device, uint32_t adapter);
// Packet 5: every resource, the window and the binding go.
uint32_t Dx9DeviceDestroy(Dx9Device* device);
// Packets 0-4, 6-11, 13-18 and 20. A GrResult.
uint32_t Dx9DeviceExecute(Dx9Device* device, const GrPacket* packet);

// Opens a scene, first restoring a lost device: 2 when it stays lost or
// BeginScene fails.
uint32_t Dx9DeviceBeginScene(Dx9Device* device);
void Dx9DeviceEndScene(Dx9Device* device);
// Sets the stored planes as user clip planes 0..n-1, each multiplied by
// the 4 x 4 row-major transform when one is given: 7 when Direct3D refuses
// one, else 0.
uint32_t Dx9DeviceSetClipPlanes(Dx9Device* device, uint32_t viewId, const float* transform);

// The cursor of a 32 x 32 ARGB image (rows from the top) at the stored hot
// spot: alpha below 128 is transparent. It becomes the window's cursor;
// null when the system refuses it.
void* Dx9DeviceMakeCursor(Dx9Device* device, const uint32_t* pixels);

// The image library's format of a Direct3D display format (20 to 26 and
// 30); IMG_FORMAT_COUNT for any other.
uint32_t Dx9DeviceImageFormat(uint32_t d3dFormat);

// The window procedure of the device windows (exposed for tests).
intptr_t Dx9WindowProc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The x87 precision the last window message ran at: for tests.
uint32_t Dx9WindowLastPrecision();
