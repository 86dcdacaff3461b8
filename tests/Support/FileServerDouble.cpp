/*
 * A loopback TCP server double that plays a file server to a client under test. The constructor
 * opens a listener on each script port and starts a thread in Run, which serves one accepted
 * connection at a time in Serve. Serve reads a 21-byte opening, sends a hello reply, then
 * alternates between reading client messages (a byte of sequence, a byte of type, a u16 size
 * including the 4-byte header) and sending requested files through SendFile. Everything the test
 * thread reads or changes is guarded by m_lock, and accessors return copies. Stop must run before
 * the object goes, and the destructor calls it.
 */
#include "FileServerDouble.h"
#include "Cmp.h"
#include "Crc.h"
#include <winsock2.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

// Plain blocking sockets of the system with short select() waits, so the
// double notices a stop or a kill between messages.

static SOCKET Sock(uintptr_t s) {
    // Sockets are stored as uintptr_t, and this turns them back into SOCKET.
    return SOCKET(s);
}

// Appends the word in the machine's byte order.
static void Put(std::string* out, uint32_t word) {
    char b[4];
    memcpy(b, &word, 4);
    out->append(b, 4);
}

// Returns 0 when fewer than four bytes remain at `at`, so fields missing from a short message read
// as zero.
static uint32_t Word(const std::string& s, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= s.size())
        memcpy(&v, s.data() + at, 4);
    return v;
}

// The CRC of the content continues over the four bytes of fileId, so the same content under two
// ids gives two checksums.
uint32_t FileServerDouble::Checksum(uint32_t fileId, const std::string& content) {
    uint32_t crc = CrcCompute(0, content.data(), uint32_t(content.size()));
    return CrcCompute(crc, &fileId, 4);
}

FileServerDouble::FileServerDouble(uint32_t address, const FileServerScript& script)
    : m_address(address), m_script(script) {
    for (uint16_t port : script.ports) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL on = TRUE;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | address);  // loopback only
        a.sin_port = htons(port);
        // A port that fails to bind or listen is skipped. m_listen and m_listenPorts are pushed
        // together, so index k means the same listener in both.
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(s, 4) != 0) {
            closesocket(s);
            continue;
        }
        m_listen.push_back(uintptr_t(s));
        m_listenPorts.push_back(port);
    }
    // The thread starts only after every listener is in place, because Run reads m_listen without
    // the lock.
    m_thread = std::thread([this] { Run(); });
}

// The doubles listen on the fixed ports 6112 and 80, and test processes of
// other Wine prefixes (other checkouts built and tested on the same machine)
// share the machine's loopback with this one: a named object would not reach
// them. What every process sees is a bound socket, so a range is claimed by
// listening on its first address, 127.0.<range>.1:6112, which no double
// uses; the socket stays open, and the claim ends with the process.
uint32_t FileServerDouble::LoopbackRange() {
    // The static initializer runs once per process, with range k probed at 127.0.k.1, e.g. k = 3
    // gives 0x7F000301.
    static const uint32_t range = [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);  // counted: whoever else uses sockets is not disturbed
        for (uint32_t k = 1; k < 255; ++k) {  // 127.0.0.x is left to tests of their own
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (s == INVALID_SOCKET)
                break;
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(0x7F000001u | (k << 8));
            a.sin_port = htons(6112);
            if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(s, 1) == 0)
                return k;
            closesocket(s);
        }
        fprintf(stderr, "FileServerDouble: no loopback range left to claim; sharing the last\n");
        return 254u;
    }();
    return range;
}

FileServerDouble::~FileServerDouble() {
    Stop();
}

void FileServerDouble::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    for (uintptr_t s : m_listen)
        closesocket(Sock(s));
    m_listen.clear();
}

void FileServerDouble::Kill() {
    // Ends only the current connection: Serve and SendFile return when they see the flag, and Run
    // clears it at the next accept.
    std::lock_guard<std::mutex> hold(m_lock);
    m_kill = true;
}

void FileServerDouble::SetFile(uint32_t fileId, const FileServerFile& file) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Every cached coded form of this id is dropped, whole or delta, so the next send codes the
    // new content.
    m_files[fileId] = file;
    for (auto it = m_coded.begin(); it != m_coded.end();)
        it = it->first.first == fileId ? m_coded.erase(it) : std::next(it);
}

// Caches only whole-file forms (have id 0) that are not cached yet, so a later send of those files
// needs no compression. Delta forms are still coded at send time.
void FileServerDouble::Prepare() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& [fileId, file] : m_files) {
        auto key = std::make_pair(fileId, 0u);
        if (m_coded.count(key))
            continue;
        std::string coded(file.content.size(), '\0');
        uint32_t codedSize = 0;
        CmpCompress(coded.data(), &codedSize, file.content.data(), uint32_t(file.content.size()), nullptr, 0, 0);
        coded.resize(codedSize);
        m_coded[key] = coded;
    }
}

void FileServerDouble::SetScript(const FileServerScript& script) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_script = script;
}

FileServerScript FileServerDouble::Script() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_script;
}

// Each generated accessor returns a copy of its field, taken under the lock.
#define RECORD(type, name, expr)          \
    type FileServerDouble::name() {       \
        std::lock_guard<std::mutex> hold(m_lock); \
        return expr;                      \
    }
RECORD(uint32_t, Connections, m_connections)
RECORD(std::string, FirstBytes, m_first)
RECORD(std::vector<std::string>, Messages, m_messages)
RECORD(std::vector<uint32_t>, FilesSent, m_sent)
RECORD(std::vector<uint32_t>, Windows, m_windows)
RECORD(uint32_t, Acknowledged, m_acked)
RECORD(uint32_t, KeepAlives, m_keepAlives)
RECORD(uint32_t, Cancels, m_cancels)
RECORD(bool, Connected, m_connected)
#undef RECORD

std::vector<std::pair<uint32_t, uint32_t>> FileServerDouble::Requests() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

uint32_t FileServerDouble::ConnectionsOnPort(uint16_t port) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_portConnections.find(port);
    return it == m_portConnections.end() ? 0 : it->second;
}

// Polls the condition every millisecond on the calling thread, without using m_changed.
bool FileServerDouble::WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

static bool Readable(SOCKET s, uint32_t ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // 1500 ms becomes {1, 500000}.
    timeval wait = {long(ms / 1000), long(ms % 1000 * 1000)};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

// Keeps sending until every byte is out. It returns false on an error or a closed connection.
static bool WriteAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(s, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Connections are served one at a time, because Serve blocks this thread. Other clients wait in
// the listen backlog meanwhile.
void FileServerDouble::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop)
                return;
        }
        fd_set set;
        FD_ZERO(&set);
        for (uintptr_t s : m_listen)
            FD_SET(Sock(s), &set);
        timeval wait = {0, 20000};
        if (m_listen.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (select(0, &set, nullptr, nullptr, &wait) < 1)
            continue;
        for (size_t k = 0; k < m_listen.size(); ++k) {
            if (!FD_ISSET(Sock(m_listen[k]), &set))
                continue;
            SOCKET c = accept(Sock(m_listen[k]), nullptr, nullptr);
            if (c == INVALID_SOCKET)
                continue;
            BOOL on = TRUE;
            // Nagle is off, so small messages leave at once.
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
            {
                std::lock_guard<std::mutex> hold(m_lock);
                ++m_connections;
                ++m_portConnections[m_listenPorts[k]];
                m_first.clear();
                // Per-connection state is reset here: the first bytes, the sequence byte used
                // before the client sends one, the outgoing count and the kill flag.
                m_seq = 0xF1;
                m_messagesOut = 0;
                m_kill = false;
                m_connected = true;
            }
            Serve(uintptr_t(c), m_listenPorts[k]);
            closesocket(c);
            std::lock_guard<std::mutex> hold(m_lock);
            m_connected = false;
        }
    }
}

bool FileServerDouble::SendToClient(uintptr_t socket, uint8_t type, const std::string& body) {
    std::string m;
    uint8_t seq;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_messagesOut;
        seq = m_seq;
        // With badSequenceAfter = 3, the fourth and every later message of the connection carries
        // the sequence plus 5.
        if (m_script.badSequenceAfter && m_messagesOut > m_script.badSequenceAfter)
            seq = uint8_t(seq + 5);
    }
    // The size counts the 4-byte header and goes out little-endian, so a 16-byte body gives 20,
    // written as 14 00.
    uint32_t size = uint32_t(body.size() + 4);
    m.push_back(char(seq));
    m.push_back(char(type));
    m.push_back(char(size & 0xFF));
    m.push_back(char(size >> 8));
    m += body;
    return WriteAll(Sock(socket), m);
}

// The file's stored form for that have id: a delta when the double holds
// the version the client names, else the whole file.
bool FileServerDouble::SendFile(uintptr_t socket, uint32_t fileId, uint32_t haveId, uint32_t* filesDone) {
    FileServerFile file;
    std::string coded;
    FileServerScript script;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_files.find(fileId);
        if (it == m_files.end())
            return true;  // unknown: nothing sent
        file = it->second;
        script = m_script;
        // A delta is used only when haveId is nonzero, equals previousId and a previous version is
        // held. The cache key uses haveId then, else 0.
        bool delta = haveId && haveId == file.previousId && !file.previous.empty();
        auto key = std::make_pair(fileId, delta ? haveId : 0u);
        auto found = m_coded.find(key);
        if (found != m_coded.end())
            coded = found->second;
    }
    bool delta = haveId && haveId == file.previousId && !file.previous.empty();
    // A missing form is coded outside the lock and stored afterwards under the same key.
    if (coded.empty()) {
        if (script.stored) {
            coded = file.content;
        } else {
            coded.resize(file.content.size());
            uint32_t codedSize = 0;
            CmpCompress(coded.data(), &codedSize, file.content.data(), uint32_t(file.content.size()),
                        delta ? file.previous.data() : nullptr, delta ? uint32_t(file.previous.size()) : 0, 0);
            coded.resize(codedSize);
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_coded[std::make_pair(fileId, delta ? haveId : 0u)] = coded;
    }
    // The padding goes after the coded bytes and is counted in the coded size of the header.
    if (script.paddedFile == fileId)
        coded += std::string(8, '\0');
    // The type-5 header is sixteen bytes: file id, content size, coded size, checksum. For
    // badChecksumFile, the checksum's lowest bit is flipped.
    std::string header;
    Put(&header, fileId);
    Put(&header, uint32_t(file.content.size()));
    Put(&header, uint32_t(coded.size()));
    uint32_t checksum = Checksum(fileId, file.content);
    Put(&header, script.badChecksumFile == fileId ? checksum ^ 1 : checksum);
    if (!SendToClient(socket, 5, header))
        return false;
    // For the connection's first file only, an empty data message is sent, and false then ends the
    // connection.
    if (script.shortFileData && *filesDone == 0) {
        SendToClient(socket, 6, std::string());
        return false;
    }
    // With closeAfterFiles = 2, the second file sends only half its coded bytes before the
    // connection ends. For 100000 bytes that is 32768 and 17232.
    bool cut = script.closeAfterFiles && *filesDone + 1 == script.closeAfterFiles;
    size_t end = cut ? coded.size() / 2 : coded.size();
    // Data goes in type-6 messages of at most 32768 bytes: 70000 bytes go as 32768, 32768 and
    // 4464. A stop or kill is checked before each message.
    for (size_t at = 0; at < end; at += 32768) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop || m_kill)
                return false;
        }
        size_t n = end - at < 32768 ? end - at : 32768;
        if (!SendToClient(socket, 6, coded.substr(at, n)))
            return false;
    }
    if (cut)
        return false;
    // Only complete files are counted and recorded in m_sent.
    ++*filesDone;
    std::lock_guard<std::mutex> hold(m_lock);
    m_sent.push_back(fileId);
    return true;
}

void FileServerDouble::Serve(uintptr_t socket, uint16_t port) {
    SOCKET s = Sock(socket);
    std::string in;
    auto stopped = [&] {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_stop || m_kill;
    };
    // The preamble and the hello.
    while (in.size() < 21) {
        if (stopped())
            return;
        if (!Readable(s, 20))
            continue;
        char buffer[64];
        int r = recv(s, buffer, int(21 - in.size()), 0);
        if (r <= 0)
            return;
        in.append(buffer, size_t(r));
    }
    // Serve's own choices use this copy taken after the opening. holdHello and holdFiles are read
    // live, and SendFile and SendToClient read the current script themselves.
    FileServerScript script;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_first = in;
        script = m_script;
    }
    in.clear();
    // Waits in 5 ms steps, so 12 ms becomes 15.
    for (uint32_t waited = 0; waited < script.helloDelayMs; waited += 5) {
        if (stopped())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (;;) {
        if (stopped())
            return;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_script.holdHello)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The body is eight words: third, listId, exeId, three zeros, then exeId again at word 7. With
    // exeAtOffset12Only the last word is 0, leaving exeId only at message offset 12 (body offset 8
    // plus the header).
    if (!script.noHelloReply) {
        std::string body;
        Put(&body, script.third);
        Put(&body, script.listId);
        Put(&body, script.exeId);
        for (int k = 0; k < 3; ++k)
            Put(&body, 0);
        Put(&body, script.exeAtOffset12Only ? 0 : script.exeId);
        if (!SendToClient(socket, 2, body))
            return;
    }
    // These bytes go out as they are, without a message header.
    if (!script.rawAfterHello.empty() && !WriteAll(s, script.rawAfterHello))
        return;
    uint32_t filesDone = 0;
    // This file is sent before any request, as if the client held no version of it.
    if (script.unexpectedFile && !SendFile(socket, script.unexpectedFile, 0, &filesDone))
        return;
    // Requests queue as (file id, have id) in arrival order. lastSent is the id of the last file
    // sent, 0 before any.
    std::deque<std::pair<uint32_t, uint32_t>> pending;
    uint32_t lastSent = 0;
    for (;;) {
        if (stopped())
            return;
        bool waiting;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            waiting = pending.empty() || m_script.holdFiles;
        }
        // With files to send, only a look: the client's messages wait
        // behind them, not the files behind a timeout.
        if (Readable(s, waiting ? 20 : 0)) {
            char buffer[4096];
            int r = recv(s, buffer, sizeof(buffer), 0);
            if (r <= 0)
                return;
            in.append(buffer, size_t(r));
        }
        while (in.size() >= 4) {
            uint32_t size = uint8_t(in[2]) | uint32_t(uint8_t(in[3])) << 8;
            // A size below the header's four bytes could never advance the buffer, so the
            // connection ends.
            if (size < 4)
                return;
            if (in.size() < size)
                break;
            std::string m = in.substr(0, size);
            in.erase(0, size);
            std::string reply;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_messages.push_back(m);
                // Replies echo the sequence byte of the client's latest message.
                m_seq = uint8_t(m[0]);
                switch (uint8_t(m[1])) {
                case 3:
                    // A request lists 8-byte (file id, have id) pairs after the header, and a
                    // trailing partial pair is ignored.
                    for (size_t at = 4; at + 8 <= m.size(); at += 8) {
                        auto entry = std::make_pair(Word(m, at), Word(m, at + 4));
                        m_requests.push_back(entry);
                        pending.push_back(entry);
                    }
                    break;
                case 7:
                    m_acked += Word(m, 4);
                    break;
                case 8:
                    ++m_keepAlives;
                    break;
                case 15:
                    // A cancel drops every queued request and is answered with a type-15 message
                    // holding the last file id sent.
                    ++m_cancels;
                    pending.clear();
                    Put(&reply, lastSent);
                    break;
                case 16:
                    m_windows.push_back(Word(m, 8));
                    break;
                default:
                    break;
                }
            }
            // Waiters are woken after each message, outside the lock.
            m_changed.notify_all();
            if (!reply.empty() && !SendToClient(socket, 15, reply))
                return;
        }
        bool held;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            held = m_script.holdFiles;
        }
        // One file is sent per pass, so client messages are read between files.
        if (!pending.empty() && !held) {
            auto entry = pending.front();
            pending.pop_front();
            if (!SendFile(socket, entry.first, entry.second, &filesDone))
                return;
            // twiceFile goes out again straight after, so it counts twice in filesDone and in
            // m_sent.
            if (entry.first == script.twiceFile && !SendFile(socket, entry.first, entry.second, &filesDone))
                return;
            lastSent = entry.first;
        }
    }
}
