#pragma once
#include "CtApi.h"

struct EvtInfo;

// The chat library's parts as its start and end run them.
void CtChatEditClear();  // partners, history and the cursor
void CtFilterFree();     // both filter lists, not loaded
// Posted events: the friend-list changes rebuild the completions.
void CtOnPostedEvent(const EvtInfo* info, const void* payload);
