#pragma once
#include <cstdint>

// The one way every module puts a line into the chat window.
enum : uint32_t {
    kCommCliEventChatLine = 0x1000007E,  // const CommCliChatLine*
};
struct CommCliChatLine {
    uint32_t channel;
    const uint16_t* text;  // encoded; valid only during the broadcast
};

// A text that does not pass the encoded-string check (a string id beyond
// the language's files) is logged and not shown.
void CommCliShowMessage(uint32_t channel, const uint16_t* text);

// Empties the ring of lines the player sent (the chat edit's history);
// the game end does, so that a new game starts without them.
void CommCliClearSentLines();
