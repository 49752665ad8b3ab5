# Omniburn - the two commands a new user needs are `make run` and `make test`.
# Both install what is missing, configure and build first.

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-tsan test-fonts fuzz bench package clean

all: build

deps:
	@scripts/deps

# CMAKE_ARGS: more settings for every build folder (.ci/run: -DOMNIBURN_WERROR=ON).
CMAKE_ARGS ?=

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own (at -O1, without the benchmarks); the one known leak
# outside our code is suppressed by name.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -Wno-dev -DOMNIBURN_SANITIZE=address,undefined $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

# The tests that run threads of our code (CTest label "threads":
# tests/README.md), built with ThreadSanitizer in a folder of their own: the
# folder holds only those test programs and what they run.
TSAN_BUILD ?= build-tsan
# Qt's libraries are not instrumented: what they do inside is theirs
# (tests/sanitizers/threads.supp), and QProcess forks a process with threads
# before it runs the program. The build runs programs too (the window's
# images), so it gets the same options.
TSAN_ENV = TSAN_OPTIONS=ignore_noninstrumented_modules=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/threads.supp

test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -Wno-dev -DOMNIBURN_SANITIZE=thread $(CMAKE_ARGS) >/dev/null
	@$(TSAN_ENV) cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && $(TSAN_ENV) QT_QPA_PLATFORM=offscreen ctest -L threads --output-on-failure --timeout 900 -j $(JOBS)

# The widget tests (CTest label "widgets") of $(BUILD) once more with the
# fonts of the Debian package FONTS added to the machine's, through a
# fontconfig file of their own (scripts/with-fonts): a test that counts on
# one font's metrics fails here first.
FONTS ?= fonts-noto-mono

test-fonts: build
	cd $(BUILD) && $(CURDIR)/scripts/with-fonts $(FONTS) -- env QT_QPA_PLATFORM=offscreen \
		ctest -L widgets --output-on-failure --timeout 600 -j $(JOBS)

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
