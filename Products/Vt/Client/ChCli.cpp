#include "ChCli.h"
#include "ChCliLocal.h"
#include "EdError.h"

// Main event context only.
static ChCliSendProc s_send;

void ChCliAttach(ChCliSendProc send) {
    ASSERT(send);
    s_send = send;
}

void ChCliDetach() { s_send = nullptr; }

uint32_t ChCliIsCharacterPresent() { return s_send ? 1 : 0; }

// The preference store's records grow with what the player keeps in them:
// more than the message carries is refused, not cut.
void ChCliSendClientData(uint32_t size, const void* data) {
    ASSERT(data || !size);
    if (size > kChCliClientDataMax) {
        ChCliRefuse("ChCliSendClientData", "%u bytes, more than %u", size, kChCliClientDataMax);
        return;
    }
    if (!s_send)
        return;
    s_send(kChCliMsgClientData, size, data);
}

// The attribute messages carry their fields as u32 words in message order.
uint32_t ChCliSendAttribChange(uint32_t code, AgentId agent, uint32_t changeId, uint32_t attribute) {
    ASSERT(code == kChCliMsgAttribLower || code == kChCliMsgAttribRaise);
    if (!s_send)
        return 0;
    const uint32_t words[3] = {agent, changeId, attribute};
    s_send(code, sizeof words, words);
    return 1;
}

uint32_t ChCliSendAttribSet(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
    ASSERT(count <= kChCliAttribSendMax && ((attributes && ranks) || !count));
    if (!s_send)
        return 0;
    uint32_t words[3 + 2 * kChCliAttribSendMax];
    uint32_t n = 0;
    words[n++] = agent;
    words[n++] = count;
    for (uint32_t i = 0; i < count; ++i)
        words[n++] = attributes[i];
    words[n++] = count;
    for (uint32_t i = 0; i < count; ++i)
        words[n++] = ranks[i];
    s_send(kChCliMsgAttribSet, n * uint32_t(sizeof(uint32_t)), words);
    return 1;
}

// A UI action can race the loss of the game connection: the message is
// dropped and logged, never asserted.
uint32_t ChCliSendWords(const char* caller, uint32_t code, uint32_t count, const uint32_t* words) {
    ASSERT(caller && (words || !count));
    if (!s_send) {
        ChCliRefuse(caller, "no game connection, message %02x dropped", code);
        return 0;
    }
    s_send(code, count * uint32_t(sizeof(uint32_t)), words);
    return 1;
}

uint32_t ChCliSendMessage(uint32_t code, uint32_t size, const void* data) {
    ASSERT(data || !size);
    if (!s_send) {
        ChCliRefuse("ChCliSendMessage", "no game connection, message %02x dropped", code);
        return 0;
    }
    s_send(code, size, data);
    return 1;
}
