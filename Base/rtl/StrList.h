#pragma once

// Lists of terminated strings laid end to end in a buffer (a chunk of file
// names, say). Each call returns the string at *cursor and moves the cursor
// past its terminator; null, with the cursor kept, when no terminator lies
// before end. The buffer need not be aligned: a wide character is two bytes
// that must both lie before end.
const wchar_t* StrListNextW(const void** cursor, const void* end);
const char* StrListNextA(const void** cursor, const void* end);
