/*
 * Runs a TCP server for tests on its own thread, one client at a time. The constructor binds and
 * listens; Run accepts a client and hands it to Serve. Serve runs the key exchange in Handshake,
 * then loops: it writes queued output (Flush), deciphers what arrives and cuts it into messages
 * with ParseOne. Send and SendPlain may run on any thread; they encipher into m_pending, which the
 * server thread writes out. Every record is shared under m_lock, and each change is announced on
 * m_changed so WaitUntil wakes to check it.
 */
#include "ServerDouble.h"
#include "BigNum.h"
#include "CptApi.h"
#include <winsock2.h>
#include <chrono>
#include <cstring>
#include <random>

// The double keeps to plain blocking sockets of the system with short
// select() waits, so it can notice a stop or its idle limit.

static SOCKET Sock(uintptr_t s) {
    // The listening and client sockets are held as uintptr_t; this turns one back into the
    // system's SOCKET.
    return SOCKET(s);
}

ServerDouble::ServerDouble(uint32_t protocol, const ServerDoubleScript& script)
    : m_protocol(protocol), m_script(script) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u + (script.loopback & 0xFFFFFF));  // loopback only
    a.sin_port = htons(script.port);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(s, 4);
    int size = sizeof(a);
    // Reads back the port the system picked, so Address() gives the port actually bound.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    memcpy(&m_address, &a, sizeof(a));
    m_listen = uintptr_t(s);
    // The thread starts only after m_listen is set, because Run selects on it at once; m_finished
    // is set under the lock after Run returns.
    m_thread = std::thread([this] {
        Run();
        std::lock_guard<std::mutex> hold(m_lock);
        m_finished = true;
    });
}

ServerDouble::~ServerDouble() {
    Stop();
}

void ServerDouble::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    // The join comes before closesocket because Run may still be waiting on the listening socket.
    // A second Stop finds the thread joined and m_listen at zero, so it does no more.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen) {
        closesocket(Sock(m_listen));
        m_listen = 0;
    }
}

bool ServerDouble::Stopping() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stop;
}

// Readable within ms; false on a time-out.
static bool Readable(SOCKET s, uint32_t ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // For example, 20 ms gives {0, 20000} and 1500 ms gives {1, 500000}. Winsock ignores select's
    // first argument.
    timeval wait = {long(ms / 1000), long(ms % 1000 * 1000)};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

void ServerDouble::Run() {
    // The idle limit is counted from the start, and later from the end of the last connection.
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop)
                return;
        }
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(m_script.idleLimitMs))
            return;  // nobody came: stop by ourselves
        // The 20 ms waits bound how long a stop or the idle limit can go unseen.
        if (!Readable(Sock(m_listen), 20))
            continue;
        SOCKET c = accept(Sock(m_listen), nullptr, nullptr);
        if (c == INVALID_SOCKET)
            continue;
        BOOL on = TRUE;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
        {
            // Each new connection clears the records of the one before; only m_connections and
            // m_record carry over.
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_connections;
            m_handshake.clear();
            m_stream.clear();
            m_plain.clear();
            m_sent.clear();
            m_pending.clear();
            m_ids.clear();
            m_parsed = 0;
            m_established = m_parseFailed = m_clientGone = m_drop = false;
        }
        m_changed.notify_all();
        // Serve returns false when the double should end (a stop or the idle limit), and true to
        // wait for the next client.
        bool stop = !Serve(uintptr_t(c));
        closesocket(c);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_established = false;
            m_clientGone = true;
        }
        m_changed.notify_all();
        last = std::chrono::steady_clock::now();
        if (stop)
            return;
    }
}

// Reads exactly n bytes (appended to out) unless the peer goes, the double
// stops or the idle limit passes.
static bool ReadExactly(SOCKET s, uint32_t n, std::string* out, const bool* stop, std::mutex* lock,
                        uint32_t idleMs) {
    // start is fixed, so idleMs bounds the whole read, not the gap between bytes.
    auto start = std::chrono::steady_clock::now();
    while (n) {
        {
            std::lock_guard<std::mutex> hold(*lock);
            if (*stop)
                return false;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(idleMs))
            return false;
        if (!Readable(s, 20))
            continue;
        char buffer[256];
        // Asks for at most n bytes, so bytes past the requested count stay in the socket for the
        // next read.
        int r = recv(s, buffer, int(n < sizeof(buffer) ? n : sizeof(buffer)), 0);
        if (r <= 0)
            return false;
        std::lock_guard<std::mutex> hold(*lock);
        out->append(buffer, size_t(r));
        n -= uint32_t(r);
    }
    return true;
}

static void WriteAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Loops because send may take only part of the buffer; on an error it returns with the
        // rest unsent.
        int n = send(s, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void ServerDouble::Flush(uintptr_t socket) {
    std::string out;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Takes everything queued and records it in m_sent under one lock, then writes outside it.
        // Other threads can keep queueing meanwhile, and m_sent keeps wire order.
        out.swap(m_pending);
        m_sent += out;
    }
    if (!out.empty())
        WriteAll(Sock(socket), out);
}

// The reply, in one or two writes.
static void Reply(SOCKET s, const std::string& message, uint32_t splitAt) {
    // splitAt 0, or at least the message's size, means one write. A 22-byte reply with splitAt 5
    // goes out as 5 bytes, then 17.
    if (!splitAt || splitAt >= message.size()) {
        WriteAll(s, message);
        return;
    }
    WriteAll(s, message.substr(0, splitAt));
    // Apart in time as well, so the client's reads see two blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteAll(s, message.substr(splitAt));
}

bool ServerDouble::Handshake(uintptr_t socket) {
    SOCKET s = Sock(socket);
    std::string got;
    // Reads the hello plus two bytes: a zero byte and the length byte of message 0, which counts
    // those two bytes. With helloLength 4 and length byte 66, 64 more bytes follow. A length below
    // 2 is refused, so that length - 2 cannot wrap.
    if (!ReadExactly(s, m_script.helloLength + 2, &got, &m_stop, &m_lock, m_script.idleLimitMs))
        return false;
    const uint8_t length = uint8_t(got[m_script.helloLength + 1]);
    if (got[m_script.helloLength] != 0 || length < 2)
        return false;
    if (!ReadExactly(s, length - 2u, &got, &m_stop, &m_lock, m_script.idleLimitMs))
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The handshake is recorded before acceptHello runs, so a test can inspect a hello that
        // was refused.
        m_handshake = got;
    }
    m_changed.notify_all();
    if (m_script.acceptHello && !m_script.acceptHello(got.substr(0, m_script.helloLength)))
        return false;
    if (m_script.delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_script.delayMs));

    std::string reply;
    switch (m_script.reply) {
    case ServerDoubleScript::kDrop:
        return false;
    case ServerDoubleScript::kRefuse:
        // The refusal is byte 2, the length byte, then the code as u32 little-endian, zero-padded
        // to refusalLength but never below 6. With refusalLength 10, four zeros follow the code.
        // With 3, it is still 6 bytes, though the length byte says 3.
        reply.push_back(char(2));
        reply.push_back(char(m_script.refusalLength));
        for (uint32_t k = 0; k < 4; ++k)
            reply.push_back(char(m_script.refusalCode >> (8 * k)));
        reply.resize(m_script.refusalLength > 6 ? m_script.refusalLength : 6, '\0');
        Reply(s, reply, m_script.splitAt);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_sent += reply;
        }
        return false;
    case ServerDoubleScript::kAccept:
        break;
    }

    // shared = A^b mod p, from the client's public value (little-endian).
    BigNum p, a, b, shared;
    BigNumInit(&p);
    BigNumInit(&a);
    BigNumInit(&b);
    BigNumInit(&shared);
    // p is the 64 bytes after the blob's first 8, and A is the client's public value that follows
    // the two header bytes.
    BigNumFromBytes(&p, 64, kTestServerKeyBlob + 8);
    BigNumFromBytes(&a, length - 2u, got.data() + m_script.helloLength + 2);
    BigNumFromBytes(&b, sizeof(kTestServerPrivate), kTestServerPrivate);
    BigNumModExp(&shared, &a, &b, &p);
    uint32_t n = 0;
    const uint8_t* bytes = BigNumToBytes(&shared, &n);
    uint8_t kept[20] = {};
    // Only the first 20 bytes of the shared value are kept; a shorter result leaves the rest zero.
    memcpy(kept, bytes, n < 20 ? n : 20);
    for (BigNum* x : {&p, &a, &b, &shared})
        BigNumFree(x);

    uint8_t body[20];
    if (m_script.fixedBody) {
        memcpy(body, m_script.body, 20);
    } else {
        std::random_device random;
        for (uint8_t& x : body)
            x = uint8_t(random());
    }
    uint8_t session[20];
    for (uint32_t k = 0; k < 20; ++k)
        session[k] = body[k] ^ kept[k];
    CptKeyMix(session);
    CptRc4Init(&m_in, session, 20);
    m_out = m_in;

    // The accept reply is byte 1 and length 22 (two header bytes plus the 20-byte body).
    reply.push_back(char(1));
    reply.push_back(char(22));
    reply.append(reinterpret_cast<const char*>(body), 20);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sent += reply;
        // m_established is set before the reply is written, so a test can see it while the reply
        // is still going out.
        m_established = true;
    }
    Reply(s, reply, m_script.splitAt);
    m_changed.notify_all();
    return true;
}

bool ServerDouble::Serve(uintptr_t socket) {
    SOCKET s = Sock(socket);
    if (!Handshake(socket)) {
        // Wait for the client to go (or the stop) after a refusal or drop,
        // so it sees the reply before the close.
        if (m_script.reply == ServerDoubleScript::kRefuse) {
            std::string rest;
            // The count of 0x7fffffff is never reached; the read ends only when the client closes,
            // a stop comes or the idle limit passes.
            ReadExactly(s, 0x7fffffff, &rest, &m_stop, &m_lock, m_script.idleLimitMs);
        }
        std::lock_guard<std::mutex> hold(m_lock);
        // After a failed handshake the double waits for the next client unless it is stopping.
        return !m_stop;
    }
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // Flush comes before the m_drop check, so bytes sent before a Drop still go out before the
        // close.
        Flush(socket);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop)
                return false;
            if (m_drop)
                return true;  // the client is dropped: wait for the next one
        }
        if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(m_script.idleLimitMs))
            return false;
        if (!Readable(s, 5))
            continue;
        char buffer[4096];
        int r = recv(s, buffer, sizeof(buffer), 0);
        if (r <= 0)
            return true;  // the client went: wait for the next one
        last = std::chrono::steady_clock::now();
        std::string plain(size_t(r), '\0');
        // Every received byte goes through m_in in arrival order, even part of a message, since
        // the stream cannot skip bytes.
        CptRc4Crypt(&m_in, plain.data(), buffer, uint32_t(r));
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stream.append(buffer, size_t(r));
            m_plain += plain;
        }
        // Whole messages from where the last one ended.
        for (;;) {
            // Parses from m_parsed. A result of 0 means the message is not all there yet, so more
            // bytes are awaited. All ones marks a parse failure and ends this connection, but not
            // the double.
            std::string view;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                view = m_plain.substr(m_parsed);
            }
            uint32_t used = ParseOne(reinterpret_cast<const uint8_t*>(view.data()), uint32_t(view.size()));
            if (used == ~0u) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_parseFailed = true;
                m_changed.notify_all();
                return true;
            }
            if (!used)
                break;
            std::lock_guard<std::mutex> hold(m_lock);
            m_parsed += used;
        }
        m_changed.notify_all();
    }
}

static uint32_t Le(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    // Reads n bytes (n at most 4) little-endian; {0x34, 0x12} gives 0x1234.
    for (uint32_t k = 0; k < n; ++k)
        v |= uint32_t(p[k]) << (8 * k);
    return v;
}

static void PutU32(std::vector<uint8_t>* record, uint32_t v) {
    for (uint32_t k = 0; k < 4; ++k)
        record->push_back(uint8_t(v >> (8 * k)));
}

// One message from the start of data by its side-1 receive row, written
// as a message record and handed to the row's handler: the bytes it used,
// 0 when it is not all there yet, all ones when it breaks its format.
uint32_t ServerDouble::ParseOne(const uint8_t* data, uint32_t length) {
    if (length < 2)
        return 0;
    // The message id is the first two bytes; the record starts with it widened to four.
    uint32_t id = Le(data, 2);
    // The channel is acquired for each message and released on every path out.
    CMsgChannel* channel = MsgChannelAcquire(m_protocol, kMsgSideServer, nullptr);
    const MsgRecvRow* row = channel ? MsgChannelRecvRow(channel, id) : nullptr;
    if (!row) {
        if (channel)
            MsgChannelRelease(channel);
        return ~0u;
    }
    std::vector<uint8_t> record;
    PutU32(&record, id);
    uint32_t at = 2;
    uint32_t counted = 0, room = 0, groupStart = 0, repeats = 0, done = 0;
    bool bad = false, shortData = false;
    // shortData stays set once set. at moves only after need has passed, so reads stay within
    // length.
    auto need = [&](uint32_t n) {
        if (length - at < n)
            shortData = true;
        return !shortData;
    };
    // Word 0 of the format is not read; field codes start at word 1.
    for (uint32_t i = 1; i < row->wordCount && !bad && !shortData; ++i) {
        uint32_t code = row->format[i];
        // A code holds kind in bits 0-3, shift in bits 4-7 and n above them. For example, 0x0A3B
        // gives kind 11, shift 3 and n 10.
        uint32_t kind = code & 15, shift = (code >> 4) & 15, n = code >> 8;
        switch (kind) {
        case 0: case 1: case 2: case 3:
            // Kinds 1-3 take that many 4-byte words; kind 0 takes one.
            for (uint32_t w = 0; w < (kind ? kind : 1) && need(4); ++w, at += 4)
                PutU32(&record, Le(data + at, 4));
            break;
        case 4: case 8:
            if (need(n)) {
                // An n-byte integer, widened to a 4-byte record word.
                PutU32(&record, Le(data + at, n));
                at += n;
            }
            break;
        case 5: case 9:
            if (need(n)) {
                record.insert(record.end(), data + at, data + at + n);
                at += n;
            }
            break;
        case 11:
            if (need(2)) {
                // The u16 count may not exceed n. counted and room are the count and n, both
                // shifted: with n 10, shift 2 and count 3, counted is 12 and room is 40. A later
                // kind 6 or 10 then copies 12 bytes and adds 28 zero bytes.
                uint32_t count = Le(data + at, 2);
                at += 2;
                bad = count > n;
                PutU32(&record, count);
                counted = count << shift;
                room = n << shift;
            }
            break;
        case 6: case 10:
            if (need(counted)) {
                record.insert(record.end(), data + at, data + at + counted);
                record.resize(record.size() + room - counted, 0);
                at += counted;
            }
            break;
        case 7:
            if (need(2)) {
                // A u16 unit count, which must be below n, then 2 bytes per unit, zero-padded to
                // 2n bytes. With n 32 and 5 units, 10 bytes are read and 54 zeros added.
                uint32_t units = Le(data + at, 2);
                bad = units >= n;
                if (!bad && need(2 + 2 * units)) {
                    record.insert(record.end(), data + at + 2, data + at + 2 + 2 * units);
                    record.resize(record.size() + 2 * (n - units), 0);
                    at += 2 + 2 * units;
                }
            }
            break;
        case 12:
            if (need(1)) {
                // A one-byte repeat count, at most n; the fields after it form a group read that
                // many times. A count of 0 skips the rest of the format.
                repeats = data[at++];
                bad = repeats > n;
                PutU32(&record, repeats);
                groupStart = i + 1;
                if (!repeats)
                    i = row->wordCount;
            }
            break;
        default:
            bad = true;
        }
        // At the format's last word, jumps back to the group's start while repeats remain; with
        // repeats 3 the group is read three times.
        if (!bad && !shortData && i + 1 == row->wordCount && repeats && ++done < repeats)
            i = groupStart - 1;
    }
    // The handler is taken before the channel is released.
    MsgRecvHandler handler = row->handler;
    MsgChannelRelease(channel);
    if (bad)
        return ~0u;
    if (shortData)
        return 0;
    {
        // The id and record are stored before the handler runs, so LastRecord already holds them
        // inside it. The handler gets the record and this as its user value; false counts as a
        // parse failure.
        std::lock_guard<std::mutex> hold(m_lock);
        m_ids.push_back(id);
        m_record = record;
    }
    if (!handler(record.data(), this))
        return ~0u;
    // The bytes used, the two id bytes included.
    return at;
}

void ServerDouble::SendPlain(const void* bytes, uint32_t length) {
    std::string sealed(length, '\0');
    // Enciphers under the lock, so m_out advances in the same order in which bytes join m_pending
    // when several threads send.
    std::lock_guard<std::mutex> hold(m_lock);
    CptRc4Crypt(&m_out, sealed.data(), bytes, length);
    m_pending += sealed;
}

void ServerDouble::Drop() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Only sets the flag; Serve ends the connection after its next Flush.
    m_drop = true;
}

// The reverse of ParseOne: each field takes the next word, and words.at throws when too few are
// given. Kinds 5, 6, 9 and 10 take byte pointers; kinds 6 and 10 write counted bytes with no
// padding.
void ServerDouble::Send(const std::vector<uintptr_t>& words) {
    CMsgChannel* channel = MsgChannelAcquire(m_protocol, kMsgSideServer, nullptr);
    const MsgSendRow* row = MsgChannelSendRow(channel, uint32_t(words.at(0)));
    std::vector<uint8_t> wire;
    auto put = [&](uint32_t v, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            wire.push_back(uint8_t(v >> (8 * k)));
    };
    put(uint32_t(words[0]), 2);
    size_t w = 1;
    uint32_t counted = 0, groupStart = 0, repeats = 0, done = 0;
    for (uint32_t i = 1; i < row->wordCount; ++i) {
        uint32_t code = row->format[i];
        uint32_t kind = code & 15, shift = (code >> 4) & 15, n = code >> 8;
        switch (kind) {
        case 0: case 1: case 2: case 3:
            for (uint32_t k = 0; k < (kind ? kind : 1); ++k)
                put(uint32_t(words.at(w++)), 4);
            break;
        case 4: case 8:
            put(uint32_t(words.at(w++)), n);
            break;
        case 5: case 9: {
            const auto* p = reinterpret_cast<const uint8_t*>(words.at(w++));
            wire.insert(wire.end(), p, p + n);
            break;
        }
        case 11:
            // The word is a count: the wire carries it as u16, and counted is it shifted. Count 3
            // with shift 2 takes 12 bytes from the next pointer.
            counted = uint32_t(words.at(w++)) << shift;
            put(counted >> shift, 2);
            break;
        case 6: case 10: {
            const auto* p = reinterpret_cast<const uint8_t*>(words.at(w++));
            wire.insert(wire.end(), p, p + counted);
            break;
        }
        case 7: {
            // The word is a wide string; each unit is written as 16 bits, with its length before
            // it.
            const auto* text = reinterpret_cast<const wchar_t*>(words.at(w++));
            uint32_t units = uint32_t(wcslen(text));
            put(units, 2);
            for (uint32_t u = 0; u < units; ++u)
                put(uint16_t(text[u]), 2);
            break;
        }
        case 12:
            repeats = uint32_t(words.at(w++));
            wire.push_back(uint8_t(repeats));
            groupStart = i + 1;
            if (!repeats)
                i = row->wordCount;
            // continue skips the group-end check for the count word itself.
            continue;
        }
        if (i + 1 == row->wordCount && repeats && ++done < repeats)
            i = groupStart - 1;
    }
    MsgChannelRelease(channel);
    SendPlain(wire.data(), uint32_t(wire.size()));
}

std::string ServerDouble::ClientHandshake() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_handshake;
}

std::string ServerDouble::ClientStream() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stream;
}

std::string ServerDouble::ClientPlain() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_plain;
}

std::string ServerDouble::ServerBytes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sent;
}

std::vector<uint32_t> ServerDouble::ReceivedIds() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ids;
}

std::vector<uint8_t> ServerDouble::LastRecord() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_record;
}

uint32_t ServerDouble::Connections() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_connections;
}

bool ServerDouble::Established() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_established;
}

bool ServerDouble::ParseFailed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_parseFailed;
}

bool ServerDouble::Finished() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_finished;
}

bool ServerDouble::ClientGone() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_clientGone;
}

bool ServerDouble::WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition runs without m_lock held, since the accessors it calls take the lock
    // themselves.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Short slices: a change between the check and the wait is seen
        // at the next slice rather than missed.
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::milliseconds(10));
    }
    return true;
}
