# Packs files into a ZIP archive for the plug-ins to embed. Run with cmake -P:
#   -DOUTPUT=<zip>  -DROOT=<folder> -DPATHS=<names below ROOT, missing ones skipped>
#   -DOUTPUT=<zip>  -DFILES=<files stored by their own name at the archive's top level>
#                   -DBUILD_FILES=<files stored by their own name in its folder build/>
# and, with PATHS, -DEXCLUDE=<file names left out wherever they are below ROOT>.
# Lists are separated by '|' so they pass through the build tool's command line whole.
# With nothing to pack the output is an empty file, which the installer reads as an
# archive without entries.
cmake_minimum_required(VERSION 3.22)

string(REPLACE "|" ";" PATHS "${PATHS}")
string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" BUILD_FILES "${BUILD_FILES}")

if(FILES OR BUILD_FILES)
    # Stage the files so they are stored under their bare names.
    set(ROOT ${OUTPUT}.staging)
    file(REMOVE_RECURSE ${ROOT})
    file(MAKE_DIRECTORY ${ROOT})
    set(PATHS)
    foreach(file IN LISTS FILES)
        file(COPY ${file} DESTINATION ${ROOT})
        get_filename_component(name ${file} NAME)
        list(APPEND PATHS ${name})
    endforeach()
    if(BUILD_FILES)
        file(MAKE_DIRECTORY ${ROOT}/build)
        foreach(file IN LISTS BUILD_FILES)
            file(COPY ${file} DESTINATION ${ROOT}/build)
        endforeach()
        list(APPEND PATHS build)
    endif()
endif()

string(REPLACE "|" ";" EXCLUDE "${EXCLUDE}")
if(EXCLUDE AND NOT FILES AND NOT BUILD_FILES)
    # Stage a copy without the excluded names (file(COPY) keeps the files' times and modes).
    set(staging ${OUTPUT}.staging)
    file(REMOVE_RECURSE ${staging})
    file(MAKE_DIRECTORY ${staging})
    set(patterns)
    foreach(name IN LISTS EXCLUDE)
        list(APPEND patterns PATTERN ${name} EXCLUDE)
    endforeach()
    foreach(path IN LISTS PATHS)
        if(EXISTS ${ROOT}/${path})
            file(COPY ${ROOT}/${path} DESTINATION ${staging} ${patterns})
        endif()
    endforeach()
    set(ROOT ${staging})
endif()

set(existing)
foreach(path IN LISTS PATHS)
    if(EXISTS ${ROOT}/${path})
        list(APPEND existing ${path})
    endif()
endforeach()

file(REMOVE ${OUTPUT})
if(NOT existing)
    file(TOUCH ${OUTPUT})
    return()
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip -- ${existing}
    WORKING_DIRECTORY ${ROOT}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "cannot pack ${OUTPUT} from ${ROOT}")
endif()
