# The tests' time factors of the sanitizer builds (sourced by test.sh and
# stress.sh). The tests' limits are ten times an idle run of the
# AddressSanitizer build; its test stage runs as many programs at once as
# there are cores (more than four threads to a core at times), which
# stretched start-ups to several times their idle length: 3. The
# ThreadSanitizer program does the same work 2 to 3 times slower (its idle
# start-up 13 s against 5.5 s): 8.
asan_time_scale=3
tsan_time_scale=8

# The tests' time factor for a build: K48_TEST_TIME_SCALE (the machine's,
# default 1) times the build's.
scale_times() {
  awk -v a="${K48_TEST_TIME_SCALE:-1}" -v b="$1" 'BEGIN { print a * b }'
}
