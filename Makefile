# Thin front door over CMake: `make run` and `make test` are all a newcomer needs.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all build run test test-sanitize install bench fuzz tidy clean format

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/studentdb

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

$(SANITIZE_DIR)/CMakeCache.txt:
	cmake -S . -B $(SANITIZE_DIR) $(GENERATOR) -DSTUDENTDB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

test-sanitize: $(SANITIZE_DIR)/CMakeCache.txt
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure --no-tests=error -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(or $(PREFIX),$(CURDIR))

BENCH_DIR ?= build-bench

# Builds the benchmarks optimised into $(BENCH_DIR) and runs them: the listings in process, then
# the whole program side by side with the sqlite3 shell. Not part of `make test`.
bench:
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DSTUDENTDB_BENCH=ON -DSTUDENTDB_TESTS=OFF \
		-DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./$(BENCH_DIR)/bench/listing_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	bench/compare_sqlite.sh $(BENCH_DIR)
	bench/file_tool_bench.sh $(BENCH_DIR)

# Builds the fuzz targets with clang into $(FUZZ_DIR) and runs each for $(FUZZ_SECONDS) seconds.
fuzz:
	FUZZ_DIR=$(FUZZ_DIR) fuzz/ci_run.sh -max_total_time=$(FUZZ_SECONDS)

# clang-tidy on every source file of src/, with the compile commands of $(BUILD_DIR).
tidy:
	TIDY_BUILD_DIR=$(BUILD_DIR) tools/tidy.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(FUZZ_DIR)
