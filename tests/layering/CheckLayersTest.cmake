# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DCHECK=<CheckLayers.cmake> -DFIXTURE=<folder> -P CheckLayersTest.cmake
#
# Runs the layering check over a small tree whose faults are known: it must
# fail and name exactly these, and none of the includes that keep the layers.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${out}")
endif()
set(expected
  "platform/dos/Up.h: includes platform/vcl/Widget.h (platform/vcl is above platform/dos)"
  "platform/extra/Stray.h: its folder is in no layer"
  "platform/vcl/Widget.h: includes ui/Window.h (the program is above platform/vcl)"
  "platform/win/Relative.cpp: includes platform/components/Panel.h (platform/components is above platform/win)"
  "4 fault(s) against the layers in 8 files")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not reported: ${line}\nreport:\n${out}")
  endif()
endforeach()
foreach(fine IN ITEMS "Fine.cpp" "Panel.h" "Window.h" "Missing.h")
  string(FIND "${out}" "${fine}:" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "reported a file that keeps the layers (${fine}):\n${out}")
  endif()
endforeach()
message("${out}")
