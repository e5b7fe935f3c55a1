BUILD := build
JOBS := $(shell nproc)

.PHONY: deps build run test bench package clean fuzz check-sanitize

deps:
	@scripts/install-deps

build: deps
	@cmake --preset ci >/dev/null
	@cmake --build --preset ci

run: build
	@scripts/run-window $(BUILD)/app/tavrel

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@scripts/fuzz 25

# The .deb, into build/.
package: build
	@cpack --config $(BUILD)/CPackConfig.cmake

bench: build
	@scripts/bench $(BUILD)

# libFuzzer targets (clang) into build-fuzz/, each run for FUZZ_SECONDS.
FUZZ_SECONDS := 600
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The engine and its tests under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/,
# then under ThreadSanitizer, in build-tsan/.
check-sanitize: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
