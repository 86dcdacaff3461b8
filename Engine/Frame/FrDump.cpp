#include "FrDump.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrTime.h"
#include "EdError.h"
#include "Log.h"
#include "OsFile.h"
#include "OsQuery.h"
#include "Str.h"
#include "Time.h"
#include <cmath>
#include <cstdio>

namespace {

struct DumpKind {
    FrProc proc;
    const char* kind;
    bool picture;
    FrDumpTextProc text;
};

// Filled at static initialisation, before any frame exists: a plain
// array needs no constructor to have run first.
constexpr uint32_t kMaxKinds = 128;
DumpKind s_kinds[kMaxKinds];
uint32_t s_kindCount;

constexpr uint32_t kPathMax = 260;
constexpr uint32_t kIntervalMs = 500;
bool s_dumpRead;            // the variable was looked at
wchar_t s_path[kPathMax];   // empty: no dump wanted
uint32_t s_lastMs;
bool s_written;
bool s_failureLogged;

const DumpKind* KindOf(const FrFrame* frame) {
    // The top of the chain is the most specific procedure: a skin over a
    // button names the button's kind only when the skin is not described.
    for (uint32_t i = frame->chain.handlers.Count(); i-- > 0;) {
        const FrProc proc = frame->chain.handlers[i].proc;
        if (!proc)
            continue;
        for (uint32_t k = 0; k < s_kindCount; ++k)
            if (s_kinds[k].proc == proc)
                return &s_kinds[k];
    }
    return nullptr;
}

const FrHandler* HandlerOf(const FrFrame* frame, FrProc proc) {
    for (uint32_t i = frame->chain.handlers.Count(); i-- > 0;)
        if (frame->chain.handlers[i].proc == proc)
            return &frame->chain.handlers[i];
    return nullptr;
}

void Append(Array<char>* out, const char* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    out->AddRange(text, n);
}

void AppendText(Array<char>* out, const Array<wchar_t>& text) {
    Array<wchar_t> escaped{64};
    for (uint32_t i = 0; i < text.Count(); ++i) {
        const wchar_t c = text[i];
        const wchar_t* pair = c == L'\\' ? L"\\\\" : c == L'\t' ? L"\\t" : c == L'\n' ? L"\\n" : c == L'\r' ? L"\\r"
                                                                                                         : nullptr;
        if (pair) {
            escaped.AddRange(pair, 2);
        } else if (c < 32) {
            wchar_t hex[8];
            StrPrintfW(hex, 8, L"\\x%02x", unsigned(c));
            escaped.AddRange(hex, 4);
        } else {
            escaped.Add(c);
        }
    }
    escaped.Add(0);
    // At most three bytes for each UTF-16 unit, and a pair of them four.
    const uint32_t capacity = escaped.Count() * 3 + 1;
    char* utf8 = out->Grow(capacity);
    const uint32_t length = StrWideToUtf8(utf8, escaped.Data(), capacity);
    out->SetCount(out->Count() - capacity + length);
}

// The rect in whole window pixels, y downward.
void AppendRect(Array<char>* out, const FrRect& r, float scale, float screenHeight) {
    char line[96];
    snprintf(line, sizeof line, "\t%d\t%d\t%d\t%d", int(std::lround(r.x0 / scale)),
             int(std::lround((screenHeight - r.y1) / scale)), int(std::lround(r.x1 / scale)),
             int(std::lround((screenHeight - r.y0) / scale)));
    Append(out, line);
}

void AppendFrame(Array<char>* out, FrFrame* frame, HFrame parent, bool parentVisible, float scale,
                 float screenHeight) {
    const HFrame id = frame->chain.handle;
    const bool visible = parentVisible && !FrStateTest(frame, kFrStateHidden);
    char head[64];
    snprintf(head, sizeof head, "%u\t%u\t%d\t%d", unsigned(id), unsigned(parent), visible ? 1 : 0,
             FrIsEnabledInTree(id) ? 1 : 0);
    Append(out, head);
    AppendRect(out, frame->rect.frame, scale, screenHeight);
    AppendRect(out, frame->rect.client, scale, screenHeight);
    const DumpKind* kind = KindOf(frame);
    Append(out, "\t");
    Append(out, kind ? kind->kind : "-");
    Append(out, kind && kind->picture ? "\t1\t" : "\t0\t");
    if (kind && kind->text) {
        Array<wchar_t> text{64};
        const FrHandler* handler = HandlerOf(frame, kind->proc);
        // A handler between codes 9 and 11 only: its word holds its object.
        if (handler && (handler->flags & kFrHandlerCreated) && handler->userData)
            kind->text(handler->userData, &text);
        AppendText(out, text);
    }
    Append(out, "\n");
    for (HFrame child = FrGetChildByOrder(id, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(id, kFrNextChild, child))
        AppendFrame(out, FrGetRecord(child), id, visible, scale, screenHeight);
}

}  // namespace

bool FrDumpDescribe(FrProc proc, const char* kind, bool picture, FrDumpTextProc text) {
    ASSERT(proc && kind);
    for (uint32_t k = 0; k < s_kindCount; ++k)
        if (s_kinds[k].proc == proc) {
            s_kinds[k] = {proc, kind, picture, text};
            return true;
        }
    ASSERT(s_kindCount < kMaxKinds);
    s_kinds[s_kindCount++] = {proc, kind, picture, text};
    return true;
}

bool FrDumpWrite(const wchar_t* path) {
    FrFrame* root = FrGetRoot();
    if (!root)
        return false;
    const float scale = FrGetUiScale();
    Vec2 screen;
    FrGetScreenSize(&screen);
    Array<char> out{4096};
    char head[96];
    snprintf(head, sizeof head, "#frames\t%u\t%d\t%d\n", unsigned(FrGetDrawnFrames()),
             int(std::lround(screen.x / scale)), int(std::lround(screen.y / scale)));
    Append(&out, head);
    AppendFrame(&out, root, 0, true, scale, screen.y);
    return OsFileWriteReplacing(path, out.Data(), out.Count());
}

void FrDumpOnDraw() {
    if (!s_dumpRead) {
        s_dumpRead = true;
        if (!OsGetEnvironment(L"VT_FRAME_DUMP", kPathMax, s_path))
            s_path[0] = 0;
    }
    if (!s_path[0])
        return;
    const uint32_t now = TimeGetMs();
    if (s_written && int32_t(now - s_lastMs) < int32_t(kIntervalMs))
        return;
    s_lastMs = now;
    s_written = true;
    // A reader holding the file open can make one write fail; the next
    // turn writes it again, and the log hears of it once.
    if (!FrDumpWrite(s_path) && !s_failureLogged) {
        s_failureLogged = true;
        LogPrintfA(2, "FrDumpOnDraw(): the frame tree could not be written");
    }
}
