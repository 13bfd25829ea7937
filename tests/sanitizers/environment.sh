# The sanitizers' settings for a test run (sourced by tools/dev sanitize): every report fails
# the test that made it, with a stack trace.
here_sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# strndup is not checked: with strict_string_checks its check reads up to a terminating zero,
# past the end of buffers that strndup may lawfully be given without one (libxkbcommon-x11
# does so for every window the application opens under X).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:intercept_strndup=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here_sanitizers/lsan.supp:print_suppressions=0"
# The soak's bound on a server's resident memory is for the server's own (the normal build keeps
# it at 256 MiB): AddressSanitizer adds its quarantine of freed blocks (256 MiB by default),
# redzones, shadow memory and its own allocator, which the server's heap settings do not reach.
# With the big-record attack a server went to 712 MiB under it; the bound here still catches a
# server that grows without end.
export LECTIO_SOAK_MAX_RESIDENT_MIB=1536
