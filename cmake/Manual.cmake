# The operator's manual: docs/manual.md rendered to doc/manual.html beside the program, with its
# pictures, so that the Help action finds it. Without the renderer the program builds all the
# same and its Help action says that the manual is not installed.
find_program(KORVANE_CMARK_GFM cmark-gfm)
set(KORVANE_MANUAL_DIR ${CMAKE_BINARY_DIR}/bin/doc)
set(KORVANE_MANUAL_HTML ${KORVANE_MANUAL_DIR}/manual.html)

if(NOT KORVANE_CMARK_GFM)
    message(STATUS "cmark-gfm not found: the manual is not rendered (install the Debian package "
                   "cmark-gfm, or run scripts/setup, then configure again)")
    set(KORVANE_MANUAL_BUILT OFF)
    return()
endif()
set(KORVANE_MANUAL_BUILT ON)

file(GLOB korvane_manual_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/images/*.png)
add_custom_command(OUTPUT ${KORVANE_MANUAL_HTML}
    COMMAND ${CMAKE_COMMAND} -DRENDERER=${KORVANE_CMARK_GFM}
            -DSOURCE=${PROJECT_SOURCE_DIR}/docs/manual.md
            -DIMAGES=${PROJECT_SOURCE_DIR}/docs/images -DOUTPUT=${KORVANE_MANUAL_HTML}
            -P ${CMAKE_CURRENT_LIST_DIR}/RenderManual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/manual.md ${korvane_manual_images}
            ${CMAKE_CURRENT_LIST_DIR}/RenderManual.cmake
    COMMENT "Rendering the manual"
    VERBATIM)
add_custom_target(korvane9_manual ALL DEPENDS ${KORVANE_MANUAL_HTML})

add_test(NAME manual_html
         COMMAND ${CMAKE_COMMAND} -DMANUAL=${KORVANE_MANUAL_HTML}
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckManual.cmake)
set_tests_properties(manual_html PROPERTIES LABELS docs)
