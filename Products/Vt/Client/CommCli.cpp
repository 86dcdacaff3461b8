/*
 * Checks encoded chat text, then broadcasts it to listeners as the address of a channel-and-text
 * record on this function's stack.
 */
#include "CommCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "Log.h"
#include "TextApi.h"

void CommCliShowMessage(uint32_t channel, const uint16_t* text) {
    ASSERT(text);
    if (!TextIsValid(text)) {
        LogPrintfA(2, "CommCliShowMessage(): the text for channel %u is not a valid encoded string", channel);
        return;
    }
    const CommCliChatLine line = {channel, text};
    FrBroadcast(kCommCliEventChatLine, reinterpret_cast<uintptr_t>(&line), 0);
}

// The chat edit keeps no sent lines yet.
void CommCliClearSentLines() {}
