#pragma once

// The process's command line as wide text, for the whole run.
const wchar_t* OsCmdGetCommandLine();
