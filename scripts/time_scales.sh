# The tests' time factors of the sanitizer builds (sourced by test.sh and
# stress.sh). The tests' limits are ten times an idle run of the
# AddressSanitizer build (its start-up to "running": 4 s of the program's own
# wait and its bring-up, 5.5 to 6.5 s). Its test stage runs as many programs at
# once as there are cores, each with a dozen threads: start-ups were seen at
# five and more times their idle length (over 30 s), so 3. The
# ThreadSanitizer program needs twice the CPU time of the AddressSanitizer
# one for the same work (3 s against 6 s to "running"), so twice that: 6.
asan_time_scale=3
tsan_time_scale=6

# The board stage runs the optimised 32-bit ARM build under the user-mode
# emulator, which takes four to eight times the CPU time of the same build on
# the build machine (test_gui: 56 s against 7 s; test_protocol: 34 s against
# 9 s), about what the AddressSanitizer build costs: 3 as there.
emulator_time_scale=3

# The tests' time factor for a build: K48_TEST_TIME_SCALE (the machine's,
# default 1) times the build's.
scale_times() {
  awk -v a="${K48_TEST_TIME_SCALE:-1}" -v b="$1" 'BEGIN { print a * b }'
}
