# The 64-bit twin of the client, built only to run the tests on hosts whose
# kernel cannot execute 32-bit code (Wine then has no 32-bit loader).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VT_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/Toolchain-common.cmake)
