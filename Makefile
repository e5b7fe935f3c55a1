BUILD := build
JOBS := $(shell nproc)

.PHONY: deps build run test bench clean fuzz check-sanitize

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-window $(BUILD)/app/tavrel

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@scripts/fuzz 25

bench: build
	@scripts/bench $(BUILD)

# libFuzzer targets (clang) into build-fuzz/, each run for FUZZ_SECONDS.
FUZZ_SECONDS := 600
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The engine and its tests under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/,
# then under ThreadSanitizer, in build-tsan/.
check-sanitize: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WINDOW=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" >/dev/null
	@cmake --build build-asan -j$(JOBS)
	@cd build-asan && ctest --output-on-failure -j$(JOBS)
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WINDOW=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" >/dev/null
	@cmake --build build-tsan -j$(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
