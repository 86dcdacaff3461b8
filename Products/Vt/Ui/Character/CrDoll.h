#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"

// Character creation's equipment doll: keeps the pre-game scene's
// character dressed like the server's character. It sends the scene the
// current appearance word (kUiPregameAppearance) and, per equipment slot,
// the item to show (kUiPregameItem: the item or 0, the slot), but an
// item only once its model files are present; meanwhile its download
// indicator (child 0) shows the slots still loading. Weapons show only on
// the body page, headgear only there and only while the player shows it.
// Create it with FrCreate(root, 0, 4, CrDollProc, (uintptr_t) context,
// L"Doll"). Main event context only.

enum : int32_t {
    kCrDollDownload = 0,
};

uintptr_t CrDollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the doll asks of the item client and the file layers; tests put
// doubles here (null restores the real ones).
struct CrDollServices {
    bool (*itemExists)(uint32_t item);
    // The content files of the item's models.
    void (*itemFiles)(uint32_t item, Array<uint32_t>* files);
    // Whether the file is in the archive; the first ask of a file that is
    // not asks the download system for it.
    bool (*fileReady)(uint32_t fileId);
    // The item's type (0 for an item the item client does not know).
    uint32_t (*itemType)(uint32_t item);
};
const CrDollServices* CrDollGetServices();
void CrDollSetServices(const CrDollServices* services);

// Empties the doll's cache of file states.
void CrDollForgetFiles();
