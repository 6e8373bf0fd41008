# Builds the Debian package, unpacks it into a temporary root and starts the installed program
# offscreen with a program folder that holds no language file: the Dutch interface must come from
# the install's share folder.
#   -DCPACK_CONFIG=<CPackConfig.cmake> -DOUT=<work folder> -DVERSION=<x.y.z.w>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/home")

execute_process(COMMAND cpack --config ${CPACK_CONFIG} -G DEB -B ${OUT}/pkg
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${output}\n${errors}")
endif()
file(GLOB debs ${OUT}/pkg/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -x ${debs} ${OUT}/root RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
endif()

# Every shared library the installed program needs comes from a package the package depends on.
execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends)
message(STATUS "Depends: ${depends}")
string(STRIP "${depends}" depends)
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
string(REPLACE ", " ";" depends "${depends}")
execute_process(COMMAND readelf -d ${OUT}/root/usr/bin/mixora OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
list(LENGTH needed needed_count)
if(needed_count LESS 3)
    message(FATAL_ERROR "readelf found too few libraries: ${dynamic}")
endif()
foreach(entry ${needed})
    string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" lib "${entry}")
    execute_process(COMMAND dpkg -S "*-linux-gnu/${lib}" OUTPUT_VARIABLE owner RESULT_VARIABLE found)
    if(NOT found EQUAL 0)
        message(FATAL_ERROR "no installed package holds ${lib}")
    endif()
    string(REGEX REPLACE "^([^:]+):.*" "\\1" package "${owner}")
    if(NOT package IN_LIST depends)
        # Or through a declared package that depends on it (libtag1v5 on libtag1v5-vanilla).
        set(through "")
        foreach(declared ${depends})
            execute_process(COMMAND dpkg-query -W -f=\${Depends} ${declared}
                            OUTPUT_VARIABLE sub ERROR_QUIET)
            string(REGEX MATCH "(^|, )${package}( |,|$)" hit "${sub}")
            if(hit)
                set(through ${declared})
            endif()
        endforeach()
        if(NOT through)
            message(FATAL_ERROR "${lib} comes from ${package}, which the package does not depend on")
        endif()
    endif()
endforeach()

file(GLOB_RECURSE extension ${OUT}/root/usr/lib/*mixorasql.so)
foreach(path usr/bin/mixora usr/share/mixora/eng.ini usr/share/mixora/ned.ini
             usr/share/applications/mixora.desktop usr/share/icons/hicolor/scalable/apps/mixora.svg
             usr/share/doc/mixora/copyright)
    if(NOT EXISTS "${OUT}/root/${path}")
        message(FATAL_ERROR "the package does not install ${path}")
    endif()
endforeach()
if(NOT extension)
    message(FATAL_ERROR "the package does not install the SQLite extension")
endif()
find_program(DESKTOP_VALIDATE desktop-file-validate)
if(DESKTOP_VALIDATE)
    execute_process(COMMAND ${DESKTOP_VALIDATE} ${OUT}/root/usr/share/applications/mixora.desktop
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the desktop entry is not valid:\n${output}${errors}")
    endif()
endif()

# Language=0 asks for the Dutch interface.
file(WRITE "${OUT}/home/mixora.ini"
     "[Interface]\nLanguage=0\nCheckVersion=0\n[Version]\nWhatsNew=${VERSION}\n")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen MIXORA_HOME=${OUT}/home
            MIXORA_SCREENSHOT_DIR=${OUT}/shots ${OUT}/root/usr/bin/mixora
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
message(STATUS "program output:\n${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed program ended with ${result}:\n${errors}")
endif()
string(FIND "${output}" "window shown: Mixora v${VERSION}" shown)
if(shown EQUAL -1)
    message(FATAL_ERROR "the installed program did not show its main window")
endif()
string(FIND "${output}" "language: NL" dutch)
if(dutch EQUAL -1)
    message(FATAL_ERROR "the installed program did not find its Dutch language file")
endif()
