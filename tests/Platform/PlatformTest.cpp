// What the client takes from the platform, checked where it runs: the
// Microsoft C runtime's formatting, exit codes seen by a parent, windows
// on the X display, Direct3D 9 and loopback sockets.
#include "CrashFolder.h"
#include "TestChild.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <d3d9.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Passes the variable arguments straight to _vsnprintf so the tests see the runtime's own return
// value: the count written, or -1 when the output does not fit.
int NarrowFormat(char* dest, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnprintf(dest, capacity, format, args);
    va_end(args);
    return result;
}

// The wide twin of NarrowFormat, returning _vsnwprintf's result unchanged.
int WideFormat(wchar_t* dest, size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnwprintf(dest, capacity, format, args);
    va_end(args);
    return result;
}

}  // namespace

TEST(PlatformFormat, OverflowReturnsMinusOne) {
    char dest[8];
    memset(dest, 'x', sizeof(dest));
    // Ten characters into a capacity of 8 do not fit, so the result is -1 and all 8 bytes are
    // overwritten.
    EXPECT_EQ(-1, NarrowFormat(dest, sizeof(dest), "%s", "0123456789"));
    EXPECT_EQ(0, memcmp(dest, "01234567", 8));  // filled, not terminated
    // Eight characters into 8 bytes count as a fit: the result is 8, and no room is left for a
    // terminator.
    EXPECT_EQ(8, NarrowFormat(dest, sizeof(dest), "%s", "01234567"));  // exact fit
    wchar_t wide[4];
    // The six digits of 123456 exceed 4 wide units.
    EXPECT_EQ(-1, WideFormat(wide, 4, L"%d", 123456));
}

TEST(PlatformFormat, WidthLettersFollowTheFunction) {
    // In a wide function %s is wide text and %S narrow; in a narrow one the
    // other way round. C99 printf reads %s as narrow in both.
    wchar_t wide[32];
    // The expected 11 units are "wide" (4), "|" (1) and "narrow" (6).
    ASSERT_EQ(11, WideFormat(wide, 32, L"%s|%S", L"wide", "narrow"));
    EXPECT_STREQ(L"wide|narrow", wide);
    char narrow[32];
    ASSERT_EQ(11, NarrowFormat(narrow, 32, "%S|%s", L"wide", "narrow"));
    EXPECT_STREQ("wide|narrow", narrow);
}

TEST(PlatformFormat, PointerIsBareUpperHexOfThePointerWidth) {
    char text[32];
    // 0xABC123 has 6 hex digits, so with 4-byte pointers the expected text is two zeros and then
    // "ABC123", with 8-byte pointers ten zeros and then "ABC123".
    NarrowFormat(text, sizeof(text), "%p", reinterpret_cast<void*>(0xABC123));
    // 8 digits in the 32-bit client, 16 in its 64-bit twin; no "0x".
    std::string expected = std::string(sizeof(void*) * 2 - 6, '0') + "ABC123";
    EXPECT_EQ(expected, text);
}

TEST_CHILD(ExitOne) {
    ExitProcess(1);
}

TEST_CHILD(AccessViolation) {
    CrashFolderUse();  // the linked crash reporter writes its report there
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

TEST_CHILD(ReturnSeven) {
    return 7;
}

TEST(PlatformProcess, ParentSeesFullExitCodes) {
    EXPECT_EQ(1u, TestRunChild("ExitOne"));
    EXPECT_EQ(7u, TestRunChild("ReturnSeven"));
    // Unhandled: no debugger starts and nobody is asked; the code is whole.
    EXPECT_EQ(0xC0000005u, TestRunChild("AccessViolation"));
}

TEST(PlatformProcessDeathTest, ExitedWithCodeSeesExitProcess) {
    // The block runs in a death-test child; the stderr line must be written before ExitProcess
    // ends that child, and the matcher checks both the code 1 and the text.
    EXPECT_EXIT(
        {
            fprintf(stderr, "ending through ExitProcess\n");
            ExitProcess(1);
        },
        testing::ExitedWithCode(1), "ending through ExitProcess");
}

namespace {

// The class is registered once, through a function-local static; if that registration fails, atom
// stays 0 and every later call returns nullptr without trying again.
HWND MakeWindow(int width, int height) {
    static const wchar_t kClass[] = L"VtPlatformTest";
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        // DefWindowProcW handles every message, so the window does nothing of its own.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        return RegisterClassW(&wc);
    }();
    if (!atom)
        return nullptr;
    return CreateWindowExW(0, kClass, L"Veltrane test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Drains the thread's queue without blocking, so the messages that ShowWindow posted are handled
// before the checks read the window's state.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

TEST(PlatformWindow, CreateShowDestroy) {
    // Showing a window activates it: other tests' windows keep theirs.
    TestMachineLock desktop(L"VtTestDesktop");
    HWND window = MakeWindow(320, 240);
    ASSERT_NE(nullptr, window);
    ShowWindow(window, SW_SHOW);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(window));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_GT(client.right, 0);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
}

TEST(PlatformDirect3D9, ClearAndReadBack) {
    HWND window = MakeWindow(256, 256);
    ASSERT_NE(nullptr, window);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);

    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // The back buffer uses the same format as the offscreen surface below, so GetRenderTargetData
    // can copy one into the other.
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    ASSERT_EQ(D3D_OK, hr) << std::hex << hr;

    const D3DCOLOR colour = D3DCOLOR_XRGB(0x20, 0x80, 0xC0);
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0));
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface that matches the render target in size and
    // format, here 64 by 64 X8R8G8B8.
    ASSERT_EQ(D3D_OK, device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr));
    ASSERT_EQ(D3D_OK, device->GetRenderTargetData(back, copy));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    // Samples the pixel at row 17, column 23: rows step by Pitch, which may exceed 64 * 4, and
    // each pixel is 4 bytes.
    const auto* row = static_cast<const uint8_t*>(locked.pBits) + 17 * locked.Pitch;
    uint32_t pixel;
    memcpy(&pixel, row + 4 * 23, 4);
    copy->UnlockRect();
    // The X byte is unused, so only the low 24 colour bits are compared.
    EXPECT_EQ(colour & 0xFFFFFF, pixel & 0xFFFFFF);
    EXPECT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));

    copy->Release();
    back->Release();
    // A count of 0 shows that the device's last reference went and that the surfaces were released
    // before it.
    EXPECT_EQ(0u, device->Release());
    d3d->Release();
    DestroyWindow(window);
}

TEST(PlatformSocket, LoopbackConnection) {
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &wsa));
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, listener);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen port back into
    // addr so that connect reaches the listener.
    addr.sin_port = 0;
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    ASSERT_EQ(0, listen(listener, 1));
    int length = sizeof(addr);
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length));

    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, server);

    static const char kHello[] = "hello over loopback";
    ASSERT_EQ(int(sizeof(kHello)), send(client, kHello, sizeof(kHello), 0));
    char got[sizeof(kHello)] = {};
    int total = 0;
    // A stream recv may return only part of the data, so the loop gathers all 20 bytes of kHello,
    // its terminator included.
    while (total < int(sizeof(kHello))) {
        int n = recv(server, got + total, sizeof(got) - total, 0);
        // A result of 0 means the peer closed, and a negative one an error; either ends the test.
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_STREQ(kHello, got);
    closesocket(server);
    closesocket(client);
    closesocket(listener);
    WSACleanup();
}
