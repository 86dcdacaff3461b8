# MP3 files made by lame from sox's signals, with mpg123's decoding of
# each, written at build time into includes of the sound tests; the files
# that the second include lists stay beside it, in Files.
if(NOT TARGET EngineSoundTest)
    return()
endif()
find_program(VT_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(vt_sound_source ${CMAKE_SOURCE_DIR}/tests/Engine/Sound/Native)
set(vt_sound_dir ${CMAKE_BINARY_DIR}/tests/Engine/Sound/Native)
add_custom_command(
    OUTPUT ${vt_sound_dir}/Mp3Fixtures.inc ${vt_sound_dir}/Mp3FileFixtures.inc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vt_sound_dir}
    COMMAND ${VT_PYTHON} ${vt_sound_source}/MakeMp3Fixtures.py ${vt_sound_dir}/Mp3Fixtures.inc ${vt_sound_dir}/Files
        ${vt_sound_dir}/Mp3FileFixtures.inc
    DEPENDS ${vt_sound_source}/MakeMp3Fixtures.py
    COMMENT "Encoding MP3 fixtures with lame and decoding them with mpg123"
    VERBATIM)
add_custom_target(EngineSoundNative DEPENDS ${vt_sound_dir}/Mp3Fixtures.inc ${vt_sound_dir}/Mp3FileFixtures.inc)
add_dependencies(EngineSoundTest EngineSoundNative)
target_include_directories(EngineSoundTest PRIVATE ${vt_sound_dir})
file(RELATIVE_PATH vt_sound_files_relative ${CMAKE_BINARY_DIR}/tests/Engine/Sound ${vt_sound_dir}/Files)
target_compile_definitions(EngineSoundTest PRIVATE VT_MP3_FILES_RELATIVE_PATH="${vt_sound_files_relative}")
