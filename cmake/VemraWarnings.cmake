# Warning flags for the project's own code. JUCE's headers come in as system headers,
# so these only judge what we write.
add_library(vemra_warnings INTERFACE)
target_compile_options(vemra_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(VEMRA_WERROR)
    target_compile_options(vemra_warnings INTERFACE -Werror)
endif()
