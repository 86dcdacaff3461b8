#pragma once
#include <cstdint>

// The Text Services Framework back end of the IME input: on systems where
// the active keyboard layout is a text service, the game talks to it in
// UI-less mode through a text store that mirrors the focused edit box.
// Main thread only.

// 1 when every object of the framework was made (a missing keystroke
// manager or second document manager is only traced); 0 leaves nothing
// behind, and the input-method manager serves instead.
uint32_t TsfInit();
// 1 when the text store is attached to the window and its context pushed.
uint32_t TsfAttach(void* window);
void TsfShutdown();
void TsfEnable();
void TsfDisable();
void TsfSetSelection(uint32_t caret, uint32_t start, uint32_t end);
void TsfSetText(const wchar_t* text, uint32_t length);
void TsfSelectCandidate(uint32_t index);
void TsfCloseCandidates();
void TsfEndComposition();
// show = 1: the service shows its own candidate and reading windows.
void TsfSetShowImeUi(uint32_t show);
// The framework's message pump (msg is a MSG; the message is removed).
uint32_t TsfPeekMessage(void* msg);
uint32_t TsfGetMessage(void* msg);
// True when the service took the key (msg is a MSG).
bool TsfKeyDown(const void* msg);
bool TsfKeyUp(const void* msg);
// The edit control's composition rectangle, in client coordinates.
void ImeSetCompositionTsf(int32_t left, int32_t top, int32_t right, int32_t bottom);
