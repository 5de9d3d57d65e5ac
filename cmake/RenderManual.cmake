# cmake -DRENDERER=cmark-gfm -DSOURCE=manual.md -DIMAGES=dir -DOUTPUT=manual.html -P this
# Renders the manual to one HTML page and copies its pictures beside it. Raw HTML in the manual
# (the chapter anchors) is kept: the text is ours.
foreach(var RENDERER SOURCE IMAGES OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "RenderManual: ${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${RENDERER} --unsafe --extension table --extension autolink
                        --to html ${SOURCE}
                OUTPUT_VARIABLE body RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "RenderManual: ${RENDERER} failed: ${errors}")
endif()

set(style [[
body { font-family: sans-serif; max-width: 56em; margin: 1em auto; padding: 0 1em;
       line-height: 1.45; color: #222; }
h1, h2, h3 { color: #14406b; }
h2 { border-bottom: 1px solid #ccd; padding-bottom: .2em; margin-top: 2em; }
code, pre { background: #f3f3f6; font-size: 92%; }
pre { padding: .6em; overflow-x: auto; }
table { border-collapse: collapse; margin: .6em 0; }
th, td { border: 1px solid #bbc; padding: .25em .6em; vertical-align: top; }
th { background: #e8ecf3; }
img { max-width: 100%; border: 1px solid #ccc; }
]])
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir}/images)
file(GLOB pictures ${IMAGES}/*.png)
if(pictures)
    file(COPY ${pictures} DESTINATION ${dir}/images)
endif()
file(WRITE ${OUTPUT}.tmp
     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
     "<title>Korvane-9 manual</title>\n<style>${style}</style>\n</head>\n<body>\n"
     "${body}</body>\n</html>\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
