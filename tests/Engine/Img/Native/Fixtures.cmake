# Fixtures of the image tests from Debian's reference coders (libsquish),
# made at build time by programs built with the build machine's own
# compiler: the cross build itself compiles nothing native.
if(NOT TARGET EngineImgTest)
    return()
endif()
find_program(VT_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(vt_native_source ${CMAKE_SOURCE_DIR}/tests/Engine/Img/Native)
set(vt_native_dir ${CMAKE_BINARY_DIR}/tests/Engine/Img/Native)
add_custom_command(
    OUTPUT ${vt_native_dir}/ImgSquishCases.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vt_native_dir}
    COMMAND ${VT_HOST_CXX} -O2 -std=c++17 ${vt_native_source}/MakeImgSquishCases.cpp -lsquish
            -o ${vt_native_dir}/MakeImgSquishCases
    COMMAND ${vt_native_dir}/MakeImgSquishCases ${vt_native_dir}/ImgSquishCases.inc
    DEPENDS ${vt_native_source}/MakeImgSquishCases.cpp ${CMAKE_SOURCE_DIR}/tests/Engine/Img/ImgDxtSamples.h
    COMMENT "Decoding and encoding the sample blocks with libsquish"
    VERBATIM)
add_custom_target(EngineImgNativeCases DEPENDS ${vt_native_dir}/ImgSquishCases.inc)
add_dependencies(EngineImgTest EngineImgNativeCases)
target_include_directories(EngineImgTest PRIVATE ${vt_native_dir})
