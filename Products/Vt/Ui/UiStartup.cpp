#include "UiStartup.h"
#include "ConstText.h"
#include "DnApi.h"
#include "LangApi.h"
#include "OsLocale.h"
#include "TextApi.h"

// Tracked with the screens' other requests, so a cinematic holds it back
// and asks again at its end like them. The cache goes on polling the
// archive until the file is there.
void UiLanguageOnMissingText(uint32_t fileId) {
    DnRequestFileList(1, &fileId, kDnTrackA);
}

// The rows go in the order the string files were laid out in the archive.
void UiLanguageRegisterTables() {
    TextCacheConfigure(UiLanguageOnMissingText, kConstTextStringsPerFile);
    static const uint32_t kRows[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    for (uint32_t row : kRows)
        TextCacheSetFiles(row, kConstTextFilesPerRow, ConstTextGetStringFiles(row));
}

static bool RowHasStringFiles(uint32_t language) {
    return ConstTextGetStringFiles(language)[0] != nullptr;
}

// The language to show is chosen from the user's locale among the rows that
// have string files.
void UiLanguageSetUp() {
    UiLanguageRegisterTables();
    TextSetLanguage(LangChooseTextLanguage(OsGetUserLanguage(), RowHasStringFiles));
}
