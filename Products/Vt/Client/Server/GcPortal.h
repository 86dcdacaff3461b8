#pragma once
#include <cstdint>

// The portal login library: written out from the content archive beside
// the executable, checked against the SHA-256 that the setting pins,
// loaded, and bound by name. Main thread only; the library calls its
// notify callback on the main thread.

// host: the "portal" switch (null or empty: none). fatal is set when the
// start-up must stop.
uint32_t PortalLoad(const wchar_t* host, uint32_t* fatal);
void PortalUnload();
void PortalStartCleanup();
uint32_t GcPortalIsInitialized();

// Starts a portal login (character null: keep the current one). Account
// or password null asks for a new token for the game account chosen
// before. Returns what the library's login call answered, else 0.
int32_t GcPortalLoginStart(const wchar_t* account, const wchar_t* password, const wchar_t* character,
                        const wchar_t* extra);
void GcPortalChooseAccount(const wchar_t* gameAccount);
void GcPortalSecondaryAuth(const wchar_t* a, const wchar_t* b);
struct PortalAccountList;
void GcPortalGetAccountList(PortalAccountList* out);
void GcPortalCancelLogin();

// The archive file that carries the library, and the registry value
// (under "Software\Veltrane") that pins its SHA-256 as 64 hex digits.
constexpr uint32_t kPortalFileId = 376457;
extern const wchar_t kPortalPinValue[];
// The portal needs Windows XP (5.1) or later.
bool GcPortalWindowsSupported(uint32_t major, uint32_t minor);
