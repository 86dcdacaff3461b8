#pragma once
#include <cstdint>
#include "FrApi.h"

// Every service of another module that the account windows (the
// message-of-the-day panel, account creation, the account editor and the
// concise skill text offer) call, as one table of the real functions.
// Tests put recorders in their place.
struct ActAccountServices {
    // The account client.
    int32_t (*queryRegion)(int32_t* region);  // 0 with the region (-1 none), or an error
    void (*createAccount)(const wchar_t* email, const wchar_t* password);
    void (*setAccountAddress)(const wchar_t* const fields[7]);
    void (*cancelRequests)(uint32_t kind);
    void (*sessionReset)();
    uint32_t (*accountType)();
    int32_t (*accountTerritory)();
    uint64_t (*contentBits)(uint32_t current);
    uint64_t (*featureBits)(uint32_t current);
    uint16_t (*accountTableValue)(uint16_t key);

    // Text, sound and the shell.
    uint32_t (*textLanguage)();
    void (*playSound)(const wchar_t* name, uint32_t loud);
    void (*openUrl)(uint32_t link);
    void (*requestUrl)(const wchar_t* address);
    // The error dialog of a refused request: child childId of parent.
    void (*showRequestError)(HFrame parent, int32_t childId, uint32_t eventId, uint32_t result);
};

ActAccountServices* ActAccountGetServices();
const ActAccountServices& ActAccountRealServices();

// The real error dialog of a refused account request, shared by the
// account windows' and the login screen's service tables.
void ActShowRequestError(HFrame parent, int32_t childId, uint32_t eventId, uint32_t result);
