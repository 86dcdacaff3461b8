# Debian's reference coder (libsquish) and the image file tools beside the image tests, through
# programs built with the build machine's own compiler (the cross build
# itself compiles nothing native): one makes fixtures at build time, the
# other checks, as a step after the image tests, the blocks they leave.
if(NOT TARGET EngineImgTest)
    return()
endif()
find_program(VT_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(vt_native_source ${CMAKE_SOURCE_DIR}/tests/Engine/Img/Native)
set(vt_native_dir ${CMAKE_BINARY_DIR}/tests/Engine/Img/Native)
set(vt_samples ${CMAKE_SOURCE_DIR}/tests/Engine/Img/ImgDxtSamples.h)
add_custom_command(
    OUTPUT ${vt_native_dir}/ImgSquishCases.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vt_native_dir}
    COMMAND ${VT_HOST_CXX} -O2 -std=c++17 ${vt_native_source}/MakeImgSquishCases.cpp -lsquish
            -o ${vt_native_dir}/MakeImgSquishCases
    COMMAND ${vt_native_dir}/MakeImgSquishCases ${vt_native_dir}/ImgSquishCases.inc
    DEPENDS ${vt_native_source}/MakeImgSquishCases.cpp ${vt_samples}
    COMMENT "Decoding and encoding the sample blocks with libsquish"
    VERBATIM)
add_custom_command(
    OUTPUT ${vt_native_dir}/CheckImgDxtEncoded
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vt_native_dir}
    COMMAND ${VT_HOST_CXX} -O2 -std=c++17 ${vt_native_source}/CheckImgDxtEncoded.cpp -lsquish
            -o ${vt_native_dir}/CheckImgDxtEncoded
    DEPENDS ${vt_native_source}/CheckImgDxtEncoded.cpp ${vt_samples}
    COMMENT "Building the libsquish check of encoded blocks"
    VERBATIM)
# Image files written by ImageMagick and netpbm, with the pixels that their
# own readers decode from them.
find_program(VT_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(
    OUTPUT ${vt_native_dir}/ImgFileFixtures.inc
    COMMAND ${VT_PYTHON} ${vt_native_source}/MakeImgFileFixtures.py ${vt_native_dir}/ImgFileFixtures.inc
            ${vt_native_dir}/ImgFiles
    DEPENDS ${vt_native_source}/MakeImgFileFixtures.py
    COMMENT "Writing image files with ImageMagick and netpbm"
    VERBATIM)
# Small images mirrored by netpbm's pamflip, for the flips.
add_custom_command(
    OUTPUT ${vt_native_dir}/ImgFlipFixtures.inc
    COMMAND ${VT_PYTHON} ${vt_native_source}/MakeImgFlipFixtures.py ${vt_native_dir}/ImgFlipFixtures.inc
            ${vt_native_dir}/FlipFiles
    DEPENDS ${vt_native_source}/MakeImgFlipFixtures.py
    COMMENT "Flipping images with netpbm"
    VERBATIM)
add_custom_target(EngineImgNative DEPENDS ${vt_native_dir}/ImgSquishCases.inc ${vt_native_dir}/CheckImgDxtEncoded
                  ${vt_native_dir}/ImgFileFixtures.inc ${vt_native_dir}/ImgFlipFixtures.inc)
add_dependencies(EngineImgTest EngineImgNative)
target_include_directories(EngineImgTest PRIVATE ${vt_native_dir})

# The image tests run in the tests' build directory and leave their file
# there: the checks run after every shard of them.
get_property(vt_img_tests GLOBAL PROPERTY VT_TEST_NAMES_Engine/Img)
add_test(NAME Engine/Img/squish
         COMMAND ${vt_native_dir}/CheckImgDxtEncoded ${CMAKE_BINARY_DIR}/tests/ImgDxtEncoded.bin)
set_tests_properties(Engine/Img/squish PROPERTIES DEPENDS "${vt_img_tests}")
# ImageMagick and netpbm read the image files that the tests wrote there.
add_test(NAME Engine/Img/files
         COMMAND ${VT_PYTHON} ${vt_native_source}/CheckImgFiles.py ${CMAKE_BINARY_DIR}/tests)
set_tests_properties(Engine/Img/files PROPERTIES DEPENDS "${vt_img_tests}")

# stb_image_resize (Debian's libstb-dev) is compiled into the image tests
# as the resampler's yardstick: its header directory alone, since
# /usr/include would bring in glibc's headers.
target_include_directories(EngineImgTest PRIVATE /usr/include/stb)
include(${vt_native_source}/ImgPcxPsd.cmake)
