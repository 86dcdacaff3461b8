# The adaptive-music stand-in, three ways, each as "ds_Veltrane.dll" in a
# folder of its own, at the width of the tests. A test tool: never shipped.
if(NOT TARGET EngineSoundTest)
    return()
endif()
set(vt_artistry_dir ${CMAKE_BINARY_DIR}/tests/Engine/Sound/Artistry)
foreach(variant Whole NoLogging InitFails)
    set(target VtArtistryStandIn${variant})
    add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/tests/Engine/Sound/Artistry/ArtistryStandIn.cpp)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ds_Veltrane
        RUNTIME_OUTPUT_DIRECTORY ${vt_artistry_dir}/${variant}
        ARCHIVE_OUTPUT_DIRECTORY ${vt_artistry_dir}/${variant})
    if(variant STREQUAL NoLogging)
        target_compile_definitions(${target} PRIVATE VT_ARTISTRY_NO_LOGGING)
    elseif(variant STREQUAL InitFails)
        target_compile_definitions(${target} PRIVATE VT_ARTISTRY_INIT_FAILS)
    endif()
    add_dependencies(EngineSoundTest ${target})
endforeach()
file(RELATIVE_PATH vt_artistry_relative ${CMAKE_BINARY_DIR}/tests/Engine/Sound ${vt_artistry_dir})
target_compile_definitions(EngineSoundTest PRIVATE VT_ARTISTRY_RELATIVE_PATH="${vt_artistry_relative}")
