# Each step prints one line of progress; its output goes to build/log/STEP.log, whose end is
# shown if it fails. scripts/install-deps names the Debian packages of each set.
#
# build/ is shared by make run, package and test: make run and make package configure it (as the
# release preset) only when it has no configuration yet, so that after make test they reuse its
# build instead of reconfiguring and rebuilding it. Every preset sets each option it names.
STEP = scripts/step "make $@"
# Builds and test runs use every core the machine has (the presets name no count of their own).
CORES := $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(CORES)
export CTEST_PARALLEL_LEVEL ?= $(CORES)
PACKAGES = $(STEP) packages --show '^install-deps: installed' scripts/install-deps
CONFIGURE = $(STEP) configure sh -c 'test -f build/CMakeCache.txt || cmake --preset release'

.PHONY: run build package test bench bench-check fuzz check-sanitize clean

# Ctrl-C is how make run is stopped, during the build as well: the step it stops ends with
# status 130, and make run with 0, no further step run.
run:
	@$(PACKAGES) run && scripts/foreground scripts/run-window --check && $(CONFIGURE) && \
	    $(STEP) build cmake --build build --target tavrel tavrel-run-guard && \
	    scripts/foreground scripts/run-window build/guard/tavrel-run-guard build/app/tavrel || \
	    { status=$$?; [ $$status -eq 130 ] || exit $$status; }

build:
	@$(PACKAGES) run
	@$(CONFIGURE)
	@$(STEP) build cmake --build build

# Builds the .deb into build/.
package:
	@$(PACKAGES) run package
	@$(CONFIGURE)
	@$(STEP) build cmake --build build
	@$(STEP) package --show 'package: .* generated' cpack --config build/CPackConfig.cmake

test:
	@$(PACKAGES) run package test
	@$(STEP) configure cmake --preset ci
	@$(STEP) build cmake --build --preset ci
	@$(STEP) tests --show 'tests passed|tests failed' ctest --preset ci
	@$(STEP) fuzz --show '^fuzz: ' scripts/fuzz 25

# make bench prints the figures against their targets; make bench-check also fails on a miss.
# BENCH_BASELINE=CLI times an earlier tavrel-cli beside ours on 2 cores.
bench bench-check:
	@$(PACKAGES) run bench
	@$(STEP) configure cmake --preset bench
	@$(STEP) build cmake --build --preset bench
	@scripts/bench $(if $(filter bench-check,$@),--check) build-bench

# Builds the libFuzzer targets (clang) into build-fuzz/ and runs each for FUZZ_SECONDS.
FUZZ_SECONDS := 600
fuzz:
	@$(PACKAGES) run test
	@$(STEP) fuzz --show '^fuzz: ' scripts/fuzz $(FUZZ_SECONDS)

# Builds and runs the engine and its tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# in build-asan/, then the engine, the window and their tests under ThreadSanitizer, in build-tsan/
# (Qt itself is not built for it, so what happens inside Qt's own code is not checked).
check-sanitize:
	@$(PACKAGES) run test
	@$(STEP) asan-configure cmake --preset asan
	@$(STEP) asan-build cmake --build --preset asan
	@$(STEP) asan-tests --show 'tests passed|tests failed' ctest --preset asan
	@$(STEP) tsan-configure cmake --preset tsan
	@$(STEP) tsan-build cmake --build --preset tsan
	@$(STEP) tsan-tests --show 'tests passed|tests failed' ctest --preset tsan

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz
