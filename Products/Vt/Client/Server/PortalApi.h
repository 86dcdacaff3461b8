#pragma once
#include <cstdint>

// The interface of the portal login library "VtLoginClient.dll" as the
// client calls it: twelve functions exported under these undecorated
// names, arguments on the stack, the caller cleaning up. Shared by the
// client and the project's own library, each at its own pointer width.

struct PortalNotifyRecord {
    uint16_t error;  // 0: success
    uint16_t detail[3];
    union {
        uint32_t value;     // code 1
        uint8_t token[16];  // code 2
        struct {
            const wchar_t* names;  // code 4: the first of count names of 64 characters
            uint32_t count;
        } accounts;
    } u;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PortalNotifyRecord) == 24);
static_assert(__builtin_offsetof(PortalNotifyRecord, u.accounts.names) == 8);
static_assert(__builtin_offsetof(PortalNotifyRecord, u.accounts.count) == 12);
#endif

// What PortalGetGameAccountList fills: 8 bytes in the 32-bit build.
struct PortalAccountList {
    const wchar_t* names;  // count names of 64 characters each
    uint32_t count;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PortalAccountList) == 8);
#endif

// Notify codes.
enum : uint32_t {
    kPortalNotifyLoginFinished = 0,
    kPortalNotifySecondStep = 1,
    kPortalNotifyGameToken = 2,
    kPortalNotifyGameAccounts = 4,
    kPortalNotifyIgnored = 6,
};

constexpr uint32_t kPortalGameAccountChars = 64;

using PortalNotifyProc = void(__cdecl*)(uint32_t code, const PortalNotifyRecord* record);

extern "C" {
typedef int32_t(__cdecl PortalInitializeFn)(uint32_t port);
typedef int32_t(__cdecl PortalInitializeWithParamsFn)(uint32_t one, uint32_t zero, const void* address, uint32_t port,
                                                      const wchar_t* game);
typedef void(__cdecl PortalStartCleanupFn)();
typedef void(__cdecl PortalDestroyFn)();
typedef void(__cdecl PortalRegisterNotifyFn)(PortalNotifyProc notify, uint32_t zero);
typedef int32_t(__cdecl PortalLoginFn)(const wchar_t* account, const wchar_t* password, const wchar_t* language);
typedef int32_t(__cdecl PortalLoginSecondaryAuthFn)(const wchar_t* a, const wchar_t* b);
typedef const uint8_t*(__cdecl PortalGetUserIdFn)();
typedef void(__cdecl PortalListGameAccountsFn)(const wchar_t* game);
typedef void(__cdecl PortalRequestGameTokenFn)(const wchar_t* game, const wchar_t* account);
typedef void(__cdecl PortalCancelLoginFn)(uint32_t how);
typedef void(__cdecl PortalGetGameAccountListFn)(PortalAccountList* out);
}
