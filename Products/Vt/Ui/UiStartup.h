#pragma once
#include <cstdint>

// The text service of the main context, set up by the start handler once
// the table of enciphered strings is in place: the string files of every
// language row and the language to show.
void UiLanguageSetUp();

// The text cache of the current context with the string files of every
// language row; a string file that the archive lacks is asked of the
// content download (UiLanguageOnMissingText).
void UiLanguageRegisterTables();
// The text cache's request for a string file (once per file): the download
// fetches it into the archive, where the cache's next polls find it.
void UiLanguageOnMissingText(uint32_t fileId);
