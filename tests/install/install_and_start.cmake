# Installs the build into a fresh prefix and checks the installed program: the files in their
# places, --version and --help without a display, refusal of an unknown option, a start that
# draws its first frame (offscreen and under Xvfb) with a home of its own, and a clear failure
# when its resources are gone, which shows that it reads them from the prefix and nowhere else.
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(program "${prefix}/${BINDIR}/lectio")
set(resources "${prefix}/${DATADIR}/lectio")
foreach(path
    "${program}"
    "${resources}/web.xml" "${resources}/kjv.xml" "${resources}/rv1909.xml" "${resources}/ref.csv" "${resources}/services.json" "${resources}/lectio.svg"
    "${resources}/fonts/Lora-Regular.ttf" "${resources}/images/sun.svg"
    "${prefix}/${DATADIR}/applications/lectio.desktop"
    "${prefix}/${DATADIR}/icons/hicolor/scalable/apps/lectio.svg")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
foreach(stray CMakeFiles font-work cmake_install.cmake CTestTestfile.cmake)
  if(EXISTS "${resources}/${stray}")
    message(FATAL_ERROR "build files installed with the resources: ${resources}/${stray}")
  endif()
endforeach()
file(READ "${prefix}/${DATADIR}/applications/lectio.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=lectio" "Icon=lectio")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "lectio.desktop lacks '${line}'")
  endif()
endforeach()

# Runs the installed program with a home, data and configuration of its own.
set(own_home
  HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/config XDG_DATA_HOME=${WORK_DIR}/home/data
  XDG_RUNTIME_DIR=${WORK_DIR}/home/runtime)
file(MAKE_DIRECTORY "${WORK_DIR}/home/runtime")
file(CHMOD "${WORK_DIR}/home/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
function(run_installed out_status out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            ${own_home} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(${out_status} "${status}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_installed(status text "${program}" --version)
if(NOT status EQUAL 0 OR NOT text MATCHES "^Lectio ${VERSION}\n$")
  message(FATAL_ERROR "lectio --version without a display gave ${status}: '${text}'")
endif()
run_installed(status text "${program}" --help)
if(NOT status EQUAL 0 OR NOT text MATCHES "--version" OR NOT text MATCHES "--help" OR text MATCHES "first-frame")
  message(FATAL_ERROR "lectio --help without a display gave ${status}: '${text}'")
endif()
run_installed(status text QT_QPA_PLATFORM=offscreen "${program}" --no-such-option)
if(status EQUAL 0 OR NOT text MATCHES "no-such-option")
  message(FATAL_ERROR "lectio accepted an unknown option (${status}): '${text}'")
endif()

run_installed(status text QT_QPA_PLATFORM=offscreen "${program}" --exit-after-first-frame)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed program did not start offscreen (${status}): ${text}")
endif()
run_installed(status text "${XVFB_RUN}" -a -s "-screen 0 1280x1024x24"
  ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb "${program}" --exit-after-first-frame)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed program did not start under Xvfb (${status}): ${text}")
endif()

file(RENAME "${resources}" "${resources}.gone")
run_installed(status text QT_QPA_PLATFORM=offscreen "${program}" --exit-after-first-frame)
file(RENAME "${resources}.gone" "${resources}")
if(status EQUAL 0 OR NOT text MATCHES "resources are missing")
  message(FATAL_ERROR "without its resources the program gave ${status}: '${text}'")
endif()
