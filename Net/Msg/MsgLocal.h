#pragma once
#include "CptRc4.h"
#include "List.h"
#include "MsgConn.h"
#include <cstdint>

// The connection record, shared by the connection's files.

// Reads the decrypted input least-significant bit first; it keeps what it
// buffered when the input ends, so a value can resume with the next block.
struct MsgBitReader {
    const uint8_t* next;
    const uint8_t* end;
    uint32_t bits;
    uint32_t count;
};

// Writes outputBytes bytes of the buffered value, each masked by the
// matching byte of mask (null: no mask), then drops bitCount bits. 0 when
// the input ended first.
uint32_t MsgBitRead(MsgBitReader* reader, uint32_t bitCount, const void* mask, void* output, uint32_t outputBytes);

// Where a message being received stands, kept between blocks.
struct MsgParseState {
    const MsgRecvRow* row;  // null between messages
    uint32_t cursor;        // the next code's index in the format
    uint32_t groupStart;    // the first code of the repeated group
    uint32_t repeatsLeft;   // including the one being read
    uint32_t progress;      // words or bytes of the current field done
    uint32_t length;        // bytes of the counted field, or units of the string
    uint32_t room;          // room of the counted field
    uint32_t stage;         // 1 once a string's length is read
    uint8_t* out;           // next byte of the record
};

constexpr uint32_t kMsgOutputSize = 1460;
constexpr uint32_t kMsgHandshakeMax = 255;

class CMsgConn {
public:
    W9xSocketRecord* socket;
    uint32_t protocol;
    CMsgChannel* channel;
    ListLink pendingLink;
    MsgFlushGroup* group;
    MsgParseState parse;
    uint32_t receiveOk;
    uint32_t sendOk;
    uint32_t writeCount;  // bytes in the output buffer
    MsgBitReader reader;
    uint32_t state;
    MsgConnCallback callback;
    uint8_t key[20];
    CptRc4::CState incoming;
    CptRc4::CState outgoing;
    uint8_t output[kMsgOutputSize];
    // A handshake message that came split, gathered until whole.
    uint8_t handshake[kMsgHandshakeMax];
    uint32_t handshakeFill;
    uint32_t recordSize;
    uint8_t* record;  // the tail of the same block
};

struct MsgFlushGroup {
    List pending;
    uint32_t lastFlush;
    uint32_t period;
};

// Packing writes through here: the buffer goes out whenever it is exactly
// full, so a message may span two sent blocks.
void MsgConnWrite(CMsgConn* connection, const void* bytes, uint32_t length);
void MsgConnFlushBuffer(CMsgConn* connection);
// Parses the decrypted input the reader points at: 1 when it is used up
// (perhaps inside a message), 0 on a failure.
uint32_t MsgConnParse(CMsgConn* connection, void* user);
