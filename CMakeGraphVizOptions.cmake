# Options of `cmake --graphviz` (docs/dependencies.dot): the shipped targets only, no tests or helpers.
set(GRAPHVIZ_GRAPH_NAME "qv_suite")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_IGNORE_TARGETS ".*_tests$" ".*_test$" "qv_qt_test_.*" "qv_.*test_kit" "qv_test_.*" "qv_console_standin" "qv_dbg_load_probe" "fake_dnssd" "bench_.*" "qv_link_fuzz_replay" "qv_version" "Threads::Threads" ".*_autogen.*")
