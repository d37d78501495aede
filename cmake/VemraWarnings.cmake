# Warning flags for the project's own code. JUCE's headers come in as system headers,
# so these only judge what we write.
add_library(vemra_warnings INTERFACE)
target_compile_options(vemra_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(VEMRA_WERROR)
    target_compile_options(vemra_warnings INTERFACE -Werror)
endif()
# GCC's warnings that follow values through the optimiser misfire on the sanitizers'
# instrumentation at -O1 (uninitialised reads inside libstdc++'s <regex> and <functional>,
# unbounded sizes and bounds in vector::resize); the release build keeps them all.
if((VEMRA_SANITIZE OR VEMRA_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vemra_warnings INTERFACE -Wno-maybe-uninitialized -Wno-stringop-overflow
        -Wno-stringop-overread -Wno-array-bounds -Wno-restrict)
endif()
