# Helpers shared by the test suites and the benchmarks: child processes, private temporary
# folders, loopback ports, a proxy and desktop settings. Included by tests/support, and by the
# benchmarks, which are built without the tests too.
include_guard(GLOBAL)
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(corvina_test_support STATIC ${dir}/ChildProcess.cpp ${dir}/Files.cpp
  ${dir}/Loopback.cpp ${dir}/MinisignKeys.cpp ${dir}/TempDir.cpp ${dir}/TinyProxy.cpp
  ${dir}/GnomeProxySettings.cpp)
corvina_target(corvina_test_support)
target_include_directories(corvina_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_test_support PUBLIC corvina_platform)
