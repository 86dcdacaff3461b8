#include "ChCli.h"
#include "EdError.h"

// Main event context only.
static ChCliSendProc s_send;

void ChCliAttach(ChCliSendProc send) {
    ASSERT(send);
    s_send = send;
}

void ChCliDetach() { s_send = nullptr; }

uint32_t ChCliIsCharacterPresent() { return s_send ? 1 : 0; }

void ChCliSendClientData(uint32_t size, const void* data) {
    ASSERT(size <= kChCliClientDataMax && (data || !size));
    if (!s_send)
        return;
    s_send(kChCliMsgClientData, size, data);
}
