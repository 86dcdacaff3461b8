/*
 * Supplies the texts and identifier the tests initialize the installer with, once per process, and
 * a message-box procedure that records each box in a shared list instead of showing it.
 */
#pragma once
// The install texts the tests run with, set once per process, and a
// message-box stand-in that records what would have been shown.
#include "InInstall.h"
#include "InLocal.h"
#include <string>
#include <vector>

inline const char* const kInTestTexts[kInTextCount] = {
    "VtInstallTest",        "Location:",
    "Folders:",             "Choose the install folder",
    "Invalid folder name",  "The folder cannot be created",
    "OK",                   "Cancel",
    "VtTestGame",           "Web Site",
    "Support Site",         "https://www.example.com/",
    "https://support.example.com/", "Not enough disk space: %u MB needed, %u MB free",
    "Uninstall complete",
};

inline const uint8_t kInTestGuid[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

struct InTestBox {
    std::wstring text;
    std::wstring caption;
    uint32_t flags;
};

inline std::vector<InTestBox>& InTestBoxes() {
    static std::vector<InTestBox> boxes;
    return boxes;
}

// Records the box and returns 1 for every box.
inline int InTestMessageBox(void*, const wchar_t* text, const wchar_t* caption, uint32_t flags) {
    InTestBoxes().push_back({text, caption, flags});
    return 1;
}

// InInit runs only on the first call, since a second InInit ends the process; the box procedure is
// set and the recorded boxes cleared on every call, so each test starts with none.
inline void InTestInit() {
    static const bool done = [] {
        InInit(kInTestTexts, kInTestGuid);
        return true;
    }();
    (void)done;
    InSetMessageBoxProc(InTestMessageBox);
    InTestBoxes().clear();
}
