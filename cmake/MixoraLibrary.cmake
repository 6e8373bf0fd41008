# Helpers that keep the per-folder CMake files short.
#
# mixora_library(NAME DIR [LIBS ...]): a static library of every .cpp under DIR
# (not recursive), with the project's warnings.
function(mixora_library name)
    cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB _src CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    file(GLOB _hdr CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    if(NOT _src)
        # A folder whose code is still headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${ARG_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${_src} ${_hdr})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PUBLIC ${ARG_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE mixora_warnings)
endfunction()

# mixora_test(NAME DIR LIBS ...): one GoogleTest program of every .cpp under DIR,
# its cases registered with CTest one by one.
function(mixora_test name)
    cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB _src CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    if(NOT _src)
        return()
    endif()
    add_executable(${name} ${_src})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} mixora_testsupport GTest::gtest GTest::gmock
                                          mixora_warnings)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# mixora_bench(NAME SOURCES ... LIBS ...): one Google Benchmark program.
function(mixora_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark mixora_warnings)
endfunction()
