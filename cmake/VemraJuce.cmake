# JUCE from Debian's juce-modules-source, compiled once into two static libraries that
# every target links:
#   vemra_juce_core  core, cryptography, events and data structures (no GUI; the build tool)
#   vemra_juce       graphics, GUI, audio and plug-in support on top of the core
# Debian's modules are patched to use the system codecs and image libraries, which we link
# through pkg-config.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VEMRA_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    zlib flac ogg vorbis vorbisenc vorbisfile libpng libjpeg)
pkg_check_modules(VEMRA_SYSTEM_GUI REQUIRED IMPORTED_TARGET freetype2 fontconfig)

set(VEMRA_JUCE_CONFIG
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_ALSA=0
    JUCE_JACK=0
    JUCE_USE_XRANDR=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DONT_DECLARE_PROJECTINFO=1
    $<$<CONFIG:Debug>:DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

function(vemra_add_juce_library target)
    set(sources)
    set(available)
    foreach(module IN LISTS ARGN)
        list(APPEND sources ${JUCE_MODULES_DIR}/${module}/${module}.cpp)
        list(APPEND available JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} SYSTEM PUBLIC ${JUCE_MODULES_DIR})
    target_compile_definitions(${target} PUBLIC ${VEMRA_JUCE_CONFIG} ${available})
    # JUCE's own sources are not ours to warn about.
    target_compile_options(${target} PRIVATE -w)
    # Nor to check for memory faults and undefined behaviour: instrumenting its large units
    # multiplies their compile time about five times. ThreadSanitizer must see the atomics
    # JUCE synchronises with, so a ThreadSanitizer tree keeps them instrumented.
    if(VEMRA_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined -g0)
    endif()
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

vemra_add_juce_library(vemra_juce_core juce_core juce_cryptography juce_events juce_data_structures)
target_link_libraries(vemra_juce_core PUBLIC PkgConfig::VEMRA_SYSTEM_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt)

vemra_add_juce_library(vemra_juce
    juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)
target_link_libraries(vemra_juce PUBLIC vemra_juce_core PkgConfig::VEMRA_SYSTEM_GUI)

# Clang parses the headers every file of a target includes once per target when they are
# precompiled (the sanitizer trees); GCC's precompiled headers cost more than they save.
function(vemra_precompile_headers target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TARGET ${target})
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()
