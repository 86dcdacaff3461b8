/*
 * Registers the game protocol's server-side message formats with the message channel and records
 * each client message that arrives on those rows. Each format is an array of words: the message id
 * comes first, then one descriptor per field. Client rows pair a format with Record, while server
 * rows carry only the format used for sending. Record finds the double from the channel's user
 * pointer and passes the last record to OnClient, which stores it under m_gameLock and then runs
 * the script's onMessage. Each Register function runs its registration inside a function-local
 * static, so it happens once per process; the constructors call RegisterOnce before the base class
 * is built. Messages, Ids and WaitForId read copies of the stored records.
 */
#include "GameServerDouble.h"
#include <cstring>
#include <iterator>
#include <vector>

// The formats as the server reads them, written out for the protocol.
static const uint32_t kC9[] = {9};
// The second word uses the u32 descriptor 0x404, as the chat comment further down spells it; a
// format one word long, like kC9, has an id and no fields.
static const uint32_t kC11[] = {11, 0x404};
static const uint32_t kS10[] = {10, 0x404, 0x404};
static const uint32_t kS11[] = {11, 0x404};
static const uint32_t kS12[] = {12};
static const uint32_t kS13[] = {13, 0x404};
// Under the wstr rule (n << 8) + 0x17 given further down, 0x10017 is a wide string of up to 0x100
// = 256 characters, so this message ends with two such strings.
static const uint32_t kS14[] = {14, 0x404, 0x404, 0x10017, 0x10017};

// The channel hands back the user pointer as the ServerDouble base. Casting through ServerDouble*
// first keeps the downcast correct, where a direct cast from void* would not. This handler returns
// 1 for every message it records.
uint32_t GameServerDouble::Record(const void*, void* user) {
    auto* d = static_cast<GameServerDouble*>(static_cast<ServerDouble*>(user));
    // LastRecord is read on the double's thread, within the handler call, so the record it returns
    // belongs to the message that triggered it.
    d->OnClient(d->LastRecord());
    return 1;
}

// The game-area messages, as the server reads and writes them. The probes
// of the field scheme first; their ids lie beyond every unit's.
static const uint32_t kCD0[] = {0xD0};
// 0x2017 works out to wstr(32): 0x20 << 8 is 0x2000, plus 0x17. This matches the header's 0xD1
// {wstr(32)}.
static const uint32_t kCD1[] = {0xD1, 0x2017};
// The header gives this as u32[4] followed by u32, so 0x42B with 0x06 is a fixed run of four u32
// words. kS1F2 uses 0x82B in the same way for u32[8].
static const uint32_t kCD2[] = {0xD2, 0x42B, 0x06, 0x404};
// The header reads this as u32 followed by repeat(3) {u16, u8}; the group words after 0x30C are
// the ones that repeat.
static const uint32_t kCD3[] = {0xD3, 0x404, 0x30C, 0x204, 0x104};
static const uint32_t kCD4[] = {0xD4, 0x12, 0x404};
// Following the header's 0xD5, blob8, blob16 and blob24 appear here as 0x805, 0x1005 and 0x1805.
static const uint32_t kCD5[] = {0xD5, 0x104, 0x204, 0x10, 0x50, 0x03, 0x805, 0x1005, 0x1805};
static const uint32_t kS1F0[] = {0x1F0};
static const uint32_t kS1F1[] = {0x1F1, 0x2017};
static const uint32_t kS1F2[] = {0x1F2, 0x82B, 0x06};
static const uint32_t kS1F3[] = {0x1F3, 0x12, 0x204};
static const uint32_t kS1F4[] = {0x1F4, 0x404, 0x30C, 0x204, 0x104};

// The map client's messages: the client's language and map answers, the
// server's map entry, map info, map file change, handover and the rest
// that drive a connection.
static const uint32_t kC8F[] = {0x8F};
static const uint32_t kC92[] = {0x92};
static const uint32_t kC97[] = {0x97, 0x1005};
static const uint32_t kC98[] = {0x98, 0x104, 0x104};
static const uint32_t kS18E[] = {0x18E};
static const uint32_t kS193[] = {0x193};
static const uint32_t kS196[] = {0x196, 0x204};
static const uint32_t kS19A[] = {0x19A, 0x404, 0x12, 0x204, 0x104, 0x104, 0x805};
static const uint32_t kS19E[] = {0x19E, 0x50, 0x204, 0x104, 0x404, 0x104, 0x104};
// The map entry has fourteen descriptors after the id. GameServerWorld::MapEntry fills them as
// word values, with pos as two float words and the string and blob as pointers.
static const uint32_t kS1A9[] = {0x1A9, 0x50,  0x204, 0x104, 0x404, 0x104,  0x104, 0x404,
                                 0x12,  0x204, 0x104, 0x104, 0x1417, 0x805};
static const uint32_t kS1AA[] = {0x1AA, 0x1805, 0x404, 0x104, 0x204, 0x104, 0x404};

// std::size counts the id together with the descriptors, so each row's length is the full word
// count, for example 2 for kC11. Only client rows carry the Record handler.
#define ROW(f) {f, uint32_t(std::size(f)), GameServerDouble::Record}
// Each id must appear in only one row across every registration on this side, so the ids here are
// all distinct from those in the Register functions below.
static const MsgRecvRow kClientRows[] = {
    ROW(kC9),  ROW(kC11), ROW(kCD0), ROW(kCD1), ROW(kCD2), ROW(kCD3),
    ROW(kCD4), ROW(kCD5), ROW(kC8F), ROW(kC92), ROW(kC97), ROW(kC98),
};
#undef ROW
// The macro is redefined without a handler, because server rows are only sent and never handled on
// this side.
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kServerRows[] = {
    ROW(kS10),  ROW(kS11),  ROW(kS12),  ROW(kS13),  ROW(kS14),  ROW(kS1F0), ROW(kS1F1), ROW(kS1F2), ROW(kS1F3),
    ROW(kS1F4), ROW(kS18E), ROW(kS193), ROW(kS196), ROW(kS19A), ROW(kS19E), ROW(kS1A9), ROW(kS1AA),
};
#undef ROW

// A function-local static gives a single, thread-safe run even if several doubles are built at
// once. Tables from the other Register functions are added through separate calls.
void GameServerDouble::RegisterOnce() {
    static const bool registered = [] {
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, kServerRows, uint32_t(std::size(kServerRows)),
                           kClientRows, uint32_t(std::size(kClientRows)));
        return true;
    }();
    (void)registered;
}

// The agent messages as the server writes them: 0x01 and 0x21 are one f32
// word, 0x02 and 0x12 two.
static const uint32_t kC0C[] = {0x0C};
static const uint32_t kC0D[] = {0x0D};
static const uint32_t kS1F[] = {0x1F, 0x404};
static const uint32_t kS20[] = {0x20, 0x404};
static const uint32_t kS21[] = {0x21, 0x404, 0x404, 0x104, 0x104, 0x12, 0x204, 0x02, 0x104,
                                0x21, 0x01,  0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404,
                                0x02, 0x12,  0x204, 0x404, 0x12,  0x204};
static const uint32_t kS22[] = {0x22, 0x404};
static const uint32_t kS23[] = {0x23, 0x404, 0x404};
static const uint32_t kS24[] = {0x24, 0x404, 0x404};
static const uint32_t kS25[] = {0x25, 0x404, 0x404};
static const uint32_t kS26[] = {0x26, 0x404, 0x02, 0x104};
static const uint32_t kS27[] = {0x27, 0x404, 0x104};
static const uint32_t kS28[] = {0x28, 0x404, 0x21};
static const uint32_t kS29[] = {0x29, 0x404};
static const uint32_t kS2A[] = {0x2A, 0x404, 0x12, 0x204, 0x204};
static const uint32_t kS2B[] = {0x2B, 0x404, 0x12, 0x204, 0x204, 0x404};
static const uint32_t kS2C[] = {0x2C, 0x404, 0x01, 0x104};
static const uint32_t kS2D[] = {0x2D, 0x404, 0x12, 0x204};
static const uint32_t kS2E[] = {0x2E, 0x404};
static const uint32_t kS2F[] = {0x2F, 0x404, 0x404, 0x404};
static const uint32_t kS30[] = {0x30, 0x404, 0x404};

// The agent tables are built inside the lambda, but as statics, because the channel keeps pointers
// into the rows after registration returns.
void GameServerDouble::RegisterAgentRows() {
    static const bool registered = [] {
#define ROW(f) {f, uint32_t(std::size(f)), GameServerDouble::Record}
        static const MsgRecvRow kAgentClientRows[] = {ROW(kC0C), ROW(kC0D)};
#undef ROW
#define ROW(f) {f, uint32_t(std::size(f))}
        static const MsgSendRow kAgentServerRows[] = {
            ROW(kS1F), ROW(kS20), ROW(kS21), ROW(kS22), ROW(kS23), ROW(kS24), ROW(kS25), ROW(kS26), ROW(kS27),
            ROW(kS28), ROW(kS29), ROW(kS2A), ROW(kS2B), ROW(kS2C), ROW(kS2D), ROW(kS2E), ROW(kS2F), ROW(kS30)};
#undef ROW
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, kAgentServerRows,
                           uint32_t(std::size(kAgentServerRows)), kAgentClientRows,
                           uint32_t(std::size(kAgentClientRows)));
        return true;
    }();
    (void)registered;
}

// Each format is padded into a fixed-width row, and a separate table gives the number of words in
// use. For example, {0xA2, 0x104} holds 2 of its 7 slots, so kClientWords[3] is 2 and the zero
// padding is never passed on.
void GameServerDouble::RegisterChatAndPartyRows() {
    // u8 0x104, u16 0x204, u32 0x404, agent 0x10, wstr(n) (n << 8) + 0x17,
    // blob16 0x1005, u16 count of 16 0x101B then the array 0x06, a group
    // repeated up to 16 times 0x100C.
    static const uint32_t kC6A[] = {0x6A, 0x10, 0x8A17};
    static const uint32_t kS109[] = {0x109, 0x404};
    static const uint32_t kClient[][7] = {
        {0x9F}, {0xA0}, {0xA1}, {0xA2, 0x104}, {0xA3, 0x204}, {0xA4, 0x204}, {0xA5, 0x204}, {0xA6, 0x204},
        {0xA7, 0x204}, {0xA8, 0x1417}, {0xA9}, {0xAA}, {0xAB, 0x104, 0x4017}, {0xAC, 0x104},
        {0xAD, 0x204, 0x404, 0x104}, {0xAE}, {0xAF, 0x204}, {0xB0, 0x204}, {0xB1, 0x104, 0x2017, 0x204}, {0xB2},
        {0xB3, 0x204}, {0xB4, 0x204}, {0xB5, 0x104}, {0xB6, 0x104}, {0xB7, 0x1005, 0x104},
        {0xB8, 0x204, 0x104, 0x204, 0x104, 0x104}, {0xB9, 0x104},
    };
    // Entries match kClient row by row. The static_assert further down compares only the number of
    // rows, so each count has to be kept in line with its row by hand.
    static const uint32_t kClientWords[] = {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2,
                                            4, 1, 2, 2, 4, 1, 2, 2, 2, 2, 3, 6, 2};
    // The widest row, 0x1E2, uses all 14 slots, and that row is what sets the width.
    static const uint32_t kServer[][14] = {
        {0x1B7, 0x204, 0x104}, {0x1B8, 0x104, 0x104, 0x2017, 0x404, 0x104, 0x404}, {0x1B9},
        {0x1BA, 0x104, 0x104, 0x2017, 0x404, 0x104, 0x404}, {0x1BB}, {0x1BC, 0x104}, {0x1BD, 0x104}, {0x1BE},
        {0x1BF}, {0x1C0, 0x204, 0x104, 0x7A17}, {0x1C1, 0x104}, {0x1C2, 0x404}, {0x1C3, 0x104},
        {0x1C4, 0x204, 0x204, 0x1417, 0x104, 0x104}, {0x1C5, 0x204, 0x204}, {0x1C6, 0x204},
        {0x1C7, 0x204, 0x204, 0x204, 0x104, 0x104}, {0x1C8, 0x204, 0x204, 0x204}, {0x1C9, 0x204},
        {0x1CA, 0x204}, {0x1CB, 0x204}, {0x1CC, 0x204}, {0x1CD, 0x204}, {0x1CE, 0x204}, {0x1CF, 0x104},
        {0x1D0, 0x204, 0x204, 0x104}, {0x1D1, 0x204, 0x204}, {0x1D2, 0x204, 0x204}, {0x1D3, 0x204, 0x204},
        {0x1D4, 0x204, 0x204}, {0x1D5, 0x204, 0x204}, {0x1D6, 0x204, 0x204, 0x104}, {0x1D7, 0x204},
        {0x1D8, 0x204}, {0x1D9, 0x7A17}, {0x1DA}, {0x1DB, 0x104},
        {0x1DC, 0x101B, 0x06, 0x100C, 0x404, 0x404, 0x404}, {0x1DD}, {0x1DE, 0x104, 0x104, 0x7A17},
        {0x1DF, 0x204, 0x104}, {0x1E0, 0x204, 0x204}, {0x1E1, 0x204, 0x204},
        {0x1E2, 0x204, 0x204, 0x104, 0x104, 0x104, 0x104, 0x104, 0x2017, 0x1417, 0x104, 0x104, 0x104, 0x404},
        {0x1E3, 0x204}, {0x1E4, 0x204}, {0x1E5, 0x204, 0x104, 0x104}, {0x1E7, 0x204, 0x104, 0x104},
        {0x1E8, 0x104}, {0x1E9, 0x7A17}, {0x1EA, 0x104}, {0x1EB, 0x104},
    };
    static const uint32_t kServerWords[] = {3, 7, 1, 7, 1, 2, 2, 1, 1, 4, 2, 2, 2, 6, 3, 2, 6, 4, 2, 2, 2, 2, 2, 2, 2, 4,
                                            3, 3, 3, 3, 3, 4, 2, 2, 2, 1, 2, 7, 1, 4, 3, 3, 3, 14, 2, 2, 4, 4, 2, 2, 2, 2};
    // The assert catches a row added to one table but not the other. It does not check that each
    // count matches its row.
    static_assert(std::size(kClient) == std::size(kClientWords) && std::size(kServer) == std::size(kServerWords));
    static const bool registered = [] {
        // The extra slot holds the chat row kC6A, which is placed after the party rows because it
        // does not fit the padded table layout.
        static MsgRecvRow clientRows[std::size(kClient) + 1];
        static MsgSendRow serverRows[std::size(kServer) + 1];
        for (size_t i = 0; i < std::size(kClient); ++i)
            clientRows[i] = {kClient[i], kClientWords[i], GameServerDouble::Record};
        clientRows[std::size(kClient)] = {kC6A, uint32_t(std::size(kC6A)), GameServerDouble::Record};
        for (size_t i = 0; i < std::size(kServer); ++i)
            serverRows[i] = {kServer[i], kServerWords[i]};
        serverRows[std::size(kServer)] = {kS109, uint32_t(std::size(kS109))};
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, serverRows, uint32_t(std::size(serverRows)), clientRows,
                           uint32_t(std::size(clientRows)));
        return true;
    }();
    (void)registered;
}

// The trade ids 0x00 to 0x09 sit on the same side and protocol as the other registrations, so they
// rely on no other table using them.
void GameServerDouble::RegisterTradeRows() {
    // u8 0x104, u32 0x404.
    static const uint32_t kClient[][3] = {{0x00, 0x404}, {0x01}, {0x02, 0x404, 0x104}, {0x03, 0x404},
                                          {0x04},        {0x05, 0x404, 0x104}, {0x06}, {0x07}};
    static const uint32_t kClientWords[] = {2, 1, 3, 2, 1, 3, 1, 1};
    static const uint32_t kServer[][3] = {{0x00, 0x404}, {0x01, 0x104}, {0x02, 0x104, 0x404}, {0x03, 0x404},
                                          {0x04, 0x404, 0x104}, {0x05, 0x404}, {0x06}, {0x07}, {0x08}, {0x09}};
    static const uint32_t kServerWords[] = {2, 2, 3, 2, 3, 2, 1, 1, 1, 1};
    static_assert(std::size(kClient) == std::size(kClientWords) && std::size(kServer) == std::size(kServerWords));
    static const bool registered = [] {
        static MsgRecvRow clientRows[std::size(kClient)];
        static MsgSendRow serverRows[std::size(kServer)];
        for (size_t i = 0; i < std::size(kClient); ++i)
            clientRows[i] = {kClient[i], kClientWords[i], GameServerDouble::Record};
        for (size_t i = 0; i < std::size(kServer); ++i)
            serverRows[i] = {kServer[i], kServerWords[i]};
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, serverRows, uint32_t(std::size(serverRows)), clientRows,
                           uint32_t(std::size(clientRows)));
        return true;
    }();
    (void)registered;
}

// Most server formats are variable in length, so they are kept as vectors of vectors. 0x176 and
// 0x179 share one score layout and are assembled separately below.
void GameServerDouble::RegisterMissionRows() {
    // u8 0x104, u16 0x204, u32 0x404, wstr(n) (n << 8) + 0x17, blob16
    // 0x1005, a byte count of up to n (n << 8) + 0x0B then the array 0x06,
    // a group repeated up to n times (n << 8) + 0x0C.
    static const uint32_t kClient[][4] = {
        {0x8E}, {0x90}, {0x91, 0x1417, 0x805}, {0x93, 0x204, 0x104}, {0x94, 0x404}, {0x96},
        {0x99, 0x700B, 0x06}, {0x9A, 0x204}, {0x9B, 0x104}, {0x9C, 0x104}, {0x9D, 0x404, 0x204, 0x104},
    };
    static const uint32_t kClientWords[] = {1, 1, 3, 3, 2, 1, 3, 2, 2, 2, 4};
    // There are 23 score field descriptors. Together with the id, this is why s176 and s179 are 24
    // words long.
    static const uint32_t kScore[] = {0x404, 0x104, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x104, 0x104, 0x104,
                                      0x104, 0x104, 0x204, 0x204, 0x204, 0x204, 0x204, 0x404, 0x104, 0x104, 0x404,
                                      0x104};
    // These arrays are mutable statics because their words after the id are copied in once, inside
    // the registration lambda.
    static uint32_t s176[24] = {0x176}, s179[24] = {0x179};
    static const std::vector<std::vector<uint32_t>> kServer = {
        {0x173, 0x104}, {0x174}, {0x175}, {0x177, 0x404}, {0x178, 0x404},
        {0x17A, 0x404, 0x204, 0x104, 0x4017}, {0x17B, 0x404, 0x204}, {0x17C, 0x404, 0x204, 0x104, 0x4017},
        {0x17D, 0x204, 0x4017, 0x617, 0x204, 0x104, 0x104, 0x104, 0x104, 0x204, 0x204, 0x104, 0x104, 0x104, 0x104,
         0x204, 0x204, 0x404, 0x404, 0x404, 0x104},
        {0x17E, 0x404, 0x204, 0x104}, {0x17F, 0x104}, {0x180}, {0x181, 0x104, 0x104, 0x104, 0x104},
        {0x182, 0x1417}, {0x184}, {0x185, 0x404}, {0x186, 0x7A17, 0x104, 0x404, 0x404}, {0x187, 0x404},
        {0x188, 0x7A17, 0x104}, {0x189, 0x8017, 0x404}, {0x18A, 0x8017, 0x10017}, {0x18B, 0x8017, 0x404},
        {0x18C, 0x404}, {0x18D, 0x1005, 0x1417, 0x204, 0x4000B, 0x06}, {0x18F}, {0x190, 0x404}, {0x191, 0x104},
        {0x192, 0x204}, {0x194, 0x204, 0x204, 0x404}, {0x195, 0x104, 0x404},
        {0x197, 0x204, 0x104, 0x104, 0x104, 0x404, 0x4017, 0x80C, 0x1417}, {0x198, 0x204, 0x104}, {0x199, 0x104},
        {0x19B, 0x4000B, 0x06}, {0x19C, 0x104, 0x204, 0x404}, {0x19D, 0x104}, {0x19F, 0x404}, {0x1A0, 0x204},
        {0x1A1, 0x7A17},
        {0x1A2, 0x404, 0x204, 0x204, 0x104, 0x104, 0x104, 0x20C, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104,
         0x204, 0x104, 0x3017},
        {0x1A3}, {0x1A4, 0x100C, 0x204, 0x404}, {0x1A5, 0x104, 0x7A17, 0x7A17, 0x104, 0x404, 0x404, 0x404, 0x404},
        {0x1A6, 0x104}, {0x1A7, 0x104, 0x104, 0x404, 0x404, 0x404, 0x404}, {0x1A8, 0x104, 0x7A17, 0x7A17},
        {0x1AB, 0x104, 0x104, 0x404, 0x7A17, 0x404, 0x7A17, 0x404, 0x104, 0x104}, {0x1AC, 0x104},
        {0x1AD, 0x104, 0x404}, {0x1AE, 0x104, 0x404}, {0x1AF, 0x104}, {0x1B0, 0x404},
        {0x1B1, 0x204, 0x404, 0x404, 0x1417}, {0x1B2, 0x204, 0x404, 0x104, 0x104, 0x104, 0x1417},
        {0x1B3, 0x204, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104, 0x404, 0x404, 0x2017, 0x617},
        {0x1B4, 0x7A17}, {0x1B5, 0x404}, {0x1B6, 0x204, 0x104, 0x404},
    };
    static_assert(std::size(kClient) == std::size(kClientWords));
    static const bool registered = [] {
        // Copying starts at index 1 so the id in index 0 is kept. 23 words of 4 bytes fill indices
        // 1 through 23 of the 24.
        memcpy(s176 + 1, kScore, sizeof kScore);
        memcpy(s179 + 1, kScore, sizeof kScore);
        static MsgRecvRow clientRows[std::size(kClient)];
        // A static vector keeps its data() pointer valid after registration, as long as nothing is
        // added once it has been registered.
        static std::vector<MsgSendRow> serverRows;
        for (size_t i = 0; i < std::size(kClient); ++i)
            clientRows[i] = {kClient[i], kClientWords[i], GameServerDouble::Record};
        for (const std::vector<uint32_t>& f : kServer)
            serverRows.push_back({f.data(), uint32_t(f.size())});
        // The length 24 is the id plus the 23 score words copied in above.
        serverRows.push_back({s176, 24});
        serverRows.push_back({s179, 24});
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, serverRows.data(), uint32_t(serverRows.size()),
                           clientRows, uint32_t(std::size(clientRows)));
        return true;
    }();
    (void)registered;
}

// Both directions use vectors because the guild formats differ widely in length. The vectors are
// static, so the pointers taken from data() stay valid.
void GameServerDouble::RegisterGuildRows() {
    // u8 0x104, u16 0x204, u32 0x404, wstr(n) (n << 8) + 0x17, blob16 0x1005.
    static const std::vector<std::vector<uint32_t>> kClient = {
        {0xBA, 0x404, 0x1417}, {0xBB, 0x404, 0x1417}, {0xBC, 0x404, 0x2017, 0x104}, {0xBD, 0x404, 0x1005, 0x104},
        {0xBE, 0x404, 0x1005, 0x104}, {0xBF, 0x404, 0x1417}, {0xC0, 0x404, 0x204}, {0xC1, 0x404, 0x1417},
        {0xC2, 0x404}, {0xC3, 0x404}, {0xC4, 0x404, 0x1417}, {0xC5, 0x404, 0x10017}, {0xC6, 0x404, 0x104, 0x2017},
    };
    static const std::vector<std::vector<uint32_t>> kServer = {
        {0x119, 0x204, 0x1005, 0x104, 0x404}, {0x11A, 0x1005}, {0x11B, 0x204, 0x1005, 0x104}, {0x11C},
        {0x11D, 0x204, 0x104, 0x104, 0x404, 0x2017, 0x617, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104},
        {0x11E, 0x404, 0x104}, {0x11F}, {0x120, 0x104}, {0x121, 0x204, 0x404}, {0x122, 0x404, 0x4017},
        {0x123, 0x204, 0x1005, 0x2017, 0x617, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104, 0x104, 0x404,
         0x104},
        {0x124, 0x204, 0x1005, 0x2017, 0x617, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x204, 0x104, 0x104,
         0x404, 0x404, 0x404, 0x404, 0x104},
        {0x125, 0x204, 0x104, 0x404}, {0x126, 0x1005, 0x2017, 0x617, 0x1417, 0x404, 0x404, 0x104},
        {0x127, 0x1005, 0x104}, {0x128, 0x204, 0x404}, {0x129, 0x204, 0x104},
        {0x12A, 0x1417, 0x1417, 0x1417, 0x4017, 0x404, 0x404, 0x404, 0x404, 0x104}, {0x12B, 0x1417},
        {0x12C, 0x1417}, {0x12D, 0x1417}, {0x12E, 0x404, 0x4017}, {0x12F, 0x404, 0x404}, {0x130, 0x104},
        {0x131, 0x204}, {0x132, 0x10017, 0x1417}, {0x133, 0x204, 0x404}, {0x134}, {0x135, 0x404, 0x104},
        {0x136, 0x404}, {0x137},
    };
    static const bool registered = [] {
        static std::vector<MsgRecvRow> clientRows;
        static std::vector<MsgSendRow> serverRows;
        for (const std::vector<uint32_t>& f : kClient)
            clientRows.push_back({f.data(), uint32_t(f.size()), GameServerDouble::Record});
        for (const std::vector<uint32_t>& f : kServer)
            serverRows.push_back({f.data(), uint32_t(f.size())});
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, serverRows.data(), uint32_t(serverRows.size()),
                           clientRows.data(), uint32_t(clientRows.size()));
        return true;
    }();
    (void)registered;
}

void GameServerDouble::RegisterCinematicRows() {
    // u8 0x104, u16 0x204, u32 0x404, wstr(80) 0x5017, a byte count of up
    // to 1024 0x4000B then the array 0x06.
    static const uint32_t kC69[] = {0x69};
    // Under the comment's rule, 0x4000B is a byte count of up to 1024 (0x400 << 8 plus 0x0B),
    // followed by the array marker 0x06.
    static const uint32_t kServer[][4] = {
        {0x100}, {0x101, 0x104, 0x104}, {0x102, 0x104}, {0x103, 0x104}, {0x104, 0x404, 0x204, 0x5017},
        {0x105}, {0x106, 0x4000B, 0x06}, {0x107},
    };
    static const uint32_t kServerWords[] = {1, 3, 2, 2, 4, 1, 3, 1};
    static_assert(std::size(kServer) == std::size(kServerWords));
    static const bool registered = [] {
        // The length is written as 1 because kC69 holds only its id.
        static MsgRecvRow clientRows[] = {{kC69, 1, GameServerDouble::Record}};
        static MsgSendRow serverRows[std::size(kServer)];
        for (size_t i = 0; i < std::size(kServer); ++i)
            serverRows[i] = {kServer[i], kServerWords[i]};
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, serverRows, uint32_t(std::size(serverRows)), clientRows,
                           uint32_t(std::size(clientRows)));
        return true;
    }();
    (void)registered;
}

// The caller's script is taken by value, and only the hello length is overwritten. Any helloLength
// the caller set is replaced with 64.
static ServerDoubleScript WithGameHello(ServerDoubleScript base) {
    base.helloLength = 64;
    return base;
}

// The comma expression runs RegisterOnce inside the base class's argument list. That is the only
// point that comes before ServerDouble is constructed, so the rows exist before any connection can
// start.
GameServerDouble::GameServerDouble(ServerDoubleScript base)
    : ServerDouble((RegisterOnce(), kMsgProtocolGame), WithGameHello(base)) {}

// m_game is copied from the script. Any onMessage it holds is called later on the double's thread.
GameServerDouble::GameServerDouble(const Script& script, ServerDoubleScript base)
    : ServerDouble((RegisterOnce(), kMsgProtocolGame), WithGameHello(base)), m_game(script) {}

// The message id is read from the first four bytes of the record, and the whole record is kept
// alongside it.
void GameServerDouble::OnClient(const std::vector<uint8_t>& record) {
    AuthMessage m;
    memcpy(&m.id, record.data(), 4);
    m.record = record;
    {
        // The lock covers only the push. onMessage runs after it is released, so a callback can
        // call Messages or Ids without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> hold(m_gameLock);
        m_messages.push_back(m);
    }
    if (m_game.onMessage)
        m_game.onMessage(*this, m);
}

// Returns a copy taken under the lock, so callers on the test thread never read the vector while
// the double's thread is appending to it.
std::vector<AuthMessage> GameServerDouble::Messages() {
    std::lock_guard<std::mutex> hold(m_gameLock);
    return m_messages;
}

std::vector<uint32_t> GameServerDouble::Ids() {
    std::vector<uint32_t> ids;
    for (const AuthMessage& m : Messages())
        ids.push_back(m.id);
    return ids;
}

// The predicate takes a fresh snapshot each time it is checked and counts repeats of the id. With
// count 0 it holds at once, and with count 2 it waits for a second copy of the same id.
bool GameServerDouble::WaitForId(uint32_t id, uint32_t count) {
    return WaitUntil([&] {
        uint32_t n = 0;
        for (uint32_t x : Ids())
            n += x == id;
        return n >= count;
    });
}
