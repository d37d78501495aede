# Warning flags for the project's own code. JUCE's headers come in as system headers,
# so these only judge what we write.
add_library(vemra_warnings INTERFACE)
target_compile_options(vemra_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(VEMRA_WERROR)
    target_compile_options(vemra_warnings INTERFACE -Werror)
endif()
# The sanitizers' instrumentation at -O1 makes GCC see uninitialised reads inside
# libstdc++'s own <regex> and <functional>, and unbounded sizes in vector::resize; the
# release build keeps both warnings.
if(VEMRA_SANITIZE OR VEMRA_TSAN)
    target_compile_options(vemra_warnings INTERFACE -Wno-maybe-uninitialized -Wno-stringop-overflow)
endif()
