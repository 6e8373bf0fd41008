# Starts the real program on a virtual X server with a settings file that asks nothing, lets it
# save pictures of its splash screen and main window, and checks that the main window was shown
# with its full title.
#   -DPROGRAM=<mixora> -DXVFB_RUN=<xvfb-run> -DVERSION=<x.y.z.w> -DOUT=<folder for the pictures>
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/home")
file(WRITE "${OUT}/home/mixora.ini"
     "[Interface]\nLanguage=1\nDarkColors=1\nCheckVersion=0\n"
     "[Version]\nWhatsNew=${VERSION}\nWebSite=https://mixora.example\n")

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
            MIXORA_HOME=${OUT}/home MIXORA_SCREENSHOT_DIR=${OUT}
            ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${PROGRAM}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 90)
message(STATUS "program output:\n${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program ended with ${result}:\n${errors}")
endif()
string(FIND "${output}" "window shown: Mixora v${VERSION} (visible)" shown)
if(shown EQUAL -1)
    message(FATAL_ERROR "the main window was not shown as \"Mixora v${VERSION}\"")
endif()
string(REGEX MATCH "splash shown: [^\n]* after ([0-9]+) ms" splash "${output}")
if(NOT splash OR CMAKE_MATCH_1 LESS 1000)
    message(FATAL_ERROR "the splash screen was not up for a second")
endif()
foreach(picture splash.png main.png)
    if(NOT EXISTS "${OUT}/${picture}")
        message(FATAL_ERROR "${picture} was not written")
    endif()
    file(SIZE "${OUT}/${picture}" size)
    if(size LESS 1000)
        message(FATAL_ERROR "${picture} is too small to be a picture of a window (${size} bytes)")
    endif()
endforeach()
