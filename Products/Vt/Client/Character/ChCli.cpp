#include "ChCli.h"
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "EdError.h"
#include "GcApi.h"

// Main event context only.
static ChCliSendProc s_send;

void ChCliAttach(ChCliSendProc send) {
    ASSERT(send);
    s_send = send;
    CharMsgSetOutlet(send);
}

void ChCliDetach() {
    s_send = nullptr;
    CharMsgSetOutlet(nullptr);
}

uint32_t ChCliIsCharacterPresent() { return s_send ? 1 : 0; }

// A UI action can race the loss of the game connection: the message is
// dropped and logged, never asserted.
bool ChCliCanSend(const char* caller, uint32_t code) {
    ASSERT(caller);
    if (s_send || GcGetGameConnection())
        return true;
    ChCliRefuse(caller, "no game connection, message %02x dropped", code);
    return false;
}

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
    CharMsgSend4B(size, data);
}

uint32_t ChCliSendAttribChange(uint32_t code, AgentId agent, uint32_t changeId, uint32_t attribute) {
    ASSERT(code == kChCliMsgAttribLower || code == kChCliMsgAttribRaise);
    if (!s_send && !GcGetGameConnection())
        return 0;
    if (code == kChCliMsgAttribLower)
        CharMsgSend0E(agent, changeId, attribute);
    else
        CharMsgSend0F(agent, changeId, attribute);
    return 1;
}

uint32_t ChCliSendAttribSet(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks) {
    ASSERT(count <= kChCliAttribSendMax && ((attributes && ranks) || !count));
    if (!s_send && !GcGetGameConnection())
        return 0;
    CharMsgSend10(agent, count, attributes, ranks);
    return 1;
}
