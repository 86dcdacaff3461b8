#pragma once
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "CtlEdit.h"
#include "EncodedWords.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include <string>

// Controls on the input fixture with a text context whose one string file
// holds every string id the in-game windows use: text 8 shows its literal,
// the ids below read "T<id>" so that what shows them has a size, every
// other one is empty.
// The tests read which text a control was given from its encoded source,
// never from what it displays.
namespace GmSocialTest {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7140, kStrings = 100000;
inline bool IsShownString(uint32_t id) {
    static const uint32_t kIds[] = {4, 8, 23, 24, 25, 26, 34, 715, 1275, 2067, 59771, 59772, 87531, 87532};
    for (uint32_t shown : kIds)
        if (id == shown)
            return true;
    return id >= 439 && id <= 498;
}

// The edits' input-method traffic goes nowhere.
inline const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

class GmTextControls : public CtlControls {
protected:
    void SetUp() override {
        CtlControls::SetUp();
        CtlEditSetImeOps(&kQuietIme);
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                if (id == 8)
                    writer.Packed(L"%str1%");  // the literal text
                else if (IsShownString(id))
                    writer.Packed(L"T" + std::to_wstring(id));
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        TextCacheTick(32);
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlControls::TearDown();
        CtlEditSetImeOps(nullptr);
        TextCacheSetFileOps(nullptr);
    }
    // The encoded words a text control was last given.
    static Words SourceOf(HFrame text, uint32_t code = 70) {
        Array<wchar_t> source;
        FrSendMessage(text, code, 0, uintptr_t(&source));
        Words got(source.Data(), source.Data() + source.Count());
        source.Free();
        return got;
    }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
};

}  // namespace GmSocialTest
