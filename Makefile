# Thin front door over CMake. Every target installs what it needs first.
BUILD        ?= build
BUILD_SAN    ?= build-sanitize
BUILD_TSAN   ?= build-tsan
BUILD_REL    ?= build-release
BUILD_FUZZ   ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=
PREFIX       ?= /usr/local

.PHONY: all deps build install test test-sanitize test-tsan test-memcheck bench demo fuzz docs clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Headers, library, CMake package, kolvatwmv.pc, the command, the Python
# module and the system profiles under PREFIX (which may be moved later).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DKOLVAT_SANITIZE=ON -DKOLVAT_BENCH=OFF -DKOLVAT_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure --no-tests=error -j $(JOBS)

# The code that runs on several threads under ThreadSanitizer: reading with
# video decoded ahead, through the reader and through the media file object.
TSAN_TESTS ?= ReadAheadReader|ReadAheadThreads|ReadAheadFile.*_(0|5)$$|ThreadedWrite
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVAT_TSAN=ON -DKOLVAT_BENCH=OFF -DKOLVAT_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target platform_tests mediafile_tests fixtures
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD_TSAN) --output-on-failure --no-tests=error -j $(JOBS) -R '$(TSAN_TESTS)'

# The tests that read and write real media under valgrind: any invalid read
# or write, inside FFmpeg too, fails.
test-memcheck: build
	bash tests/memcheck/run $(BUILD) $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_REL) -DCMAKE_BUILD_TYPE=Release -DKOLVAT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_REL) -j $(JOBS)
	bash bench/run-all $(BUILD_REL)

# libFuzzer targets, built with clang in their own folder, each run for
# FUZZ_SECONDS on seeds made from the test media and profiles.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVAT_FUZZ=ON \
	  -DKOLVAT_TESTS=OFF -DKOLVAT_BENCH=OFF -DKOLVAT_PYTHON=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_media fuzz_collection fuzz_profile_data fuzz_imaging fuzz_wmv3
	bash fuzz/run $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The C++ reference from the public headers' comments, into $(BUILD)/docs/html;
# a warning fails it.
docs: deps
	mkdir -p $(BUILD)/docs
	( cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $(BUILD)/docs" ) | doxygen -
	@echo "docs: $(BUILD)/docs/html/index.html"

demo: build
	$(BUILD)/tools/kolvat-wmv/kolvat-wmv demo $(BUILD)/demo

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_REL) $(BUILD_FUZZ)
