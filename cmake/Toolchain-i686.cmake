# The client itself: a 32-bit Windows program.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VT_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/Toolchain-common.cmake)
