#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "Handle.h"

// The pages of character creation, each a child of the creation root with
// the creation context (CCrContext*) as creation parameter: the chapter,
// profession and sex pages are card strips on which picking a card changes
// the context and activating it also tells the root to go on
// (notification 6); the name page is the name entry whose content decides
// whether Create is allowed; the step bar shows the six steps and jumps to
// any of them. Main event context only.

uintptr_t CrChapterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrProfessionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrSexProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrNameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrStateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CrStepProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t CharCreateCameraHelpProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the pages.
enum : int32_t {
    kCrPageStrip = 0,            // the card strip of the chapter, profession and sex pages
    kCrProfessionText = 1,       // the profession's description
    kCrProfessionNameText = 2,
    kCrNameLabel = 0,
    kCrNameEntry = 1,
};

// Codes the pages answer.

// The professions the profession page offers, in card order; count
// written to *count (at most 10).
const uint32_t* CrProfessionList(HFrame page, uint32_t* count);

// The figure picture a card of the sex page shows (card 0 or 1; not a
// new reference); null while the device draws no figures.
HHandle CrSexCardFace(HFrame page, uint32_t card);

// The step bar's camera framing sent to the scene (code 81) for a page.
uint32_t CrStateFraming(uint32_t page, uint32_t appearanceVisited);

// Texture and text ids the pages show, for tests.
uint32_t CrChapterCardTexture(uint32_t chapter);       // 1-3
uint32_t CrProfessionCardTexture(uint32_t profession);  // 1-10
uint32_t CrProfessionDescriptionId(uint32_t profession);  // 1-10
