# One GoogleTest program per source folder: tests/<folder>/*.cpp, with those of the
# sub-folders by concern that FOLDERS names, become <folder>_tests, registered with CTest
# test by test. Tests that drive windows run under Xvfb by CTest's own launcher (see
# tests/CMakeLists.txt).
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)
set(VEMRA_TEST_SHARDS 6 CACHE STRING "Processes per test program in a sanitizer build")
option(VEMRA_RELEASE_RUN_ONLY "Build and register only the tests labelled release_run (a run whose other tests run under the sanitizers)" OFF)

# FOLDERS names the sub-folders of tests/<folder> whose files join the program beside the
# folder's own: a source folder with sub-folders by concern has tests mirroring them, and the
# helpers several concerns share stay at the top, included by name from every sub-folder. A
# sub-folder that is a project of its own (tests/tool/fuzz) is simply not named.
# UNSANITIZED names test files left out of sanitizer builds (the tests that count
# allocations need a replaced malloc, which cannot run beside a sanitizer's).
# WHOLE_SUITES names suites that CTest runs as one test each, in one process with up to
# WHOLE_SUITE_TIMEOUT seconds, because their cases share work done once per process (such
# as building every example sound side by side) or leave the process unfit for other tests.
# PRECOMPILED names headers beside GoogleTest's that most files of the program include.
# THREAD_SANITIZER_SKIPS names tests (GoogleTest filter patterns) that a ThreadSanitizer
# build does not register: each caller says why it cannot run there.
# THREADED_SUITES names, for a program most of whose tests run on one thread, the suites
# that run threads of the plug-in's (code completion's worker, the debugger beside an audio
# thread): a ThreadSanitizer build compiles and runs only those (and scripts/test runs the
# program under it for their sake).
# ALONE_SUITES names suites that CTest runs as one test each, in the release build with no
# other test beside it (RUN_SERIAL), telling them so with VEMRA_TEST_ALONE=1: what they
# measure (a block's time on the audio thread) means something only when the machine's
# cores are theirs. Under a sanitizer they check everything but the times.
# RELEASE_ONLY_SUITES names suites (among WHOLE_SUITES) that sanitizer builds leave out: each
# caller says why the sanitizers add nothing there.
# COST is how long the program's shards run under a sanitizer compared with the others (1 when
# not given): CTest starts the costliest first, so that a run on two cores does not end with
# one long shard on one core while the other waits.
# EXAMPLE_SUITES names the suites that build and play the example sounds and templates.
#
# In a developer's release build each test also carries one label of what it needs, for the
# inner loop (ctest -L fast): examples (EXAMPLE_SUITES), gui (its file reaches a display,
# directly or through the headers it includes), slow (it builds sounds with clang, runs the
# build tool or another process, or hosts the built plug-ins) and fast (everything else).
#
# Sanitized programs start slowly (a second or more each), so a sanitizer build runs each
# program's tests in VEMRA_TEST_SHARDS shards, one process each, where the release build
# runs every test in a process of its own. In the release build the label release_run marks
# what a run that has every other test run under the sanitizers (scripts/test) still runs
# here (ctest -L release_run): the tests no sanitizer build has (the unsanitized files'
# suites, the release-only suites) and the alone suites, whose times mean something only
# in this build.
#
# Every test that CTest runs as a process of many tests (a shard, a whole or alone suite, an
# unsanitized suite) runs on a virtual display of its own (tests/support/with-own-display.sh):
# side by side on one display, one process's window could lie over another's and take the
# pointer and keys its test sends.
set(VEMRA_OWN_DISPLAY ${PROJECT_SOURCE_DIR}/tests/support/with-own-display.sh)

# The suites a test file declares (TEST, TEST_F and TEST_P at the start of a line).
function(vemra_suites_of file result)
    file(STRINGS ${file} declarations REGEX "^TEST(_F|_P)? \\(")
    set(suites "")
    foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "^TEST(_F|_P)? \\(([A-Za-z0-9_]+),.*" "\\2" suite "${declaration}")
        list(APPEND suites ${suite})
    endforeach()
    list(REMOVE_DUPLICATES suites)
    set(${result} ${suites} PARENT_SCOPE)
endfunction()

# The files of tests/<folder> that match the pattern, and those of the sub-folders named.
function(vemra_glob_test_sources result pattern)
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    foreach(folder IN LISTS ARGN)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${pattern})
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    set(${result} ${files} PARENT_SCOPE)
endfunction()

# The files a test file reaches through the quoted includes it and they name, itself among
# them: a header is looked for beside the includer, in tests/<folder> and in tests/, and
# brings the source of the same name beside it.
function(vemra_reached_files file result)
    set(queue ${file})
    set(seen "")
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        file(STRINGS ${current} includes REGEX "^#include \"")
        get_filename_component(folder ${current} DIRECTORY)
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            foreach(base ${folder} ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
                if(EXISTS ${base}/${header})
                    list(APPEND queue ${base}/${header})
                    # What a helper header declares, its source beside it does.
                    string(REGEX REPLACE "\\.h$" ".cpp" source ${base}/${header})
                    if(EXISTS ${source})
                        list(APPEND queue ${source})
                    endif()
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${result} ${seen} PARENT_SCOPE)
endfunction()

# What a test file needs (see the labels above): gui, slow or fast.
set(VEMRA_GUI_HEADERS OwnDisplay.h JuceGuiEnvironment.h PeerClick.h Screenshot.h Vst2EditorWindow.h)
set(VEMRA_SLOW_HEADERS SoundCompiler.h ToolRun.h Vst2TestHost.h ChildRun.h ForkedBody.h)
function(vemra_test_file_kind file result)
    vemra_reached_files(${file} reached)
    set(kind fast)
    foreach(reachedFile IN LISTS reached)
        get_filename_component(header ${reachedFile} NAME)
        if(header IN_LIST VEMRA_GUI_HEADERS)
            set(${result} gui PARENT_SCOPE)
            return()
        elseif(header IN_LIST VEMRA_SLOW_HEADERS)
            set(kind slow)
        endif()
    endforeach()
    set(${result} ${kind} PARENT_SCOPE)
endfunction()

# Registers the program's tests (those the filter "-excluded" keeps) as CTest finds them in
# the program, each labelled with the program and with what it needs. The labels are set by
# a file CTest reads after the lists of found tests: a list given to gtest_discover_tests'
# PROPERTIES loses all but its first element.
function(vemra_discover_labelled_tests name excluded example_suites sources)
    set(examples ${example_suites})
    set(gui "")
    set(slow "")
    # A program with a GUI environment starts JUCE's GUI for every one of its tests.
    set(everyTestNeedsADisplay OFF)
    foreach(file IN LISTS sources)
        if(file MATCHES "/GuiEnvironment\\.cpp$")
            set(everyTestNeedsADisplay ON)
        endif()
    endforeach()
    foreach(file IN LISTS sources)
        vemra_suites_of(${file} suites)
        vemra_test_file_kind(${file} kind)
        if(everyTestNeedsADisplay)
            set(kind gui)
        endif()
        list(APPEND ${kind} ${suites})
    endforeach()
    # A suite spread over files of several kinds takes the one that needs the most.
    list(REMOVE_ITEM gui ${examples})
    list(REMOVE_ITEM slow ${examples} ${gui})
    set(others "")
    set(labelling "")
    foreach(kind examples gui slow fast)
        if(kind STREQUAL "fast")
            # Whatever no file names (suites added beside the program's own files) is fast.
            set(filter "-${excluded}${others}")
        else()
            list(REMOVE_DUPLICATES ${kind})
            set(patterns "")
            foreach(suite IN LISTS ${kind})
                string(APPEND patterns "${suite}.*:*/${suite}.*:")
                string(APPEND others ":${suite}.*:*/${suite}.*")
            endforeach()
            if(NOT patterns)
                continue()
            endif()
            set(filter "${patterns}-${excluded}")
        endif()
        set(list "${name}_${kind}_tests")
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_LIST ${list}
            PROPERTIES TIMEOUT 300)
        string(APPEND labelling "if(${list})\n    set_tests_properties(\${${list}} PROPERTIES LABELS \"${name};${kind}\")\nendif()\n")
    endforeach()
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file} "${labelling}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# Of the source files, those that declare one of the suites and those that declare none (the
# helpers they need); none at all when no suite is named.
function(vemra_files_declaring sources wanted result)
    set(kept "")
    if(wanted)
        foreach(file IN LISTS sources)
            vemra_suites_of(${file} suites)
            set(keep ON)
            if(suites)
                set(keep OFF)
                foreach(suite IN LISTS suites)
                    if(suite IN_LIST wanted)
                        set(keep ON)
                    endif()
                endforeach()
            endif()
            if(keep)
                list(APPEND kept ${file})
            endif()
        endforeach()
    endif()
    set(${result} ${kept} PARENT_SCOPE)
endfunction()

function(vemra_add_test_program name)
    cmake_parse_arguments(ARG "" "WHOLE_SUITE_TIMEOUT;COST"
        "LIBRARIES;FOLDERS;PRECOMPILED;UNSANITIZED;WHOLE_SUITES;ALONE_SUITES;RELEASE_ONLY_SUITES;THREAD_SANITIZER_SKIPS;THREADED_SUITES;EXAMPLE_SUITES" ${ARGN})
    set(sanitized OFF)
    if(VEMRA_SANITIZE OR VEMRA_TSAN)
        set(sanitized ON)
    endif()
    set(included "")
    set(cost 1)
    if(ARG_COST)
        set(cost ${ARG_COST})
    endif()
    vemra_glob_test_sources(sources "*.cpp" ${ARG_FOLDERS})
    list(FILTER sources EXCLUDE REGEX ".*Benchmark\\.cpp$")
    # The suites of the files only the release build has: there they run one process per suite.
    set(unsanitized_suites "")
    foreach(file IN LISTS ARG_UNSANITIZED)
        vemra_suites_of(${CMAKE_CURRENT_SOURCE_DIR}/${file} suites)
        list(APPEND unsanitized_suites ${suites})
    endforeach()
    list(REMOVE_DUPLICATES unsanitized_suites)
    if(VEMRA_RELEASE_RUN_ONLY AND NOT sanitized)
        # Only the files that hold what the release run runs, and the helpers (no tests).
        set(release_run_suites ${unsanitized_suites} ${ARG_RELEASE_ONLY_SUITES} ${ARG_ALONE_SUITES})
        vemra_files_declaring("${sources}" "${release_run_suites}" sources)
    endif()
    if(VEMRA_TSAN AND ARG_THREADED_SUITES)
        # A program whose threads are only some of its suites builds and runs just those here.
        vemra_files_declaring("${sources}" "${ARG_THREADED_SUITES}" sources)
        foreach(list WHOLE_SUITES ALONE_SUITES)
            set(threaded "")
            foreach(suite IN LISTS ARG_${list})
                if(suite IN_LIST ARG_THREADED_SUITES)
                    list(APPEND threaded ${suite})
                endif()
            endforeach()
            set(ARG_${list} ${threaded})
        endforeach()
        set(included "")
        foreach(suite IN LISTS ARG_THREADED_SUITES)
            string(APPEND included "${suite}.*:*/${suite}.*:")
        endforeach()
        string(REGEX REPLACE ":$" "" included "${included}")
    endif()
    if(sanitized)
        foreach(file IN LISTS ARG_UNSANITIZED)
            list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        endforeach()
        list(REMOVE_ITEM ARG_WHOLE_SUITES ${ARG_RELEASE_ONLY_SUITES})
        # The counting allocator replaces malloc, which a sanitizer must own.
        list(REMOVE_ITEM ARG_LIBRARIES vemra_allocation_counter)
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vemra_test_support ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main vemra_warnings)
    # A sanitizer build optimises the libraries under test (-O1); the tests' own files, with
    # what they instantiate from header-only code (the DSP library's tests), it leaves
    # unoptimised: that compiles in less than half the time, and the tests ran no slower
    # (sdk_tests whole: 193 s against 225 s), their time going to the libraries and to the
    # sounds they build with clang.
    if(sanitized)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    vemra_precompile_headers(${name} <gtest/gtest.h> <vector> <string> <thread> <functional> <filesystem>
        ${ARG_PRECOMPILED})
    if(ARG_FOLDERS)
        target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    # Suites named *Helper are bodies that a test runs in a child copy of its program; they
    # are not tests of their own.
    set(excluded "*Helper.*")
    if(sanitized)
        foreach(suite IN LISTS ARG_RELEASE_ONLY_SUITES)
            string(APPEND excluded ":${suite}.*:*/${suite}.*")
        endforeach()
    endif()
    if(VEMRA_RELEASE_RUN_ONLY AND NOT sanitized)
        set(ARG_WHOLE_SUITES ${ARG_RELEASE_ONLY_SUITES})
    endif()
    foreach(suite IN LISTS ARG_WHOLE_SUITES)
        string(APPEND excluded ":${suite}.*:*/${suite}.*")
        add_test(NAME ${name}.${suite} COMMAND ${VEMRA_OWN_DISPLAY} $<TARGET_FILE:${name}> "--gtest_filter=${suite}.*:*/${suite}.*")
        if(NOT ARG_WHOLE_SUITE_TIMEOUT)
            set(ARG_WHOLE_SUITE_TIMEOUT 1500)
        endif()
        set(labels ${name} slow)
        if(suite IN_LIST ARG_EXAMPLE_SUITES)
            set(labels ${name} examples)
        endif()
        if(suite IN_LIST ARG_RELEASE_ONLY_SUITES)
            list(APPEND labels release_run)
        endif()
        set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT ${ARG_WHOLE_SUITE_TIMEOUT} LABELS "${labels}")
    endforeach()
    foreach(suite IN LISTS ARG_ALONE_SUITES)
        string(APPEND excluded ":${suite}.*")
        add_test(NAME ${name}.${suite} COMMAND ${VEMRA_OWN_DISPLAY} $<TARGET_FILE:${name}> "--gtest_filter=${suite}.*")
        if(sanitized)
            # One suite in one process: the longest single run of its program.
            math(EXPR aloneCost "${cost} * ${VEMRA_TEST_SHARDS}")
            set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT 1200 LABELS ${name} COST ${aloneCost})
        else()
            set_tests_properties(${name}.${suite} PROPERTIES RUN_SERIAL TRUE TIMEOUT 600
                ENVIRONMENT VEMRA_TEST_ALONE=1 LABELS "${name};release_run;slow")
        endif()
    endforeach()
    if(NOT sanitized)
        set(registered "")
        foreach(file IN LISTS ARG_UNSANITIZED)
            vemra_suites_of(${CMAKE_CURRENT_SOURCE_DIR}/${file} suites)
            vemra_test_file_kind(${CMAKE_CURRENT_SOURCE_DIR}/${file} kind)
            list(REMOVE_ITEM suites ${registered})
            list(APPEND registered ${suites})
            foreach(suite IN LISTS suites)
                string(APPEND excluded ":${suite}.*")
                add_test(NAME ${name}.${suite} COMMAND ${VEMRA_OWN_DISPLAY} $<TARGET_FILE:${name}> "--gtest_filter=${suite}.*")
                set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT 600 LABELS "${name};release_run;${kind}")
            endforeach()
        endforeach()
    endif()
    if(VEMRA_TSAN)
        foreach(pattern IN LISTS ARG_THREAD_SANITIZER_SKIPS)
            string(APPEND excluded ":${pattern}")
        endforeach()
    endif()
    # Each test is labelled with its program, so a run can choose programs (ctest -L).
    if(VEMRA_RELEASE_RUN_ONLY AND NOT sanitized)
        # The files kept hold other tests too: only the release run's are registered.
    elseif(sanitized)
        # Sanitized code runs several times slower, and a shard holds many tests.
        math(EXPR last "${VEMRA_TEST_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}.shard${shard} COMMAND ${VEMRA_OWN_DISPLAY} $<TARGET_FILE:${name}>
                "--gtest_filter=${included}-${excluded}")
            set_tests_properties(${name}.shard${shard} PROPERTIES TIMEOUT 3000 LABELS ${name} COST ${cost}
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${VEMRA_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
    else()
        vemra_discover_labelled_tests(${name} "${excluded}" "${ARG_EXAMPLE_SUITES}" "${sources}")
    endif()
endfunction()

# Benchmarks: tests/<folder>/*Benchmark.cpp (and those of the sub-folders FOLDERS names)
# become <folder>_benchmarks (run by hand, never as timed tests).
function(vemra_add_benchmark_program name)
    cmake_parse_arguments(ARG "" "" "LIBRARIES;FOLDERS" ${ARGN})
    vemra_glob_test_sources(sources "*Benchmark.cpp" ${ARG_FOLDERS})
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vemra_test_support ${ARG_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
    if(ARG_FOLDERS)
        target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
endfunction()
