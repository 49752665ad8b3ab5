# Omniburn - the two commands a new user needs are `make run` and `make test`.
# Both install what is missing, configure and build first.

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan fuzz bench package clean

all: build

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own; the one known leak outside our code is suppressed by name.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -Wno-dev -DOMNIBURN_SANITIZE=address,undefined >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

# Each fuzz target of tests/fuzz for FUZZ_SECONDS, built with clang's libFuzzer
# and both sanitizers in a folder of its own; what crashes lands in the
# target's corpus, which `make test` replays.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -Wno-dev -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DOMNIBURN_FUZZ=ON -DOMNIBURN_SANITIZE=address,undefined >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_programs
	@UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 tests/fuzz/run $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

bench: build
	@cmake --build $(BUILD) --target run_benchmarks

# The Debian packages omniburn and omniburn-dev, in $(BUILD)/ (packaging/README.md).
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
