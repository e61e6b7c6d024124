# add_windows_resources(TARGET RC_FILE [FILES file...])
# Compiles RC_FILE into an object linked into TARGET. windres starts its
# preprocessor through the shell, with the include folders and the input's
# path barely quoted: a checkout whose path holds a quote, '&', ';' or '$'
# makes it fail. So the .rc and the FILES it includes or names (a manifest,
# a configured header) are copied into a folder of the build and compiled
# there under their bare names, with no include folder and no path on the
# command line at all; the object is the same as from the original place.
function(add_windows_resources target rc)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  get_filename_component(rc "${rc}" ABSOLUTE)
  if(MSVC)
    target_sources(${target} PRIVATE "${rc}")
    foreach(f ${ARG_FILES})
      get_filename_component(folder "${f}" DIRECTORY)
      target_include_directories(${target} PRIVATE "${folder}")
    endforeach()
    return()
  endif()
  get_filename_component(file "${rc}" NAME)
  get_filename_component(name "${rc}" NAME_WE)
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${target}.resources")
  set(object "${stage}/${name}.res.obj")
  file(MAKE_DIRECTORY "${stage}")
  add_custom_command(OUTPUT "${object}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${rc}" ${ARG_FILES} "${stage}"
    COMMAND "${CMAKE_RC_COMPILER}" -O coff "${file}" "${name}.res.obj"
    WORKING_DIRECTORY "${stage}"
    DEPENDS "${rc}" ${ARG_FILES}
    COMMENT "Resources of ${target}"
    VERBATIM)
  set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${object}")
endfunction()
