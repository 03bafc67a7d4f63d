# The interface and the WebAssembly engine are tested by their own runners;
# registering them here lets one ctest run report every suite. `make test`
# builds the engine module and the interface before ctest runs.
set(_ui "${CMAKE_SOURCE_DIR}/ui")
add_test(NAME ui.unit COMMAND npm --prefix "${_ui}" run --silent test)
add_test(NAME ui.e2e COMMAND npm --prefix "${_ui}" run --silent e2e)
add_test(NAME bindings.smoke
         COMMAND node "${CMAKE_SOURCE_DIR}/bindings/smoke.mjs" "${CMAKE_SOURCE_DIR}/build/wasm")
set_tests_properties(ui.unit ui.e2e bindings.smoke PROPERTIES
  TIMEOUT 600
  ENVIRONMENT "NODE_PATH=/usr/share/nodejs")
# Browser tests share the machine's one Chromium profile directory scheme; keep them apart.
set_tests_properties(ui.e2e PROPERTIES RUN_SERIAL TRUE)
