/*
 * Checks how the engine's GrFvf vertex-format bits become Direct3D 9 FVF codes, and what
 * Dx9SetVertexFormat does with those codes on a real device. The translation cases and the death
 * cases run without a device. The Dx9FvfDevice fixture builds a hidden window and a HAL device
 * with software vertex processing; each test then sets formats and reads back the device's FVF or
 * vertex declaration. Codes with the tangent, binormal or packed-frame bits (0x70000) get a
 * declaration, which Dx9SetVertexFormat keeps in a Dx9DeclarationCache that TearDown releases
 * before the device. The proxy fixture routes device creation through Dx9Proxy so a test can make
 * declaration creation fail.
 */
#include "Dx9Bind.h"
#include "Dx9Fvf.h"
#include "Dx9Proxy.h"
#include "OwnWindow.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <d3d9.h>
#include <vector>

namespace {

// Each case follows the bit legend below. For 0x105, position 0x1 gives D3DFVF_XYZ (0x2), normal
// 0x4 gives D3DFVF_NORMAL (0x10), and texture byte 0x01 gives one set, D3DFVF_TEX1 (0x100), so the
// result is 0x112. Tangent, binormal and packed frame land on 0x10000, 0x20000 and 0x40000, above
// the plain FVF bits.
TEST(Dx9Fvf, FromGrFvf) {
    // GrFvf: 0x1 position, 0x2 matrix index, 0x4 normal, 0x8 colour,
    // 0x10 tangent, 0x20 binormal, 0x40 packed frame, 0xFF00 texture sets.
    static const struct {
        uint32_t gr, device;
    } kCases[] = {
        {0x105, 0x112},     // XYZ | NORMAL | 1 set
        {0x7, 0x8016},      // XYZB1 | LASTBETA_D3DCOLOR | NORMAL
        {0x141, 0x40102},   // XYZ | packed frame | 1 set
        {0x335, 0x30212},   // XYZ | NORMAL | tangent | binormal | 2 sets
        {0x0, 0x0},
        {0x9, 0x42},        // XYZ | DIFFUSE
        {0x8001, 0x802},    // the highest set counts: 8 sets
        {0x403, 0x8306},    // only set 2: 3 sets
        {0x3F, 0x38056},    // everything but the packed frame
    };
    // With the matrix-index bit, the position becomes XYZB1 (0x6) plus LASTBETA_D3DCOLOR (0x8000),
    // as when 0x7 gives 0x8016. The set count comes from the highest bit of the texture byte, not
    // from how many bits are set: 0x04 has bit 2, so it means 3 sets, D3DFVF_TEX3 (0x300), giving
    // 0x8306.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.gr);
        // The trace names the input and the message prints the actual result in hex, so a failing
        // case shows both sides.
        EXPECT_EQ(c.device, Dx9FvfFromGrFvf(c.gr)) << std::hex << Dx9FvfFromGrFvf(c.gr);
    }
}

// Each code pairs the packed frame (0x40) with a float vector (0x4 normal, 0x10 tangent, or 0x20
// binormal with position), or sets the unassigned bit 0x80. The translation must end the process
// with exit code 1 and stderr matching Dx9Fvf.cpp.
TEST(Dx9FvfDeathTest, PackedFrameWithFloatVectorsOrAnUnknownBit) {
    static const uint32_t kCodes[] = {0x44, 0x50, 0x61, 0x80};
    for (uint32_t code : kCodes) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        EXPECT_EXIT(Dx9FvfFromGrFvf(code), testing::ExitedWithCode(1), "Dx9Fvf\\.cpp");
    }
}

// Default handling only; the window is created without WS_VISIBLE and only gives the device
// somewhere to live.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// A windowed HAL device on a small window of the test's own, with software
// vertex processing as the platform's own check makes it.
class Dx9FvfDevice : public testing::Test {
protected:
    // The hook is installed before Dx9BindAcquire, and m_proxy is read here, after any derived
    // constructor has already set it.
    void SetUp() override {
        static const wchar_t kClass[] = L"VtDx9FvfTest";
        // The static initialiser registers the class once per process and later tests reuse the
        // atom; a zero atom fails every test at the assert below.
        static const ATOM atom = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = WindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kClass;
            return RegisterClassW(&wc);
        }();
        ASSERT_NE(0, atom);
        HWND made = CreateWindowExW(0, kClass, L"Dx9 vertex formats", WS_OVERLAPPEDWINDOW, 0, 0, 128, 128, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, made);
        // The window must also be found by its class and title and be the very one just created,
        // so the device targets this test's own window.
        m_window = TestFindOwnWindow(kClass, L"Dx9 vertex formats");
        ASSERT_EQ(made, m_window);
        // Proxy answers start from their defaults in every test, and TearDown resets them again.
        Dx9Proxy::Answers() = {};
        Dx9BindSetTestHook(m_proxy ? &kProxy : nullptr);
        // The test requires Dx9BindAcquire to return 1. m_bound is set only afterwards, so
        // TearDown releases only a binding that was actually acquired.
        ASSERT_EQ(1u, Dx9BindAcquire());
        m_bound = true;
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.hDeviceWindow = m_window;
        HRESULT hr = Dx9BindGet()->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_device);
        ASSERT_EQ(D3D_OK, hr) << std::hex << hr;
    }
    // Every step tolerates a SetUp that stopped early at an assert. Cached declarations are
    // released while the device still exists (this works on an empty cache too, as in
    // PlainFormatsGoToSetFvf), then the device, the binding, the hook, the proxy answers and the
    // window.
    void TearDown() override {
        Dx9ReleaseVertexDeclarations(&m_cache);
        if (m_device)
            m_device->Release();
        if (m_bound)
            Dx9BindRelease();
        Dx9BindSetTestHook(nullptr);
        Dx9Proxy::Answers() = {};
        if (m_window)
            DestroyWindow(m_window);
    }

    // Two calls: the first passes a null array and only fills the count, which includes the
    // D3DDECL_END terminator; the second fills a vector of that size.
    std::vector<D3DVERTEXELEMENT9> Elements(IDirect3DVertexDeclaration9* declaration) {
        UINT count = 0;
        EXPECT_EQ(D3D_OK, declaration->GetDeclaration(nullptr, &count));
        std::vector<D3DVERTEXELEMENT9> elements(count);
        EXPECT_EQ(D3D_OK, declaration->GetDeclaration(elements.data(), &count));
        return elements;
    }

    // GetVertexDeclaration adds a reference, and dropping it at once returns a borrowed pointer.
    // That pointer stays valid only while the device still holds the declaration, which is enough
    // for identity comparisons. Returns null when no declaration is set.
    IDirect3DVertexDeclaration9* Current() {
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(D3D_OK, m_device->GetVertexDeclaration(&declaration));
        if (declaration)
            declaration->Release();  // the device keeps it
        return declaration;
    }

    DWORD CurrentFvf() {
        // 0xDEAD marks a value GetFVF never wrote, so a failed call cannot pass as a real FVF of
        // 0.
        DWORD fvf = 0xDEAD;
        EXPECT_EQ(D3D_OK, m_device->GetFVF(&fvf));
        return fvf;
    }

    // Only the third slot, the device factory, is filled; SetUp installs this hook only when
    // m_proxy is set.
    static constexpr Dx9BindTestHook kProxy = {nullptr, nullptr, Dx9Proxy::Create};
    bool m_proxy = false;  // the device comes through the proxy
    // A window of its own, never shown: the desktop is shared with other
    // tests that only draw.
    TestMachineLock m_desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HWND m_window = nullptr;
    bool m_bound = false;
    IDirect3DDevice9* m_device = nullptr;
    // Zero-initialised; the table stays null until a format that needs a declaration is first set.
    Dx9DeclarationCache m_cache = {};
};

// One expected declaration element; ExpectElements checks the stream, the method and the end
// marker for every element.
struct Element {
    WORD offset;
    BYTE type, usage, index;
};

// got must hold every wanted element in order, plus the terminator with stream 0xFF and type
// UNUSED. A size mismatch stops the check before any index is read.
void ExpectElements(const std::vector<D3DVERTEXELEMENT9>& got, std::initializer_list<Element> wanted) {
    ASSERT_EQ(wanted.size() + 1, got.size());
    size_t i = 0;
    for (const Element& w : wanted) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, got[i].Stream);
        EXPECT_EQ(w.offset, got[i].Offset);
        EXPECT_EQ(w.type, got[i].Type);
        EXPECT_EQ(D3DDECLMETHOD_DEFAULT, got[i].Method);
        EXPECT_EQ(w.usage, got[i].Usage);
        EXPECT_EQ(w.index, got[i].UsageIndex);
        ++i;
    }
    EXPECT_EQ(0xFF, got[i].Stream);
    EXPECT_EQ(D3DDECLTYPE_UNUSED, got[i].Type);
}

// None of these codes has 0x70000 bits, so each goes straight to SetFVF and reads back unchanged;
// 0x8106 is XYZB1 with LASTBETA_D3DCOLOR and one set.
TEST_F(Dx9FvfDevice, PlainFormatsGoToSetFvf) {
    static const uint32_t kFormats[] = {0x112, 0x8106, 0x8016, 0x42};
    for (uint32_t format : kFormats) {
        SCOPED_TRACE(testing::Message() << std::hex << format);
        Dx9SetVertexFormat(m_device, &m_cache, format);
        EXPECT_EQ(format, CurrentFvf());
    }
    EXPECT_EQ(nullptr, m_cache.table);  // no declaration was made
}

// 0x40102 is XYZ, packed frame and one set, and GetFVF reports 0 while a declaration is set.
// Normal, tangent and binormal are packed as 4-byte D3DCOLORs after the 12-byte position, so the
// texture set starts at 12 + 3 x 4 = 24.
TEST_F(Dx9FvfDevice, PackedFrameDeclarationIsMadeOnceAndReused) {
    Dx9SetVertexFormat(m_device, &m_cache, 0x40102);
    IDirect3DVertexDeclaration9* first = Current();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, CurrentFvf());
    ExpectElements(Elements(first), {
                                        {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                        {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
                                        {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0},
                                        {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0},
                                        {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                                    });
    Dx9SetVertexFormat(m_device, &m_cache, 0x112);
    // A plain FVF replaces the declaration. Switching back must return the same object from the
    // cache rather than a new one, leaving one table entry.
    EXPECT_NE(first, Current());
    Dx9SetVertexFormat(m_device, &m_cache, 0x40102);
    EXPECT_EQ(first, Current());
    ASSERT_NE(nullptr, m_cache.table);
    EXPECT_EQ(1u, m_cache.table->Count());

    // The cache holds the last reference once the device lets go.
    first->AddRef();
    // Setting 0x112 makes the device drop its reference, and releasing the cache drops the
    // cache's. Only the AddRef above remains, so the final Release returns 0.
    Dx9SetVertexFormat(m_device, &m_cache, 0x112);
    Dx9ReleaseVertexDeclarations(&m_cache);
    EXPECT_EQ(nullptr, m_cache.table);
    EXPECT_EQ(0u, first->Release());
}

// Each layout is built directly and, for codes with 0x70000 bits, also through the cache. Offsets
// follow the element sizes (FLOAT3 12, D3DCOLOR 4, FLOAT2 8): with XYZB1's colour index and a
// float tangent, the texture set sits at 12 + 4 + 12 = 28.
TEST_F(Dx9FvfDevice, DeclarationLayouts) {
    static const struct {
        const char* name;
        uint32_t format;
        std::initializer_list<Element> elements;
    } kCases[] = {
        {"XYZB1, one set", 0x8106,
         {
             {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
             {16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
         }},
        {"XYZB1, tangent, one set", 0x18106,
         {
             {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
             {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
             {28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
         }},
        {"normal, tangent, binormal, two sets", 0x30212,
         {
             {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
             {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
             {24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
             {36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
             {48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
             {56, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
         }},
        {"XYZB1, colour, packed frame", 0x48046,
         {
             {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
             {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
             {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
             {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
             {24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0},
             {28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0},
         }},
        {"binormal alone, no sets", 0x20002,
         {
             {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
             {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The caller owns the declaration Dx9CreateVertexDeclaration returns and must release it.
        // It builds 0x8106 too, even though Dx9SetVertexFormat sends that code to SetFVF.
        IDirect3DVertexDeclaration9* declaration = Dx9CreateVertexDeclaration(m_device, c.format);
        ASSERT_NE(nullptr, declaration);
        ExpectElements(Elements(declaration), c.elements);
        declaration->Release();
        // Only the cases with tangent, binormal or packed-frame bits take the cache path. 0x8106
        // never does, so four of the five cases leave four cached entries, and each cached layout
        // must match the one made directly.
        if (c.format & 0x70000) {
            Dx9SetVertexFormat(m_device, &m_cache, c.format);
            IDirect3DVertexDeclaration9* current = Current();
            ASSERT_NE(nullptr, current);
            ExpectElements(Elements(current), c.elements);
        }
    }
    EXPECT_EQ(4u, m_cache.table->Count());
}

// The device refuses declarations when the test says so.
class Dx9FvfProxyDevice : public Dx9FvfDevice {
protected:
    // Set in the constructor, which runs before SetUp, so SetUp installs kProxy.
    Dx9FvfProxyDevice() { m_proxy = true; }
};

TEST_F(Dx9FvfProxyDevice, RefusedDeclarationLeavesThePreviousOne) {
    // Wine takes every element list; the proxy's device refuses.
    Dx9Proxy::Answers().declarationResult = E_OUTOFMEMORY;
    // A refused declaration yields null. Afterwards the device keeps its previous FVF, and the
    // table exists (the failed attempt created it, since 0x112 alone does not) but holds nothing.
    EXPECT_EQ(nullptr, Dx9CreateVertexDeclaration(m_device, 0x40102));
    Dx9SetVertexFormat(m_device, &m_cache, 0x112);
    Dx9SetVertexFormat(m_device, &m_cache, 0x40102);
    EXPECT_EQ(0x112u, CurrentFvf());
    ASSERT_NE(nullptr, m_cache.table);
    EXPECT_EQ(0u, m_cache.table->Count());

    Dx9Proxy::Answers().declarationResult = D3D_OK;
    // Once creation is allowed again, this attempt makes the declaration, so a failure is retried
    // rather than remembered.
    Dx9SetVertexFormat(m_device, &m_cache, 0x40102);
    IDirect3DVertexDeclaration9* packed = Current();
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(0u, CurrentFvf());

    Dx9Proxy::Answers().declarationResult = D3DERR_OUTOFVIDEOMEMORY;
    // A refusal for a new code keeps the packed declaration current and the count at 1.
    Dx9SetVertexFormat(m_device, &m_cache, 0x30212);
    EXPECT_EQ(packed, Current());
    EXPECT_EQ(1u, m_cache.table->Count());
    // Made ones are still used: the cache asks nothing of the device.
    Dx9SetVertexFormat(m_device, &m_cache, 0x112);
    Dx9SetVertexFormat(m_device, &m_cache, 0x40102);
    EXPECT_EQ(packed, Current());

    Dx9Proxy::Answers().declarationResult = D3D_OK;
    // Once allowed, 0x30212 gets its own declaration, the second entry.
    Dx9SetVertexFormat(m_device, &m_cache, 0x30212);
    EXPECT_NE(packed, Current());
    EXPECT_EQ(2u, m_cache.table->Count());
}

TEST(Dx9FvfDeathTest, PackedFrameWithFloatVectorsOnTheDevice) {
    // Checked before anything reaches the device.
    Dx9DeclarationCache cache = {};
    // The device pointer is the cache's own address, not a device. 0x40112 pairs the packed-frame
    // bit with NORMAL, and the exit has to come before anything calls through that pointer.
    auto* device = reinterpret_cast<IDirect3DDevice9*>(&cache);
    EXPECT_EXIT(Dx9SetVertexFormat(device, &cache, 0x40112), testing::ExitedWithCode(1), "Dx9Fvf\\.cpp");
}

}  // namespace
