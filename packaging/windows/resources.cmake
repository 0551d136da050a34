# qndt_windows_resources(target description): the icon and version resource
# of a Windows executable; nothing elsewhere.
function(qndt_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(QNDT_ICON ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qndt.ico)
  set(QNDT_DESCRIPTION ${description})
  set(QNDT_EXE ${target})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qndt.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
