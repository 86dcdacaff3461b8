#pragma once
#include <winsock2.h>
#include "ExeAddr.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The far side of the client's connections in socket tests: plain blocking
// sockets of the system on 127.0.0.1.

// Whether the socket has something to read (bytes, the end of the stream,
// or a connection to accept) within 20 seconds.
inline bool LoopbackReadable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {20, 0};
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

struct LoopbackListener {
    SOCKET s = INVALID_SOCKET;
    ExeNetAddr address = {};
    // A receive size of 0 leaves the system's; accepted sockets inherit it.
    explicit LoopbackListener(int backlog = 4, int receiveSize = 0) {
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (receiveSize)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveSize), sizeof(receiveSize));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(s, backlog);
        int size = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
        memcpy(&address, &a, sizeof(a));
    }
    ~LoopbackListener() { Close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    void Close() {
        if (s != INVALID_SOCKET)
            closesocket(s);
        s = INVALID_SOCKET;
    }
    // INVALID_SOCKET when no connection came within 20 seconds.
    SOCKET Accept() {
        return LoopbackReadable(s) ? accept(s, nullptr, nullptr) : INVALID_SOCKET;
    }
};

// Reads until n bytes came, the peer ended the stream, or nothing came for
// 20 seconds.
inline std::string LoopbackRead(SOCKET s, size_t n) {
    std::string got;
    std::vector<char> buffer(0x10000);
    while (got.size() < n && LoopbackReadable(s)) {
        int r = recv(s, buffer.data(), int(std::min(n - got.size(), buffer.size())), 0);
        if (r <= 0)
            break;
        got.append(buffer.data(), size_t(r));
    }
    return got;
}

inline std::string LoopbackReadToEnd(SOCKET s) {
    return LoopbackRead(s, std::string::npos);
}

// Whether the peer ends the stream (what comes before is read and let go)
// before 20 seconds pass without a byte.
inline bool LoopbackSeesEnd(SOCKET s) {
    std::vector<char> buffer(0x10000);
    while (LoopbackReadable(s)) {
        int r = recv(s, buffer.data(), int(buffer.size()), 0);
        if (r <= 0)
            return r == 0;
    }
    return false;
}

// Whether bytes wait to be read, within 20 seconds; none is taken.
inline bool LoopbackHasBytes(SOCKET s) {
    char byte;
    return LoopbackReadable(s) && recv(s, &byte, 1, MSG_PEEK) == 1;
}

// LoopbackReadToEnd on a thread of its own, so that the test's thread may
// block in a shutdown that waits for the peer to make room. Joined before
// it goes.
struct LoopbackReader {
    std::string got;
    std::thread thread;
    explicit LoopbackReader(SOCKET s) : thread([this, s] { got = LoopbackReadToEnd(s); }) {}
    ~LoopbackReader() { Join(); }
    const std::string& Join() {
        if (thread.joinable())
            thread.join();
        return got;
    }
};

// Byte i is i mod 251: no chunk of a power-of-two size can go missing or
// come twice without the bytes after it differing.
inline std::string PatternBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i % 251);
    return s;
}

// How many bytes from the start agree.
inline size_t AgreeingBytes(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}
