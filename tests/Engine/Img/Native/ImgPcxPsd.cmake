# PCX, DCX and PSD files written by netpbm and ImageMagick become fixtures
# at build time; the files the image tests write are read back by those
# tools (and JPEG files by libjpeg-turbo's djpeg) in a step after them.
find_program(VT_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_command(
    OUTPUT ${vt_native_dir}/ImgPcxPsdFixtures.inc
    COMMAND ${VT_PYTHON} ${vt_native_source}/MakeImgPcxPsdFixtures.py ${vt_native_dir}/ImgPcxPsdFixtures.inc
            ${vt_native_dir}/PcxPsdFiles
    DEPENDS ${vt_native_source}/MakeImgPcxPsdFixtures.py
    COMMENT "Writing PCX, DCX and PSD files with netpbm and ImageMagick"
    VERBATIM)
add_custom_target(EngineImgPcxPsdFixtures DEPENDS ${vt_native_dir}/ImgPcxPsdFixtures.inc)
add_dependencies(EngineImgTest EngineImgPcxPsdFixtures)

add_test(NAME Engine/Img/tools
         COMMAND ${VT_PYTHON} ${vt_native_source}/CheckImgWrittenFiles.py ${CMAKE_BINARY_DIR}/tests)
set_tests_properties(Engine/Img/tools PROPERTIES DEPENDS "${vt_img_tests}")
