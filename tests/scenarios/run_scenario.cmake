# Runs one scenario and compares its output with the expected text.
# Run in the scenario's directory, so that its options may name files beside it.
separate_arguments(args UNIX_COMMAND "${ARGS}")
get_filename_component(here ${SCRIPT} DIRECTORY)
execute_process(COMMAND ${DRIVER} ${args} ${SCRIPT} WORKING_DIRECTORY ${here}
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "scenario output differs from ${EXPECTED}\n--- actual ---\n${actual}--- expected ---\n${expected}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scenario driver exited with ${status}")
endif()
