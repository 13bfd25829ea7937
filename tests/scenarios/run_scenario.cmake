# Runs one scenario and compares its output with the expected text.
# Run in the scenario's directory, so that its options may name files beside it.
separate_arguments(args UNIX_COMMAND "${ARGS}")
get_filename_component(here ${SCRIPT} DIRECTORY)
execute_process(COMMAND ${DRIVER} ${args} ${SCRIPT} WORKING_DIRECTORY ${here}
                OUTPUT_VARIABLE actual RESULT_VARIABLE status)
# The random parts of an output: reset codes, the driver's temporary data directory, and the
# names of the mails in the outbox.
string(REGEX REPLACE "[0-9]+-[0-9a-f]+\\.eml" "<mail>.eml" actual "${actual}")
string(REGEX REPLACE "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])+" "<code>" actual "${actual}")
string(REGEX REPLACE "/tmp/lectio-scenario-[A-Za-z0-9]+" "<data>" actual "${actual}")
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "scenario output differs from ${EXPECTED}\n--- actual ---\n${actual}--- expected ---\n${expected}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scenario driver exited with ${status}")
endif()
