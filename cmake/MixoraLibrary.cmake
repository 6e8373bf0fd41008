# Helpers that keep the per-folder CMake files short.
#
# mixora_library(NAME [DIR dir] [DIRS dirs...] [LIBS ...]): a static library of every .cpp under
# DIR and DIRS (not recursive), with the project's warnings.
function(mixora_library name)
    cmake_parse_arguments(ARG "" "DIR" "LIBS;DIRS" ${ARGN})
    if(NOT ARG_DIR AND NOT ARG_DIRS)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    # A subsystem may keep its code in several folders (DIRS), one per stage of its chain.
    set(_dirs ${ARG_DIR} ${ARG_DIRS})
    set(_src)
    set(_hdr)
    foreach(_dir ${_dirs})
        file(GLOB _dir_src CONFIGURE_DEPENDS ${_dir}/*.cpp)
        file(GLOB _dir_hdr CONFIGURE_DEPENDS ${_dir}/*.h)
        list(APPEND _src ${_dir_src})
        list(APPEND _hdr ${_dir_hdr})
    endforeach()
    if(NOT _src)
        # A folder whose code is still headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${_dirs})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${_src} ${_hdr})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PUBLIC ${_dirs})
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
    # TsanSpawn.cpp is empty unless built with ThreadSanitizer; it must be part of the program
    # itself (not of a library) so that it stands in for the C library's clone.
    add_executable(${name} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/spawn/TsanSpawn.cpp)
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
