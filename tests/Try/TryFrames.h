#pragma once
// The client's frame tree as it writes it when "VT_FRAME_DUMP" names a
// file (about twice a second, replaced in one step): where its controls
// are, which show and take input, and what they say. The file's lines are
// described where the client writes them (FrDump.h); this reads them into
// records and answers the questions a driver asks of them.
#include <windows.h>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace TryFrames {

// Pixels of the window's client area, y downward, right and bottom
// exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    int MidX() const { return left + Width() / 2; }
    int MidY() const { return top + Height() / 2; }
};

struct Frame {
    uint32_t id = 0, parent = 0;  // the root's parent is 0
    bool visible = false;         // the frame and every ancestor shown
    bool enabled = false;         // nothing up to its window disables it
    Rect rect, client;
    std::string kind;             // "CtlBtn", "CtlEdit", ...; "-" when not described
    bool picture = false;
    std::wstring text;            // unescaped
};

// The dump's head: how many frames the client had drawn when it wrote the
// file, and its window's client size.
struct Head {
    uint32_t drawn = 0;
    int width = 0, height = 0;
};

namespace Detail {

// Opened sharing even deletion: the client replaces the file by renaming
// a new one over it, which a reader that holds it open without that
// sharing would make fail.
inline std::string ReadShared(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        out.append(buffer, got);
    CloseHandle(file);
    return out;
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

inline std::wstring Utf8ToWide(const std::string& s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 't')
            out += '\t';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x' && i + 2 < s.size()) {
            out += char(strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

}  // namespace Detail

// The dump's whole text as it stands now; empty without a file.
inline std::string ReadText(const std::wstring& path) { return Detail::ReadShared(path); }

// The frames of a dump's text, parents before children; empty when it
// holds no frame. A line that does not have every field is left out.
inline std::vector<Frame> Parse(const std::string& text) {
    std::vector<Frame> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = Detail::Fields(line);
        if (f.size() != 15)
            continue;
        Frame frame;
        frame.id = uint32_t(strtoul(f[0].c_str(), nullptr, 10));
        frame.parent = uint32_t(strtoul(f[1].c_str(), nullptr, 10));
        frame.visible = f[2] == "1";
        frame.enabled = f[3] == "1";
        int* sides[8] = {&frame.rect.left,   &frame.rect.top,   &frame.rect.right,   &frame.rect.bottom,
                         &frame.client.left, &frame.client.top, &frame.client.right, &frame.client.bottom};
        for (int k = 0; k < 8; ++k)
            *sides[k] = atoi(f[4 + k].c_str());
        frame.kind = f[12];
        frame.picture = f[13] == "1";
        frame.text = Detail::Utf8ToWide(Detail::Unescape(f[14]));
        out.push_back(frame);
    }
    return out;
}

// The frames of the dump; empty when there is no file.
inline std::vector<Frame> Read(const std::wstring& path) { return Parse(Detail::ReadShared(path)); }

// The head of a dump's text; all zero when it has none.
inline Head ParseHead(const std::string& text) {
    Head head;
    std::istringstream in(text);
    std::string line;
    if (std::getline(in, line)) {
        const std::vector<std::string> f = Detail::Fields(line);
        if (f.size() == 4 && f[0] == "#frames") {
            head.drawn = uint32_t(strtoul(f[1].c_str(), nullptr, 10));
            head.width = atoi(f[2].c_str());
            head.height = atoi(f[3].c_str());
        }
    }
    return head;
}

// The dump's head; all zero without a file.
inline Head ReadHead(const std::wstring& path) { return ParseHead(Detail::ReadShared(path)); }

inline std::vector<Frame> ChildrenOf(const std::vector<Frame>& frames, uint32_t parent) {
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.parent == parent && f.id != parent)
            out.push_back(f);
    return out;
}

// What a user can reach: visible and enabled, with some area, and no
// visible child of area over it (a panel is reached through its controls).
inline std::vector<Frame> VisibleEnabledLeaves(const std::vector<Frame>& frames) {
    std::vector<Frame> out;
    for (const Frame& f : frames) {
        if (!f.visible || !f.enabled || f.rect.Empty())
            continue;
        bool leaf = true;
        for (const Frame& child : frames)
            if (child.parent == f.id && child.id != f.id && child.visible && !child.rect.Empty()) {
                leaf = false;
                break;
            }
        if (leaf)
            out.push_back(f);
    }
    return out;
}

// The visible frames whose text is exactly the given one.
inline std::vector<Frame> FindByText(const std::vector<Frame>& frames, const std::wstring& text) {
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.visible && f.text == text)
            out.push_back(f);
    return out;
}

inline std::vector<Frame> OfKind(const std::vector<Frame>& frames, const std::string& kind) {
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.kind == kind)
            out.push_back(f);
    return out;
}

}  // namespace TryFrames
