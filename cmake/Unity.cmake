# Sources compile a few at a time, each group of consecutive sources of one
# target as one compiler run: most of a source's compile is reading the
# headers (<windows.h> above all) and, in tests, instantiating GoogleTest's
# templates, which every source of the group then does once. Sources whose
# names could meet (static helpers, types of anonymous namespaces, macros)
# are never put together; cmake/UnityGroups.py reads them and draws the
# lines, again whenever a source of a grouped target changes. A group is a
# source of its own in the build folder that includes its members by
# relative path (CMake's own unity sources name them by absolute path, which
# a clean clone elsewhere would never find in the compiler cache). Static
# initialisers (test registration, tables) run in the order they ran with a
# compiler run per source. 0 or 1 compiles every source alone.
set(VT_UNITY_FILES 8 CACHE STRING "Most sources compiled together in one compiler run")
find_program(VT_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# Marks a target's C++ sources for grouping; the groups are drawn for every
# marked target at once when the top directory is done (one reading of the
# headers for all of them).
function(vt_unity target)
    if(VT_UNITY_FILES LESS 2)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(candidates)
    foreach(source IN LISTS sources)
        if(IS_ABSOLUTE "${source}" AND source MATCHES "\\.cpp$")
            list(APPEND candidates ${source})
        endif()
    endforeach()
    # Parsers that the fuzz build instruments one by one compile alone.
    foreach(pattern IN LISTS VT_FUZZ_PARSER_SOURCES)
        file(GLOB alone ${CMAKE_SOURCE_DIR}/${pattern})
        if(alone)
            list(REMOVE_ITEM candidates ${alone})
        endif()
    endforeach()
    list(LENGTH candidates count)
    if(count LESS 2)
        return()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${candidates})
    # The headers whose names could meet a member's: the layout's, and the
    # tests' own for a test executable.
    set(roots ${CMAKE_SOURCE_DIR}/Base,${CMAKE_SOURCE_DIR}/Net,${CMAKE_SOURCE_DIR}/Engine,${CMAKE_SOURCE_DIR}/Products)
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" in_tests)
    if(in_tests EQUAL 0)
        string(APPEND roots ,${CMAKE_SOURCE_DIR}/tests)
    endif()
    string(REPLACE ";" "|" listed "${candidates}")
    set_property(GLOBAL APPEND_STRING PROPERTY VT_UNITY_PLAN "${target}\t${roots}\t${listed}\n")
    set_property(GLOBAL PROPERTY VT_UNITY_FOLDER_${target} ${CMAKE_CURRENT_BINARY_DIR}/Unity/${target})
    get_property(deferred GLOBAL PROPERTY VT_UNITY_DEFERRED)
    if(NOT deferred)
        set_property(GLOBAL PROPERTY VT_UNITY_DEFERRED ON)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vt_unity_apply)
    endif()
endfunction()

function(vt_unity_apply)
    get_property(plan GLOBAL PROPERTY VT_UNITY_PLAN)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/UnityPlan.txt CONTENT "${plan}" @ONLY)
    # The system headers' names come from the compiler with the project's
    # definitions.
    get_directory_property(definitions DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_DEFINITIONS)
    string(REPLACE ";" "," definitions "${definitions}")
    execute_process(
        COMMAND ${VT_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/UnityGroups.py ${VT_UNITY_FILES}
            ${CMAKE_BINARY_DIR}/UnityPlan.txt ${CMAKE_BINARY_DIR}/UnityCache.json
            ${CMAKE_BINARY_DIR}/UnityGroups.txt ${CMAKE_CXX_COMPILER} "${definitions}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake/UnityGroups.py failed")
    endif()
    file(STRINGS ${CMAKE_BINARY_DIR}/UnityGroups.txt lines)
    set(targets)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([^\t]+)\t([0-9]+)\t(.+)$")
            message(FATAL_ERROR "cmake/UnityGroups.py wrote an unreadable line: ${line}")
        endif()
        set(target ${CMAKE_MATCH_1})
        set(group ${target}/Group${CMAKE_MATCH_2})
        list(APPEND targets ${target})
        set(group_of_${CMAKE_MATCH_3} ${group})
        get_property(folder GLOBAL PROPERTY VT_UNITY_FOLDER_${target})
        file(RELATIVE_PATH relative ${folder} ${CMAKE_MATCH_3})
        string(APPEND text_${group} "#include \"${relative}\"\n")
    endforeach()
    list(REMOVE_DUPLICATES targets)
    foreach(target IN LISTS targets)
        get_property(folder GLOBAL PROPERTY VT_UNITY_FOLDER_${target})
        get_target_property(sources ${target} SOURCES)
        set(compiled)
        set(last "")
        foreach(source IN LISTS sources)
            set(group "${group_of_${source}}")
            if("${group}" STREQUAL "")
                list(APPEND compiled ${source})
            elseif(NOT "${group}" STREQUAL "${last}")
                get_filename_component(name ${group} NAME)
                set(unity ${folder}/${name}.cpp)
                file(CONFIGURE OUTPUT ${unity} CONTENT "// Made by cmake/Unity.cmake.\n${text_${group}}" @ONLY)
                # The members are not the compiler's main file, so it would
                # take their anonymous-namespace fixtures for a header's.
                set_source_files_properties(${unity} TARGET_DIRECTORY ${target}
                    PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
                list(APPEND compiled ${unity})
            endif()
            set(last "${group}")
        endforeach()
        set_property(TARGET ${target} PROPERTY SOURCES ${compiled})
    endforeach()
endfunction()
