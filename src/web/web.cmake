# The browser build: zcurve.js and zcurve.wasm, and the page around them,
# all in ZCURVE_WEB_SITE (build/web of the source tree), the folder a static
# server serves as it stands.
set(ZCURVE_WEB_SITE "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page and zcurve.js, zcurve.wasm go")

# zcurve.js is an ES module that the page's script imports and starts with
# the page's console and canvas. asyncify lets a read wait for a typed
# line, and a present for the page's next animation frame, with the page
# painting meanwhile. The saved files are files of emscripten's memory file
# system, which the page offers for download.
set_target_properties(zcurve PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${ZCURVE_WEB_SITE}")
# The link optimises for size (-Oz after the build type's -O3): what the
# page loads is 5 KB smaller gzipped, and the run's work is milliseconds.
# The closure pass shrinks zcurve.js from 20.0 to 13.6 KB with brotli, 32 ms
# less before the first read on a link of 1.6 Mbit/s; page_externs.js names
# what it must leave as it is, the names zcurve.js shares with the page.
target_link_options(zcurve PRIVATE
  -Oz --closure 1 "--closure-args=--externs=${CMAKE_CURRENT_LIST_DIR}/page_externs.js"
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createZcurve -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=FS
  -sINCOMING_MODULE_JS_API=arguments,print,printErr,zcurvePage
  "-sASYNCIFY_REMOVE=@${CMAKE_CURRENT_LIST_DIR}/asyncify_remove.json"
)
# asyncify_remove.json: the functions of libpng, giflib and zlib's deflate,
# which asyncify would instrument for their calls through pointers (the
# write callbacks, the allocators, png_error's longjmp) although none of
# them reaches a wait of the page: they write a saved file to the memory
# file system and return. Left out, zcurve.wasm is 4 KB smaller with
# brotli, 20 ms on a link of 1.6 Mbit/s.
set_property(TARGET zcurve APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/asyncify_remove.json" "${CMAKE_CURRENT_LIST_DIR}/page_externs.js")
# The closure compiler is the one tools/web/build-deps installs from its
# lock file, never one found on the machine.
set_target_properties(zcurve PROPERTIES CXX_LINKER_LAUNCHER
  "env;NODE_PATH=/usr/share/nodejs;EM_CLOSURE_COMPILER=${ZCURVE_WEB_DEPS}/closure/node_modules/.bin/google-closure-compiler")

set(ZCURVE_WEB_PAGE
  src/web/index.html
  src/web/page.css
  src/web/page.js
  src/web/served.js
  src/display/canvas/canvas_display.js
)
foreach(file ${ZCURVE_WEB_PAGE})
  get_filename_component(name "${file}" NAME)
  configure_file("${file}" "${ZCURVE_WEB_SITE}/${name}" COPYONLY)
endforeach()

# Beside each file the page loads, its precompressed copies: NAME.br
# (brotli at its best) and NAME.gz (gzip -9, with no name or time in it, so
# that the same file compresses to the same bytes), for a server that sends
# a copy in its place where the request takes its coding (tools/web/serve;
# the README shows nginx, Apache and Caddy). Each copy takes its original's
# permissions, and then a time of its own, newer than the original's.
find_program(ZCURVE_GZIP gzip REQUIRED)
find_program(ZCURVE_BROTLI brotli REQUIRED)
set(compressed)
foreach(name index.html page.css page.js served.js canvas_display.js zcurve.js zcurve.wasm)
  set(file "${ZCURVE_WEB_SITE}/${name}")
  if(name MATCHES "^zcurve[.]")
    set(made_by zcurve)
  else()
    set(made_by "${file}")
  endif()
  add_custom_command(OUTPUT "${file}.br" "${file}.gz"
    COMMAND "${ZCURVE_BROTLI}" --quality=11 --force "--output=${file}.br" "${file}"
    COMMAND "${ZCURVE_GZIP}" -9 --no-name --keep --force "${file}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${file}.br" "${file}.gz"
    DEPENDS "${made_by}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND compressed "${file}.br" "${file}.gz")
endforeach()
add_custom_target(zcurve_web_compressed ALL DEPENDS ${compressed})

# The page's tests in headless Chromium, against the Linux build's zcurve
# (ZCURVE_LINUX_BUILD_DIR) for the transcripts and the saved files; each
# skips itself, saying why, where Chromium or the Linux build is missing.
set(ZCURVE_LINUX_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/release" CACHE PATH
  "The Linux build tree whose zcurve the page's tests compare with")
function(zcurve_web_page_tests)
  # The README's screenshot of the page goes to shots/web.png.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/shots")
  foreach(group Transcript BadInput Picture Files Keys Layout SlowLink Telling)
    add_test(NAME WebPage.${group}
      COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tests/web/page_test.py"
              --site "${ZCURVE_WEB_SITE}" --linux "${ZCURVE_LINUX_BUILD_DIR}/zcurve"
              --shots "${CMAKE_BINARY_DIR}/shots" ${group})
    set_tests_properties(WebPage.${group} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  add_test(NAME WebPage.SizeWithinBudget COMMAND "${CMAKE_SOURCE_DIR}/tools/web/sizes" "${ZCURVE_WEB_SITE}")
  # make web-serve's server: which file it sends for each Accept-Encoding.
  add_test(NAME WebServe.Encodings
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tests/web/serve_test.py" "${CMAKE_SOURCE_DIR}/tools/web/serve")
  # The page's display program under node, against messages built by hand.
  add_test(NAME WebCanvas.DisplayProgram
    COMMAND node "${CMAKE_SOURCE_DIR}/tests/web/canvas_display_test.mjs"
            "${CMAKE_SOURCE_DIR}/src/display/canvas/canvas_display.js")
endfunction()
