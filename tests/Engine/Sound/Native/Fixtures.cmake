# MP3 files made by lame from sox's signals, with mpg123's decoding of
# each, written at build time into an include of the sound tests.
if(NOT TARGET EngineSoundTest)
    return()
endif()
find_program(VT_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(vt_sound_source ${CMAKE_SOURCE_DIR}/tests/Engine/Sound/Native)
set(vt_sound_dir ${CMAKE_BINARY_DIR}/tests/Engine/Sound/Native)
add_custom_command(
    OUTPUT ${vt_sound_dir}/Mp3Fixtures.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vt_sound_dir}
    COMMAND ${VT_PYTHON} ${vt_sound_source}/MakeMp3Fixtures.py ${vt_sound_dir}/Mp3Fixtures.inc ${vt_sound_dir}/Files
    DEPENDS ${vt_sound_source}/MakeMp3Fixtures.py
    COMMENT "Encoding MP3 fixtures with lame and decoding them with mpg123"
    VERBATIM)
add_custom_target(EngineSoundNative DEPENDS ${vt_sound_dir}/Mp3Fixtures.inc)
add_dependencies(EngineSoundTest EngineSoundNative)
target_include_directories(EngineSoundTest PRIVATE ${vt_sound_dir})
