# cmake -DMANUAL=manual.html -P this
# The rendered manual is there, has its chapters (with the anchors the Help actions use) and
# every picture it shows lies beside it.
if(NOT EXISTS ${MANUAL})
    message(FATAL_ERROR "${MANUAL} was not rendered")
endif()
file(READ ${MANUAL} html)

# Each chapter: its anchor, then its heading.
set(chapters
    first-start "Installing and first start"
    simulator "The simulated instrument for training"
    single "A single measurement"
    kinetics "A kinetic run"
    files "Saving, opening and comparing files"
    export "Export: CSV, pictures and the batch export"
    pumps "Pumps and pump scripts"
    temperature "Temperature and temperature scripts"
    binding "Binding constants"
    options "Options"
    calibration "Calibration"
    hardware "The instrument and its serial connection")
list(LENGTH chapters length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET chapters ${i} anchor)
    list(GET chapters ${j} heading)
    foreach(text "id=\"${anchor}\"" "<h2>${heading}</h2>")
        string(FIND "${html}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the manual lacks ${text}")
        endif()
    endforeach()
endforeach()
string(FIND "${html}" "<table>" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the manual's tables were not rendered")
endif()

get_filename_component(dir ${MANUAL} DIRECTORY)
string(REGEX MATCHALL "<img src=\"[^\"]+\"" images "${html}")
foreach(img IN LISTS images)
    string(REGEX REPLACE "<img src=\"([^\"]+)\"" "\\1" file "${img}")
    if(NOT EXISTS ${dir}/${file})
        message(FATAL_ERROR "the manual shows ${file}, which is not beside it")
    endif()
endforeach()
list(LENGTH images count)
message(STATUS "manual: ${count} pictures, all present")
