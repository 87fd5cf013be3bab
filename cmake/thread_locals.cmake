# torvane_check_thread_locals(<target>): the Windows executable's link writes a map, and the build
# fails when anything in it (the program's code or a library's) registers a thread_local
# destructor. With MinGW-w64's emulated thread-local storage a thread's storage can be freed before
# those destructors run when the thread ends, which damages the heap or crashes the launcher as a
# worker pool ends. Such a registration pulls libstdc++'s __cxa_thread_atexit into the link; the
# map names the file that asked for it.
function(torvane_check_thread_locals target)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMAP=${map} -P ${CMAKE_SOURCE_DIR}/cmake/check_thread_locals.cmake
    VERBATIM)
endfunction()
