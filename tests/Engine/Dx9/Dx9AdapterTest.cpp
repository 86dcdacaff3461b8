/*
 * Tests the Direct3D 9 adapter layer: the adapter record built from an adapter's identifier, caps
 * and compatibility flags, the adapter and display mode query packets, the multisampling checks
 * and the video memory figure. Tests either bind the library of the test environment, whose
 * answers are fixed expectations here, or install through Dx9BindSetTestHook a proxy whose answers
 * each test sets in Dx9Proxy::Answers(). The fixture resets those answers and the hook around
 * every test. Dx9AdapterCapsFlags is also called directly on hand-built caps. The memory tests
 * feed the DxDiag text parser, the probe cache and the DirectDraw fallback with callbacks of their
 * own.
 */
#include "Dx9Adapter.h"
#include "Dx9Bind.h"
#include "Dx9Local.h"
#include "Dx9Proxy.h"
#include "GrPacket.h"
#include "LogWatch.h"
#include "OsLocal.h"
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint32_t kWineMemory = 4293918720u;  // 4,095 MB: Wine's DxDiag reports more than 4 GB

// Supplies only Dx9Proxy::Create as the factory, so binding yields a proxy that answers from
// Dx9Proxy::Answers().
const Dx9BindTestHook kProxy = {nullptr, nullptr, Dx9Proxy::Create};
// Names a library that does not exist, so binding fails and the packets report
// kGrResultNoDirect3D.
const Dx9BindTestHook kMissingLibrary = {"vt_no_such_d3d9.dll", nullptr, nullptr};

// Binds Direct3D (Wine's, or the proxy's answers) for one test.
class Dx9Adapter : public testing::Test {
protected:
    // The answers are global, so each test starts from the defaults. TearDown also drops the hook,
    // so the next test binds the environment's library again.
    void SetUp() override { Dx9Proxy::Answers() = {}; }
    void TearDown() override {
        Dx9BindSetTestHook(nullptr);
        Dx9Proxy::Answers() = {};
    }
};

// Builds the packet: a header of its size and kind, the adapter index, the name length in wchar_t,
// the name buffer, and out pointers that may be null. Dx9AdapterInfo returns 0 on success or a
// kGrResult code.
uint32_t AdapterQuery(uint32_t adapter, uint32_t nameLength, wchar_t* name, uint32_t* flags, uint32_t* memory) {
    GrPacketAdapterQueryRecord packet = {{sizeof packet, kGrPacketAdapterQuery}, adapter, nameLength, name, flags, memory};
    return Dx9AdapterInfo(&packet);
}

struct Mode {
    // Every field starts at 0xDEAD so a failing query can be shown to have written nothing.
    uint32_t width = 0xDEAD, height = 0xDEAD, bits = 0xDEAD, refresh = 0xDEAD;
};

uint32_t ModeQuery(uint32_t adapter, uint32_t index, Mode* mode) {
    GrPacketModeQueryRecord packet = {{sizeof packet, kGrPacketModeQuery}, adapter, index, &mode->width, &mode->height,
                                &mode->bits, &mode->refresh};
    return Dx9DisplayMode(&packet);
}

TEST_F(Dx9Adapter, WineAdapterRecord) {
    ASSERT_EQ(1u, Dx9BindAcquire());
    Dx9AdapterRecord record;
    ASSERT_TRUE(Dx9GetAdapterRecord(0, &record));
    // Index 1 either has no record or is not a second record for ordinal 0.
    EXPECT_FALSE(Dx9GetAdapterRecord(1, &record) && record.ordinal == 0);
    // Read again, since the check above may have left index 1's data in record.
    Dx9GetAdapterRecord(0, &record);
    EXPECT_EQ(0u, record.ordinal);
    EXPECT_EQ(1u, record.deviceType);
    EXPECT_EQ(0x10DEu, record.vendorId);
    EXPECT_EQ(0x06CDu, record.deviceId);
    EXPECT_EQ(0x01000001u, record.compatFlags) << std::hex << record.compatFlags;
    EXPECT_EQ(0x02C3D1FFu, record.capsFlags) << std::hex << record.capsFlags;
    EXPECT_EQ(8u, record.maxUserClipPlanes);
    EXPECT_EQ(256u, record.vertexConstants);
    EXPECT_EQ(128u, record.vertexShaderRegisters);
    EXPECT_EQ(0xFFFF0300u, record.pixelShaderVersion);
    EXPECT_EQ(0xFFFE0300u, record.vertexShaderVersion);
    EXPECT_EQ(0u, record.nonMaskable);
    EXPECT_EQ(2u, record.tuning[0]);
    EXPECT_EQ(2u, record.tuning[1]);
    EXPECT_EQ(std::wstring(L"nvidia"), record.vendorName);
    EXPECT_EQ(kWineMemory, record.videoMemory);
    Dx9BindRelease();
    // Gone with the binding.
    EXPECT_FALSE(Dx9GetAdapterRecord(0, &record));
}

TEST_F(Dx9Adapter, AdapterPacketWritesWhatItIsGiven) {
    ASSERT_EQ(1u, Dx9BindAcquire());
    IDirect3D9* d3d = Dx9BindGet();
    D3DADAPTER_IDENTIFIER9 identifier = {};
    // The identifier's description, converted with the ANSI code page, is the name the packet must
    // write. It must be longer than 6 characters for the cut below to show anything.
    ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(0, 0, &identifier));
    wchar_t expected[512];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, identifier.Description, -1, expected, 512), 6);

    wchar_t name[512];
    uint32_t flags = 0, memory = 0;
    EXPECT_EQ(0u, AdapterQuery(0, 512, name, &flags, &memory));
    EXPECT_EQ(std::wstring(expected), name);
    EXPECT_EQ(0x02C3D1FFu, flags);
    EXPECT_EQ(kWineMemory, memory);

    // The name is cut to the buffer; outputs without a pointer are skipped.
    wchar_t shortName[8];
    wmemset(shortName, L'#', 8);
    // Length 6 gives 5 characters and a terminator at shortName[5], and shortName[6] keeps its
    // '#'. The null flags and memory pointers are skipped.
    EXPECT_EQ(0u, AdapterQuery(0, 6, shortName, nullptr, nullptr));
    EXPECT_EQ(std::wstring(expected, 5), shortName);
    EXPECT_EQ(L'#', shortName[6]);
    flags = 7;
    memory = 7;
    // Name length 0 writes no name even though a buffer is given. Memory still gets its value, and
    // flags, not passed, keeps 7.
    EXPECT_EQ(0u, AdapterQuery(0, 0, shortName, nullptr, &memory));
    EXPECT_EQ(kWineMemory, memory);
    EXPECT_EQ(7u, flags);
    EXPECT_EQ(std::wstring(expected, 5), shortName);  // no length: untouched
    // A null name with length 8 is skipped, while flags is written.
    EXPECT_EQ(0u, AdapterQuery(0, 8, nullptr, &flags, nullptr));
    EXPECT_EQ(0x02C3D1FFu, flags);

    // Wine has one adapter.
    flags = 7;
    // Adapter 1 and adapter 0xFFFFFFFF both fail with kGrResultNoDevice and leave flags at 7.
    EXPECT_EQ(uint32_t(kGrResultNoDevice), AdapterQuery(1, 512, name, &flags, &memory));
    EXPECT_EQ(uint32_t(kGrResultNoDevice), AdapterQuery(0xFFFFFFFF, 0, nullptr, &flags, nullptr));
    EXPECT_EQ(7u, flags);
    Dx9BindRelease();
}

TEST_F(Dx9Adapter, AdapterPacketBindsOnDemand) {
    // No user acquired it: the packet binds without counting one.
    uint32_t flags = 0;
    EXPECT_EQ(0u, AdapterQuery(0, 0, nullptr, &flags, nullptr));
    EXPECT_EQ(0x02C3D1FFu, flags);
    // The on-demand binding of the first query is not kept: the next queries bind again through
    // the missing-library hook and fail, and mode stays 0xDEAD.
    Dx9BindSetTestHook(&kMissingLibrary);
    Mode mode;
    EXPECT_EQ(uint32_t(kGrResultNoDirect3D), AdapterQuery(0, 0, nullptr, &flags, nullptr));
    EXPECT_EQ(uint32_t(kGrResultNoDirect3D), ModeQuery(0, 0, &mode));
    EXPECT_EQ(0xDEADu, mode.width);
}

TEST_F(Dx9Adapter, ModePacket) {
    ASSERT_EQ(1u, Dx9BindAcquire());
    IDirect3D9* d3d = Dx9BindGet();
    // Every mode the library lists for X8R8G8B8 must come back from the packet at the same index
    // with the same width, height and refresh.
    uint32_t count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        D3DDISPLAYMODE wanted = {};
        ASSERT_EQ(D3D_OK, d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &wanted));
        Mode mode;
        ASSERT_EQ(0u, ModeQuery(0, i, &mode));
        EXPECT_EQ(wanted.Width, mode.width);
        EXPECT_EQ(wanted.Height, mode.height);
        EXPECT_EQ(24u, mode.bits);  // X8R8G8B8
        EXPECT_EQ(wanted.RefreshRate, mode.refresh);
    }
    Mode mode;
    // Index count, one past the last, and index 0xFFFFFFFF give kGrResultNoSuchMode, and adapter 1
    // gives kGrResultNoDevice. None of the three calls wrote to mode.
    EXPECT_EQ(uint32_t(kGrResultNoSuchMode), ModeQuery(0, count, &mode));
    EXPECT_EQ(uint32_t(kGrResultNoSuchMode), ModeQuery(0, 0xFFFFFFFF, &mode));
    EXPECT_EQ(uint32_t(kGrResultNoDevice), ModeQuery(1, 0, &mode));
    EXPECT_EQ(0xDEADu, mode.width);
    Dx9BindRelease();
}

TEST_F(Dx9Adapter, ModeBitsFromTheFormat) {
    static const struct {
        D3DFORMAT format;
        uint32_t bits;
    } kCases[] = {
        {D3DFMT_R8G8B8, 24}, {D3DFMT_A8R8G8B8, 24}, {D3DFMT_X8R8G8B8, 24},
        {D3DFMT_R5G6B5, 16}, {D3DFMT_X1R5G5B5, 16}, {D3DFMT_A2R10G10B10, 16},
    };
    Dx9BindSetTestHook(&kProxy);
    ASSERT_EQ(1u, Dx9BindAcquire());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        // The proxy reports each format in turn for mode 0. R8G8B8, A8R8G8B8 and X8R8G8B8 map to
        // 24 bits, while R5G6B5, X1R5G5B5 and A2R10G10B10 map to 16.
        Dx9Proxy::Answers().modeFormat = c.format;
        Mode mode;
        ASSERT_EQ(0u, ModeQuery(0, 0, &mode));
        EXPECT_EQ(c.bits, mode.bits);
    }
    Dx9BindRelease();
}

TEST_F(Dx9Adapter, NoHardwareRasterizationLeavesTheListEmpty) {
    // Without D3DDEVCAPS_HWRASTERIZATION adapter 0 never enters the list. There is no record, and
    // both packets answer kGrResultNoDevice without writing their outputs.
    Dx9Proxy::Answers().caps = [](D3DCAPS9& caps) { caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION; };
    Dx9BindSetTestHook(&kProxy);
    ASSERT_EQ(1u, Dx9BindAcquire());
    Dx9AdapterRecord record;
    EXPECT_FALSE(Dx9GetAdapterRecord(0, &record));
    uint32_t flags = 7;
    EXPECT_EQ(uint32_t(kGrResultNoDevice), AdapterQuery(0, 0, nullptr, &flags, nullptr));
    EXPECT_EQ(7u, flags);
    Mode mode;
    EXPECT_EQ(uint32_t(kGrResultNoDevice), ModeQuery(0, 0, &mode));
    Dx9BindRelease();
}

TEST_F(Dx9Adapter, ProxyIdentifierReachesTheRecord) {
    auto& answers = Dx9Proxy::Answers();
    // identifier = true makes the proxy answer the identifier query itself with these ids and this
    // description.
    answers.identifier = true;
    answers.vendorId = 0x8086;
    answers.deviceId = 0x2582;
    answers.description = "Proxy Adapter";
    Dx9BindSetTestHook(&kProxy);
    ASSERT_EQ(1u, Dx9BindAcquire());
    Dx9AdapterRecord record;
    ASSERT_TRUE(Dx9GetAdapterRecord(0, &record));
    // For vendor 0x8086 and device 0x2582 the flags come to 0x140000C1, which includes both
    // 0x10000000 and the 0x4000000 the capability cases treat as forcing vertex shaders.
    EXPECT_EQ(0x140000C1u, record.compatFlags) << std::hex << record.compatFlags;
    EXPECT_EQ(std::wstring(L"intel"), record.vendorName);
    EXPECT_EQ(1u, record.tuning[0]);
    EXPECT_EQ(1u, record.tuning[1]);
    // 0x10000000 holds the budget at 64 MB without asking.
    EXPECT_EQ(67108864u, record.videoMemory);
    wchar_t name[64];
    EXPECT_EQ(0u, AdapterQuery(0, 64, name, nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"Proxy Adapter"), name);
    Dx9BindRelease();
}

// The base of the capability cases: a HAL device that offers nothing
// optional, of a vendor the tables do not know (compatibility 0x1).
void PlainCaps(D3DCAPS9& caps) {
    caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.Caps2 = 0;
    caps.TextureFilterCaps = 0;
    caps.CubeTextureFilterCaps = 0;
    // D3DPTEXTURECAPS_POW2 limits textures to powers of two; clearing it, or adding
    // D3DPTEXTURECAPS_NONPOW2CONDITIONAL, adds 0x4000 below.
    caps.TextureCaps = D3DPTEXTURECAPS_POW2;
    caps.PixelShaderVersion = 0;
    caps.VertexShaderVersion = 0;
    // 256 constants, the most any case keeps.
    caps.MaxVertexShaderConst = 256;
    caps.MaxAnisotropy = 16;
    caps.MaxUserClipPlanes = 6;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 4;
}

// The flags PlainCaps gives a HAL device under compatibility 0x1; most rows below add flags to
// these.
constexpr uint32_t kPlain = 0x2000000 | 0x40 | 0x80 | 0x100;

TEST(Dx9AdapterCaps, FlagsInOrder) {
    // Each case edits PlainCaps and gives the compatibility flags, the expected flags, the vertex
    // constants the record should end with (0 for none) and the vertex shader version expected.
    static const struct {
        const char* name;
        uint32_t compat;
        void (*edit)(D3DCAPS9&);
        uint32_t flags;
        uint32_t constants;
        uint32_t vertexShaderVersion;  // 0: the caps'
    } kCases[] = {
        {"plain", 0x1, [](D3DCAPS9&) {}, kPlain, 0, 0},
        {"no hardware transform", 0x1, [](D3DCAPS9& c) { c.DevCaps = D3DDEVCAPS_HWRASTERIZATION; },
         0x2000000 | 0x40 | 0x80, 0, 0},
        {"full-screen gamma", 0x1, [](D3DCAPS9& c) { c.Caps2 = D3DCAPS2_FULLSCREENGAMMA; }, kPlain | 0x20, 0, 0},
        {"anisotropy 16", 0x1, [](D3DCAPS9& c) { c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC; },
         kPlain | 0x2 | 0x4 | 0x8, 0, 0},
        {"anisotropy 8", 0x1,
         [](D3DCAPS9& c) {
             // With D3DPTFILTERCAPS_MINFANISOTROPIC, MaxAnisotropy 16 gives 0x2 | 0x4 | 0x8, 15
             // gives 0x2 | 0x4, 4 gives 0x2 and 3 gives none. Without the filter bit, or under
             // compatibility 0x10, even 16 gives none.
             c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC;
             c.MaxAnisotropy = 15;
         },
         kPlain | 0x2 | 0x4, 0, 0},
        {"anisotropy 4", 0x1,
         [](D3DCAPS9& c) {
             c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC;
             c.MaxAnisotropy = 4;
         },
         kPlain | 0x2, 0, 0},
        {"anisotropy 3", 0x1,
         [](D3DCAPS9& c) {
             c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC;
             c.MaxAnisotropy = 3;
         },
         kPlain, 0, 0},
        {"anisotropy without the filter", 0x1, [](D3DCAPS9&) {}, kPlain, 0, 0},
        {"anisotropy under compatibility 0x10", 0x11,
         [](D3DCAPS9& c) { c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC; }, kPlain, 0, 0},
        {"linear mip filter", 0x1, [](D3DCAPS9& c) { c.TextureFilterCaps = D3DPTFILTERCAPS_MIPFLINEAR; },
         kPlain | 0x10, 0, 0},
        {"cube mip filter", 0x1, [](D3DCAPS9& c) { c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT; },
         kPlain | 0x1, 0, 0},
        {"textures of any size", 0x1, [](D3DCAPS9& c) { c.TextureCaps = 0; }, kPlain | 0x4000, 0, 0},
        {"conditional non-power-of-two", 0x1,
         [](D3DCAPS9& c) { c.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL; },
         kPlain | 0x4000, 0, 0},
        {"pixel shader 1.1", 0x1, [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 1); }, kPlain | 0x8000,
         0, 0},
        {"pixel shader 1.4", 0x1, [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 4); },
         kPlain | 0x8000 | 0x10000, 0, 0},
        {"pixel shader 2.0", 0x1, [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(2, 0); },
         kPlain | 0x8000 | 0x10000 | 0x20000, 0, 0},
        {"vertex shader 1.1 without pixel shaders", 0x1,
         [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 1); }, kPlain, 0, 0},
        {"both shaders", 0x1,
         [](D3DCAPS9& c) {
             // Vertex shader flags 0x800000 | 0x400000 need pixel shaders as well; the vertex
             // shader 1.1 row without them adds nothing and leaves the constants 0.
             c.PixelShaderVersion = D3DPS_VERSION(1, 1);
             c.VertexShaderVersion = D3DVS_VERSION(1, 1);
         },
         kPlain | 0x8000 | 0x800000 | 0x400000, 256, 0},
        {"constants above 256", 0x1,
         [](D3DCAPS9& c) {
             // Vertex constants are held within 96..256: 1024 becomes 256, 50 becomes 96 and 100
             // stays 100. The registers are 128 whenever constants are set.
             c.PixelShaderVersion = D3DPS_VERSION(1, 1);
             c.VertexShaderVersion = D3DVS_VERSION(2, 0);
             c.MaxVertexShaderConst = 1024;
         },
         kPlain | 0x8000 | 0x800000 | 0x400000, 256, 0},
        {"constants below 96", 0x1,
         [](D3DCAPS9& c) {
             c.PixelShaderVersion = D3DPS_VERSION(1, 1);
             c.VertexShaderVersion = D3DVS_VERSION(1, 1);
             c.MaxVertexShaderConst = 50;
         },
         kPlain | 0x8000 | 0x800000 | 0x400000, 96, 0},
        {"constants between", 0x1,
         [](D3DCAPS9& c) {
             c.PixelShaderVersion = D3DPS_VERSION(1, 1);
             c.VertexShaderVersion = D3DVS_VERSION(1, 1);
             c.MaxVertexShaderConst = 100;
         },
         kPlain | 0x8000 | 0x800000 | 0x400000, 100, 0},
        {"forced vertex shaders", 0x4000001,
         [](D3DCAPS9& c) {
             // Compatibility 0x4000000 grants vertex shaders without hardware transform. It sets
             // the version to 1.1 and keeps the caps' 96 constants, but the flags still need pixel
             // shaders; without them only the version changes.
             c.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
             c.PixelShaderVersion = D3DPS_VERSION(1, 1);
             c.MaxVertexShaderConst = 96;
         },
         0x2000000 | 0x40 | 0x80 | 0x100 | 0x8000 | 0x800000 | 0x400000, 96, D3DVS_VERSION(1, 1)},
        {"forced vertex shaders without pixel shaders", 0x4000001, [](D3DCAPS9&) {}, kPlain, 0,
         D3DVS_VERSION(1, 1)},
        // 0x800 takes pixel shaders away after they kept vertex shaders.
        {"compatibility 0x800", 0x801,
         [](D3DCAPS9& c) {
             c.PixelShaderVersion = D3DPS_VERSION(2, 0);
             c.VertexShaderVersion = D3DVS_VERSION(2, 0);
         },
         kPlain | 0x10000 | 0x20000 | 0x800000 | 0x400000, 256, 0},
        {"compatibility 0x10000", 0x10001,
         [](D3DCAPS9& c) {
             // 0x10000 drops the vertex shader flags and leaves the constants 0. 0x10800 also
             // drops 0x8000, keeping only 0x10000 | 0x20000 of the shader flags.
             c.PixelShaderVersion = D3DPS_VERSION(2, 0);
             c.VertexShaderVersion = D3DVS_VERSION(2, 0);
         },
         kPlain | 0x8000 | 0x10000 | 0x20000, 0, 0},
        {"compatibility 0x10800", 0x10801,
         [](D3DCAPS9& c) {
             c.PixelShaderVersion = D3DPS_VERSION(2, 0);
             c.VertexShaderVersion = D3DVS_VERSION(2, 0);
         },
         kPlain | 0x10000 | 0x20000, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fresh caps and a fresh record for each case; deviceType 1 is the HAL device.
        D3DCAPS9 caps = {};
        PlainCaps(caps);
        c.edit(caps);
        Dx9AdapterRecord record = {};
        record.deviceType = 1;
        record.compatFlags = c.compat;
        record.vertexShaderVersion = caps.VertexShaderVersion;
        // When the case expects constants, they are preset to 0xDEAD so the call must write them.
        // When it expects none, they are preset to 0, so any write of a nonzero count fails.
        record.vertexConstants = record.vertexShaderRegisters = 0xDEAD;
        if (!c.constants)
            record.vertexConstants = record.vertexShaderRegisters = 0;
        EXPECT_EQ(c.flags, Dx9AdapterCapsFlags(&record, caps)) << std::hex << Dx9AdapterCapsFlags(&record, caps);
        EXPECT_EQ(c.constants, record.vertexConstants);
        EXPECT_EQ(c.constants ? 128u : 0u, record.vertexShaderRegisters);
        EXPECT_EQ(c.vertexShaderVersion ? c.vertexShaderVersion : caps.VertexShaderVersion,
                  record.vertexShaderVersion);
    }
}

// A reference device, type 2, gets only 0x2000000 | 0x40000 from the same plain caps.
TEST(Dx9AdapterCaps, ReferenceDevice) {
    D3DCAPS9 caps = {};
    PlainCaps(caps);
    Dx9AdapterRecord record = {};
    record.deviceType = 2;
    EXPECT_EQ(0x2000000u | 0x40000u, Dx9AdapterCapsFlags(&record, caps));
}

TEST(Dx9AdapterCapsDeathTest, ForcedVertexShadersNeedAHalDevice) {
    D3DCAPS9 caps = {};
    PlainCaps(caps);
    Dx9AdapterRecord record = {};
    // Type 2 under compatibility 0x4000000 aborts, with a message naming Dx9Adapter.cpp.
    record.deviceType = 2;
    record.compatFlags = 0x4000000;
    EXPECT_EXIT(Dx9AdapterCapsFlags(&record, caps), testing::ExitedWithCode(1), "Dx9Adapter\\.cpp");
}

// Multisampling goes through the proxy's answers, on a list of the test's own.
class Dx9AdapterMultisample : public Dx9Adapter {
protected:
    // Binds the environment's library and wraps its interface in a proxy this fixture owns. AddRef
    // takes a reference for the proxy, and TearDown releases the proxy before the binding.
    void SetUp() override {
        Dx9Adapter::SetUp();
        ASSERT_EQ(1u, Dx9BindAcquire());
        IDirect3D9* wine = Dx9BindGet();
        wine->AddRef();
        m_proxy = new Dx9Proxy(wine);
        Dx9Proxy::Answers().caps = PlainCaps;
        Dx9Proxy::Answers().identifier = true;
        Dx9Proxy::Answers().deviceId = 0x06CD;
        Dx9Proxy::Answers().driverVersion = 0x0008001500000000ull;
        // Every multisample answer starts refused, so each case turns on only the types it lists.
        Dx9Proxy::Answers().RefuseMultisample();
    }
    void TearDown() override {
        m_list.records.Free();
        m_proxy->Release();
        Dx9BindRelease();
        Dx9Adapter::TearDown();
    }
    // Enumerates adapter 0 of the given device type into the cleared list, expecting success and
    // exactly one record. A zeroed record is returned when there is none, so the checks fail
    // instead of indexing an empty list.
    Dx9AdapterRecord Enum(uint32_t deviceType = 1) {
        m_list.records.Clear();
        EXPECT_EQ(0, Dx9EnumAdapter(&m_list, m_proxy, 0, deviceType));
        Dx9AdapterRecord record = {};
        EXPECT_EQ(1u, m_list.records.Count());
        if (m_list.records.Count())
            record = m_list.records[0];
        return record;
    }
    Dx9AdapterList m_list;
    Dx9Proxy* m_proxy = nullptr;
};

TEST_F(Dx9AdapterMultisample, SampleCountsAndTheNonMaskableFallback) {
    static const struct {
        const char* name;
        uint32_t vendor;
        int samples[4];  // 2, 3, 4, 8: 1 supported
        bool nonMaskable;
        DWORD levels;
        uint32_t flags;
        bool fallback;
    } kCases[] = {
        {"none", 0x1234, {0, 0, 0, 0}, false, 0, 0, false},
        {"2 and 4", 0x1234, {1, 0, 1, 0}, true, 3, 0x400 | 0x1000, false},
        {"3", 0x1234, {0, 1, 0, 0}, true, 3, 0x800, false},
        {"8 alone", 0x1234, {0, 0, 0, 1}, false, 0, 0x2000, false},
        {"all four", 0x1234, {1, 1, 1, 1}, false, 0, 0x400 | 0x800 | 0x1000 | 0x2000, false},
        {"non-maskable, 0 levels", 0x1234, {0, 0, 0, 0}, true, 0, 0x400, true},
        {"non-maskable, 1 level", 0x1234, {0, 0, 0, 0}, true, 1, 0x400 | 0x1000, true},
        {"non-maskable, 2 levels, 8 samples", 0x1234, {0, 0, 0, 1}, true, 2, 0x2000 | 0x400 | 0x1000, true},
        {"nvidia non-maskable, 0 levels", 0x10DE, {0, 0, 0, 0}, true, 0, 0x400, true},
        {"nvidia non-maskable, 1 level", 0x10DE, {0, 0, 0, 0}, true, 1, 0x400 | 0x800, true},
        {"nvidia non-maskable, 2 levels", 0x10DE, {0, 0, 0, 0}, true, 2, 0x400 | 0x800 | 0x1000, true},
    };
    // Types 2, 3, 4 and 8 map to 0x400, 0x800, 0x1000 and 0x2000. The non-maskable fallback
    // applies only when none of 2, 3 and 4 is supported; support for 8 alone does not block it. It
    // gives 0x400 for 0 levels and 0x400 | 0x1000 for 1 or 2 levels. For vendor 0x10DE it climbs
    // from 0x400 to 0x400 | 0x800 to 0x400 | 0x800 | 0x1000.
    static const D3DMULTISAMPLE_TYPE kTypes[] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                 D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto& answers = Dx9Proxy::Answers();
        answers.vendorId = c.vendor;
        for (int i = 0; i < 4; ++i)
            answers.SetMultisample(kTypes[i], c.samples[i] != 0);
        answers.SetMultisample(D3DMULTISAMPLE_NONMASKABLE, c.nonMaskable, c.levels);
        Dx9AdapterRecord record = Enum();
        EXPECT_EQ(kPlain | c.flags, record.capsFlags) << std::hex << record.capsFlags;
        EXPECT_EQ(c.fallback ? 1u : 0u, record.nonMaskable);
        // Under the fallback the five quality entries follow the vendor's table; without it all
        // five stay 0.
        static const uint32_t kNone[5] = {}, kGeneral[5] = {0, 0, 0, 1, 1}, kNvidia[5] = {0, 0, 1, 2, 2};
        const uint32_t* table = !c.fallback ? kNone : c.vendor == 0x10DE ? kNvidia : kGeneral;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(table[i], record.multisampleQuality[i]) << i;
    }
}

TEST_F(Dx9AdapterMultisample, Compatibility0x200SkipsTheChecks) {
    auto& answers = Dx9Proxy::Answers();
    answers.vendorId = 0x10DE;
    answers.driverVersion = 0x0006000E000A1620ull;  // gives 0x200
    // Every type answers yes with 4 levels, yet the caps stay kPlain and no fallback is set,
    // because 0x200 keeps the checks from running.
    for (auto& m : answers.multisample)
        m = {true, D3D_OK, 4};
    Dx9AdapterRecord record = Enum();
    EXPECT_EQ(0x200u, record.compatFlags & 0x200);
    EXPECT_EQ(kPlain, record.capsFlags) << std::hex << record.capsFlags;
    EXPECT_EQ(0u, record.nonMaskable);
}

TEST_F(Dx9AdapterMultisample, RecordFieldsFromTheCaps) {
    Dx9Proxy::Answers().caps = [](D3DCAPS9& caps) {
        PlainCaps(caps);
        caps.MaxTextureBlendStages = 3;
        caps.MaxSimultaneousTextures = 8;
        caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    };
    // textureStages comes out as 3, the blend stages here, not the 8 simultaneous textures.
    // Compatibility 0x1 fixes no budget, so the video memory is measured.
    Dx9AdapterRecord record = Enum();
    EXPECT_EQ(0u, record.ordinal);
    EXPECT_EQ(6u, record.maxUserClipPlanes);
    EXPECT_EQ(3u, record.textureStages);
    EXPECT_EQ(uint32_t(D3DPS_VERSION(1, 4)), record.pixelShaderVersion);
    EXPECT_EQ(0x1u, record.compatFlags);
    EXPECT_EQ(kWineMemory, record.videoMemory);
}

TEST_F(Dx9AdapterMultisample, NoUserClipPlanesGivesCompatibility0x1) {
    // A HAL adapter gets 0x1 from the tables anyway; a reference device
    // gets nothing from them.
    static const struct {
        DWORD planes;
        uint32_t compat;
    } kCases[] = {{0, 0x1}, {1, 0x0}, {6, 0x0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.planes);
        // Static so the captureless lambda below can read it; each round sets it before the
        // enumeration that calls the lambda.
        static DWORD planes;
        planes = c.planes;
        Dx9Proxy::Answers().caps = [](D3DCAPS9& caps) {
            PlainCaps(caps);
            caps.DevCaps = 0;
            caps.MaxUserClipPlanes = planes;
        };
        // A reference device with DevCaps 0 gets compatibility 0x1 for 0 clip planes and 0 for any
        // other count. The mask 0x3C00 = 0x400 | 0x800 | 0x1000 | 0x2000 leaves the multisample
        // flags out of the check.
        Dx9AdapterRecord record = Enum(D3DDEVTYPE_REF);
        EXPECT_EQ(c.compat, record.compatFlags);
        EXPECT_EQ(2u, record.deviceType);
        EXPECT_EQ(0x2000000u | 0x40000u, record.capsFlags & ~0x3C00u);
    }
    // Only a device that rasterizes in hardware exactly when it is HAL enters.
    Dx9Proxy::Answers().caps = PlainCaps;
    m_list.records.Clear();
    EXPECT_EQ(0, Dx9EnumAdapter(&m_list, m_proxy, 0, D3DDEVTYPE_REF));
    EXPECT_EQ(0u, m_list.records.Count());
    Dx9Proxy::Answers().caps = [](D3DCAPS9& caps) {
        PlainCaps(caps);
        caps.DevCaps = 0;
    };
    EXPECT_EQ(0, Dx9EnumAdapter(&m_list, m_proxy, 0, D3DDEVTYPE_HAL));
    EXPECT_EQ(0u, m_list.records.Count());
}

TEST_F(Dx9AdapterMultisample, FailedCapsSkipTheAdapter) {
    m_list.records.Clear();
    // With adapter index 7 the enumeration returns nonzero and adds no record.
    EXPECT_NE(0, Dx9EnumAdapter(&m_list, m_proxy, 7, D3DDEVTYPE_HAL));
    EXPECT_EQ(0u, m_list.records.Count());
}

TEST(Dx9AdapterDeathTest, FailingIdentifierOrModesForAValidIndex) {
    static const Dx9BindTestHook proxy = {nullptr, nullptr, Dx9Proxy::Create};
    // Each block runs in the death test's child process, so it sets the hook and binds there. A
    // failing identifier or mode enumeration for a valid index aborts, with the HRESULT in the
    // message: 0x80004005 for E_FAIL and 0x8876086c for D3DERR_INVALIDCALL.
    EXPECT_EXIT(
        {
            Dx9BindSetTestHook(&proxy);
            Dx9BindAcquire();
            Dx9Proxy::Answers().identifierResult = E_FAIL;
            uint32_t flags;
            AdapterQuery(0, 0, nullptr, &flags, nullptr);
        },
        testing::ExitedWithCode(1), "result = 0x80004005\\s\\S*Dx9Adapter\\.cpp");
    EXPECT_EXIT(
        {
            Dx9BindSetTestHook(&proxy);
            Dx9BindAcquire();
            Dx9Proxy::Answers().modesResult = D3DERR_INVALIDCALL;
            Mode mode;
            ModeQuery(0, 0, &mode);
        },
        testing::ExitedWithCode(1), "result = 0x8876086c\\s\\S*Dx9Adapter\\.cpp");
}

// Video memory.

uint32_t s_probes;
// Counts calls so the test can see when the cache or a fixed budget spared the probe.
uint32_t Probe() {
    ++s_probes;
    return 123456789;
}

TEST(Dx9AdapterMemory, FixedByCompatibilityElseMeasuredOnce) {
    s_probes = 0;
    Dx9MemoryCache cache = {};
    // 0x8000000 fixes 16 MB and 0x10000000 fixes 64 MB; with both set, 16 MB wins, and none of
    // these probes. Without either bit, the first call probes and the second reuses the cached
    // 123456789, so s_probes ends at 1. A fixed bit still wins after the cache is filled.
    EXPECT_EQ(16777216u, Dx9AdapterMemory(0x8000000 | 0x1, &cache, Probe));
    EXPECT_EQ(67108864u, Dx9AdapterMemory(0x10000000, &cache, Probe));
    EXPECT_EQ(16777216u, Dx9AdapterMemory(0x18000000, &cache, Probe));
    EXPECT_EQ(0u, s_probes);
    EXPECT_EQ(123456789u, Dx9AdapterMemory(0x1, &cache, Probe));
    EXPECT_EQ(123456789u, Dx9AdapterMemory(0x0, &cache, Probe));
    EXPECT_EQ(1u, s_probes);
    EXPECT_EQ(16777216u, Dx9AdapterMemory(0x8000000, &cache, Probe));
}

TEST(Dx9AdapterMemory, DisplayMemoryText) {
    // The number before MB is taken and its fraction dropped: 263.2 gives 263 x 1048576 =
    // 275775488, and 4095.9 gives 4095 MB. From 4096 MB up the result is held at 4095 MB,
    // 4293918720, and an empty string or "n/a" gives 0.
    static const struct {
        const wchar_t* text;
        uint32_t bytes;
    } kCases[] = {
        {L"512 MB", 536870912u},
        {L"512.0 MB", 536870912u},
        {L"263.2 MB", 275775488u},
        {L"1 MB", 1048576u},
        {L"4095.9 MB", 4293918720u},
        {L"4096 MB", 4293918720u},  // held at 4,095 MB
        {L"4289.7 MB", 4293918720u},
        {L"65536 MB", 4293918720u},
        {L"0 MB", 0u},
        {L"", 0u},
        {L"n/a", 0u},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(c.bytes, Dx9DisplayMemoryBytes(c.text));
    }
}

std::wstring s_seen;
// Keeps the text the query passed in, then parses it as usual.
uint32_t Record(const wchar_t* text) {
    s_seen = text;
    return Dx9DisplayMemoryBytes(text);
}

// Writes through a null pointer to raise an exception inside the DxDiag callback.
uint32_t Fault(const wchar_t*) {
    *static_cast<volatile int*>(nullptr) = 1;
    return 1;
}

TEST(Dx9AdapterMemory, DxDiagFirst) {
    // Wine's DxDiag reports more than the 32-bit count holds on this display.
    s_seen.clear();
    // The query hands the callback text containing " MB", and its parse is the expected figure;
    // Dx9QueryVideoMemory agrees with it.
    EXPECT_EQ(kWineMemory, Dx9QueryVideoMemoryDxDiag(Record));
    EXPECT_NE(std::wstring::npos, s_seen.find(L" MB")) << s_seen.c_str();
    EXPECT_EQ(kWineMemory, Dx9QueryVideoMemory());
}

// The query begun on its own thread answers as the query made in place;
// once its answer is taken, a later take makes the query itself. Whether
// a binding earlier in this process began or took it already, both hold.
TEST(Dx9AdapterMemory, QueryBegunOnItsThreadAnswersAsMadeInPlace) {
    Dx9VideoMemoryBegin();
    Dx9VideoMemoryBegin();  // a second begin starts nothing more
    EXPECT_EQ(kWineMemory, Dx9VideoMemoryTake());
    EXPECT_EQ(kWineMemory, Dx9VideoMemoryTake());
}

// A parser that finds nothing, so the query must fall back.
uint32_t Nothing(const wchar_t*) { return 0; }

TEST(Dx9AdapterMemory, ExceptionOnTheDxDiagWayIsLogged) {
    LogWatch log;
    // The exception is caught, the DxDiag way answers 0, and the message is logged exactly once.
    EXPECT_EQ(0u, Dx9QueryVideoMemoryDxDiag(Fault));
    EXPECT_EQ(1, log.Count(L"Exception while retrieving local video memory from dxdiag."));
}

TEST(Dx9AdapterMemory, DirectDrawWhenDxDiagGivesNothing) {
    uint32_t directDraw = Dx9QueryVideoMemoryDirectDraw();
    ASSERT_NE(0u, directDraw);
    ASSERT_NE(kWineMemory, directDraw);  // else the case shows nothing
    // A parser answering 0, or one that raises an exception, leads to DirectDraw's figure, and the
    // exception is logged once. With the real parser the DxDiag figure is returned.
    EXPECT_EQ(directDraw, Dx9QueryVideoMemoryFrom(Nothing));
    LogWatch log;
    EXPECT_EQ(directDraw, Dx9QueryVideoMemoryFrom(Fault));
    EXPECT_EQ(1, log.Count(L"Exception while retrieving local video memory from dxdiag."));
    EXPECT_EQ(kWineMemory, Dx9QueryVideoMemoryFrom(Dx9DisplayMemoryBytes));
}

TEST(Dx9AdapterMemory, DirectDrawInBytes) {
    // The system information rounds the same figure to megabytes.
    uint32_t bytes = Dx9QueryVideoMemoryDirectDraw();
    ASSERT_NE(0u, bytes);
    // Adding 0x80000, half a megabyte, before shifting right by 20 rounds to the nearest megabyte:
    // 268959744 bytes, which is 256.5 MB, become 257.
    EXPECT_EQ(OsSystemInfoProbeVideoMemory("ddraw.dll"), (uint64_t(bytes) + 0x80000) >> 20);
}

}  // namespace
