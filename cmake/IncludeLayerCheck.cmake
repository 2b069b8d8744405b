# Fails when a file under source/ includes a file of a higher layer (see
# Layers.cmake), or when a file is compiled into a library whose layer its
# folder does not name. Run as
#   cmake -D SOURCE_DIR=<the repository> -D LAYER_SOURCES=<file> -P IncludeLayerCheck.cmake
# where LAYER_SOURCES sets sources_of_<target> for every target Layers.cmake
# names (tests/CMakeLists.txt writes it when the build is configured).
cmake_minimum_required(VERSION 3.22)

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
include(${LAYER_SOURCES})

set(problems "")

# Each problem on a line of its own, as it was found.
macro(report problem)
    list(APPEND problems "${problem}")
endmacro()

# The folder that stands for a file's layer: its own, or the screen's for
# the screen's operations.
function(layer_folder_of file result)
    if(file IN_LIST growlsmith_screen_operations)
        set(${result} screen PARENT_SCOPE)
    else()
        string(REGEX REPLACE "^source/([^/]+)/.*$" "\\1" folder "${file}")
        set(${result} "${folder}" PARENT_SCOPE)
    endif()
endfunction()

# The rank of a file's layer, or -1 for a folder no layer names.
function(rank_of file result)
    layer_folder_of("${file}" folder)
    set(rank 0)
    foreach(folders IN LISTS growlsmith_layer_ranks)
        string(REPLACE "," ";" folders "${folders}")
        if(folder IN_LIST folders)
            set(${result} ${rank} PARENT_SCOPE)
            return()
        endif()
        math(EXPR rank "${rank} + 1")
    endforeach()
    set(${result} -1 PARENT_SCOPE)
endfunction()

# The file under source/ that an include names, as the compiler finds it
# (beside the including file, then on the source/ include path), or nothing.
function(resolve_include file included result)
    get_filename_component(folder "${file}" DIRECTORY)
    set(${result} "" PARENT_SCOPE)
    foreach(candidate IN ITEMS "${folder}/${included}" "source/${included}")
        cmake_path(NORMAL_PATH candidate)
        if(candidate MATCHES "^source/" AND EXISTS "${SOURCE_DIR}/${candidate}")
            set(${result} "${candidate}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/source/*.h" "${SOURCE_DIR}/source/*.cpp")
list(SORT files)

# Every file's folder belongs to a layer, and every .cpp is compiled into
# a library of its folder's layer.
set(compiled "")
foreach(entry IN LISTS growlsmith_layer_targets)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 folders)
    string(REPLACE "," ";" folders "${folders}")
    foreach(file IN LISTS sources_of_${target})
        layer_folder_of("${file}" folder)
        if(NOT folder IN_LIST folders)
            report("${file} (${folder}) is compiled into ${target}, the library of another layer")
        endif()
        list(APPEND compiled "${file}")
    endforeach()
endforeach()

foreach(file IN LISTS files)
    rank_of("${file}" rank)
    if(rank EQUAL -1)
        report("${file} lies in a folder that no layer holds (cmake/Layers.cmake)")
    elseif(file MATCHES "\\.cpp$" AND NOT file IN_LIST compiled)
        report("${file} is compiled into no library of the program's layers")
    endif()
endforeach()

# No include reaches up.
foreach(file IN LISTS files)
    rank_of("${file}" rank)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
        resolve_include("${file}" "${included}" target)
        if(target STREQUAL "")
            continue()
        endif()
        rank_of("${target}" targetRank)
        if(targetRank GREATER rank)
            layer_folder_of("${file}" folder)
            layer_folder_of("${target}" targetFolder)
            report("${file} (${folder}) includes ${target} (${targetFolder}), a layer above it")
        endif()
    endforeach()
endforeach()

if(problems)
    foreach(problem IN LISTS problems)
        message(NOTICE "${problem}")
    endforeach()
    list(LENGTH problems numProblems)
    message(FATAL_ERROR "the layers are broken in ${numProblems} places, each named above")
endif()

list(LENGTH files numFiles)
message(STATUS "${numFiles} files, every include at its own layer or below")
