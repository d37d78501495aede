# One GoogleTest program per source folder: tests/<folder>/*.cpp become <folder>_tests,
# registered with CTest test by test. Tests that drive windows run under Xvfb by CTest's
# own launcher (see tests/CMakeLists.txt).
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

# UNSANITIZED names test files left out of sanitizer builds (the tests that count
# allocations need a replaced malloc, which cannot run beside a sanitizer's).
# WHOLE_SUITES names suites that CTest runs as one test each, in one process with up to
# WHOLE_SUITE_TIMEOUT seconds, because their cases share work done once per process (such
# as building every example sound side by side).
# THREAD_SANITIZER_SKIPS names tests (GoogleTest filter patterns) that a ThreadSanitizer
# build does not register: each caller says why it cannot run there.
# ALONE_SUITES names suites that CTest runs as one test each with no other test beside it
# (RUN_SERIAL), telling them so with VEMRA_TEST_ALONE=1: what they measure (a block's time
# on the audio thread) means something only when the machine's cores are theirs.
function(vemra_add_test_program name)
    cmake_parse_arguments(ARG "" "WHOLE_SUITE_TIMEOUT"
        "LIBRARIES;UNSANITIZED;WHOLE_SUITES;ALONE_SUITES;THREAD_SANITIZER_SKIPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*Benchmark\\.cpp$")
    if(VEMRA_SANITIZE OR VEMRA_TSAN)
        foreach(file IN LISTS ARG_UNSANITIZED)
            list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        endforeach()
        # The counting allocator replaces malloc, which a sanitizer must own.
        list(REMOVE_ITEM ARG_LIBRARIES vemra_allocation_counter)
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vemra_test_support ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main vemra_warnings)
    # Suites named *Helper are bodies that a test runs in a child copy of its program; they
    # are not tests of their own.
    set(excluded "*Helper.*")
    foreach(suite IN LISTS ARG_WHOLE_SUITES)
        string(APPEND excluded ":${suite}.*:*/${suite}.*")
        add_test(NAME ${name}.${suite} COMMAND ${name} "--gtest_filter=${suite}.*:*/${suite}.*")
        if(NOT ARG_WHOLE_SUITE_TIMEOUT)
            set(ARG_WHOLE_SUITE_TIMEOUT 1500)
        endif()
        set_tests_properties(${name}.${suite} PROPERTIES TIMEOUT ${ARG_WHOLE_SUITE_TIMEOUT} LABELS ${name})
    endforeach()
    foreach(suite IN LISTS ARG_ALONE_SUITES)
        string(APPEND excluded ":${suite}.*")
        add_test(NAME ${name}.${suite} COMMAND ${name} "--gtest_filter=${suite}.*")
        set_tests_properties(${name}.${suite} PROPERTIES RUN_SERIAL TRUE TIMEOUT 600 ENVIRONMENT VEMRA_TEST_ALONE=1
            LABELS ${name})
    endforeach()
    if(VEMRA_TSAN)
        foreach(pattern IN LISTS ARG_THREAD_SANITIZER_SKIPS)
            string(APPEND excluded ":${pattern}")
        endforeach()
    endif()
    # Sanitized code runs several times slower, so its tests get longer before CTest ends them.
    set(timeout 300)
    if(VEMRA_SANITIZE OR VEMRA_TSAN)
        set(timeout 1200)
    endif()
    # Each test is labelled with its program, so a run can choose programs (ctest -L).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${excluded}" PROPERTIES TIMEOUT ${timeout} LABELS ${name})
endfunction()

# Benchmarks: tests/<folder>/*Benchmark.cpp become <folder>_benchmarks (run by hand or by
# scripts/bench, never as timed tests).
function(vemra_add_benchmark_program name)
    cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Benchmark.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vemra_test_support ${ARG_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
endfunction()
