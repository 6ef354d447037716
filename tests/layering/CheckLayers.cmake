# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=<source folder> -P CheckLayers.cmake
#
# Fails when a file includes a header of a layer above its own. Bottom up:
# platform/rtl, platform/dos, platform/win, platform/vcl, platform/components;
# the program (app, ui, search, launch) above all of them. A folder of
# platform/ that is in no layer fails too, so a new one must be placed here.
# An include is taken relative to the including file first, then to ROOT, as
# the compiler finds it; one found in neither (Qt, the C library) is not ours.
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P CheckLayers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(platform_layers rtl dos win vcl components)
list(LENGTH platform_layers program_layer)

# The layer of a file by its path relative to ROOT: the index in the list
# above, the program's one above them, -1 outside every layer (tests,
# resources), -2 for a platform folder that is in no layer.
function(layer_of path out)
  if(path MATCHES "^platform/([^/]+)/")
    list(FIND platform_layers "${CMAKE_MATCH_1}" layer)
    if(layer LESS 0)
      set(layer -2)
    endif()
  elseif(path MATCHES "^(app|ui|search|launch)/")
    set(layer ${program_layer})
  else()
    set(layer -1)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

function(layer_name layer out)
  if(layer EQUAL program_layer)
    set(${out} "the program" PARENT_SCOPE)
  else()
    list(GET platform_layers ${layer} name)
    set(${out} "platform/${name}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${ROOT}" LIST_DIRECTORIES false
  "${ROOT}/platform/*" "${ROOT}/app/*" "${ROOT}/ui/*" "${ROOT}/search/*" "${ROOT}/launch/*")
list(FILTER files INCLUDE REGEX "\\.(h|hpp|c|cc|cpp|cxx)$")
list(SORT files)

set(faults 0)
foreach(file IN LISTS files)
  layer_of("${file}" own)
  if(own EQUAL -2)
    message("${file}: its folder is in no layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" name "${line}")
    if(EXISTS "${ROOT}/${folder}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${folder}/${name}")
      get_filename_component(target "${ROOT}/${folder}/${name}" ABSOLUTE)
    elseif(EXISTS "${ROOT}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${name}")
      get_filename_component(target "${ROOT}/${name}" ABSOLUTE)
    else()
      continue()
    endif()
    file(RELATIVE_PATH target "${ROOT}" "${target}")
    layer_of("${target}" theirs)
    if(theirs GREATER own)
      layer_name(${own} below)
      layer_name(${theirs} above)
      message("${file}: includes ${target} (${above} is above ${below})")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) against the layers in ${count} files")
endif()
message("layers kept in ${count} files")
