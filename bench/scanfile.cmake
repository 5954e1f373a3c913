# Writing and reading scan files of a million entries: time and peak memory.
add_executable(quorvix-bench-scanfile scanfile.cpp)
target_link_libraries(quorvix-bench-scanfile PRIVATE quorvix_core)
quorvix_warnings(quorvix-bench-scanfile)
