#pragma once
#include "CtChatLog.h"

// The dump's second half, after the text was decoded: picks the file and
// writes it. Tests hand it decoded text directly.
void CtChatLogWriteDump(const wchar_t* text);
// The folder the dumps go below instead of the data folder (null: the
// data folder again).
void CtChatLogTestSetDataFolder(const wchar_t* folder);
