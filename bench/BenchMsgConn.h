#pragma once
#include "CptApi.h"
#include "CptRc4.h"
#include "MsgConn.h"
#include "ServerDouble.h"
#include <algorithm>
#include <cstdint>
#include <vector>

// A connection without a socket whose server value is 1, so the session
// key is known here and a benchmark can play the server's stream.
inline CMsgConn* BenchOfflineConn(uint32_t protocol, CptRc4::CState* server) {
    static const auto established = [](void*, uint32_t) -> uint32_t { return 1; };
    std::vector<uint8_t> blob(kTestServerKeyBlob, kTestServerKeyBlob + kMsgServerKeySize);
    std::fill(blob.begin() + 72, blob.end(), 0);
    blob[72] = 1;
    CMsgConn* c = MsgConnCreate(nullptr, protocol, established, kMsgServerKeySize, blob.data(), 0, nullptr);
    uint8_t message1[22] = {1, 22};
    MsgConnReceive(c, message1, 22, nullptr);
    uint8_t session[20] = {1};
    CptKeyMix(session);
    CptRc4Init(server, session, 20);
    return c;
}
