# cmake -DBUILD=dir -DPREFIX=dir -DLIBDIR=lib/korvane9 -DMANUAL=ON|OFF -DDATAFILE=file -P this
# Installs the build into a scratch prefix and checks that the layout is the one the program
# expects: one folder with the program and its files, links to it from bin/, the desktop entry
# and the icon; then runs the installed program through its link.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(dir ${PREFIX}/${LIBDIR})
set(expected ${dir}/korvane9 ${dir}/korvane9-sim ${dir}/Device9dat.dat ${dir}/norvik--9-1.jpg
    ${dir}/scenarios/default.scenario ${dir}/scenarios/concentration_series.scenario
    ${PREFIX}/share/applications/korvane9.desktop
    ${PREFIX}/share/icons/hicolor/scalable/apps/korvane9.svg)
if(MANUAL)
    list(APPEND expected ${dir}/doc/manual.html)
endif()
foreach(path IN LISTS expected)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

foreach(program korvane9 korvane9-sim)
    set(link ${PREFIX}/bin/${program})
    if(NOT IS_SYMLINK ${link})
        message(FATAL_ERROR "${link} is not a link")
    endif()
    file(READ_SYMLINK ${link} target)
    if(IS_ABSOLUTE "${target}")
        message(FATAL_ERROR "${link} points to an absolute path: ${target}")
    endif()
    file(REAL_PATH ${link} real)
    file(REAL_PATH ${dir}/${program} wanted)
    if(NOT real STREQUAL wanted)
        message(FATAL_ERROR "${link} leads to ${real}, not ${wanted}")
    endif()
endforeach()

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PREFIX}/bin/korvane9 --export ${DATAFILE} --to ${PREFIX}/curve.csv
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/curve.csv)
    message(FATAL_ERROR "the installed program did not run: ${errors}")
endif()
file(REMOVE_RECURSE ${PREFIX})
