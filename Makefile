# Thin front door over CMake: `make run` and `make test` are all a newcomer needs. Each first
# installs the Debian packages it lacks (tools/install-deps.sh, list in tools/packages.txt): the
# build's for `make run`, the tests' as well for `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
DEB_DIR ?= build-deb
# Where `make install` puts bin/studentdb: /usr/local for root, ~/.local for anyone else.
PREFIX ?= $(if $(filter 0,$(shell id -u)),/usr/local,$(HOME)/.local)

.PHONY: all build run test test-sanitize install deb bench check-averages fuzz tidy clean format

all: build

# The programs alone: the two commands and the workbook helper that studentdb-file runs. The
# tests and the fuzz runner, when the directory is configured with them, are built by `make test`.
PROGRAMS := studentdb studentdb-file studentdb-file-xlsx

build:
	@tools/install-deps.sh build
	@tools/configure.sh $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMS) manual_pages

run: build
	./$(BUILD_DIR)/studentdb

# STUDENTDB_WERROR=ON (a make variable or in the environment, as CI sets it) makes every compiler
# warning an error in the builds of `make test` and `make test-sanitize`; the setting is kept in
# the build directory's cache until it is given again.
WERROR_ARG := $(if $(STUDENTDB_WERROR),-DSTUDENTDB_WERROR=$(STUDENTDB_WERROR))
# Sets it in a build directory that is already configured (a new one takes it from configure.sh).
define apply_werror
$(if $(WERROR_ARG),cmake -S . -B $(1) $(WERROR_ARG) >/dev/null)
endef

# A build directory configured without the tests (before GoogleTest was installed) is configured
# again, so the run never ends on "No tests were found".
test:
	@tools/install-deps.sh test
	@tools/configure.sh --tests $(BUILD_DIR) $(WERROR_ARG)
	$(call apply_werror,$(BUILD_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

test-sanitize:
	@tools/install-deps.sh test
	@tools/configure.sh --tests $(SANITIZE_DIR) -DSTUDENTDB_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
		$(WERROR_ARG)
	$(call apply_werror,$(SANITIZE_DIR))
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure --no-tests=error -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A Debian package of the three programs, their manual pages and the bash completion of
# studentdb-file, built optimised and without the tests in $(DEB_DIR):
# $(DEB_DIR)/studentdb_1.0_<architecture>.deb, to install with `apt-get install ./studentdb_*.deb`.
deb:
	@tools/install-deps.sh deb
	@tools/configure.sh $(DEB_DIR) -DSTUDENTDB_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEB_DIR) -j $(JOBS) --target $(PROGRAMS) manual_pages
	cd $(DEB_DIR) && cpack -G DEB

BENCH_DIR ?= build-bench

# Builds the benchmarks optimised into $(BENCH_DIR) and runs them: the listings in process, then
# the speed goals (instructions per row, terminal bytes, write calls, the whole program side by
# side with the sqlite3 shell, a 1,000,000-record file), each figure beside its goal; fails when
# a goal is missed (both scripts run either way). What it needs (valgrind, strace, tmux, sqlite3,
# Google Benchmark, ...) is installed first, as for `make run`. Not part of `make test`.
bench:
	@tools/install-deps.sh bench
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DSTUDENTDB_BENCH=ON -DSTUDENTDB_TESTS=OFF \
		-DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./$(BENCH_DIR)/bench/listing_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
	status=0; bench/goals.sh $(BENCH_DIR) || status=1; \
		bench/file_tool_bench.sh $(BENCH_DIR) || status=1; exit $$status

# Checks every float that the fast average path claims against snprintf's %g (all 2^32 bit
# patterns walked, on every core; a few seconds to a minute). Not part of `make test`.
check-averages:
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DSTUDENTDB_BENCH=ON -DSTUDENTDB_TESTS=OFF \
		-DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target check_averages
	./$(BENCH_DIR)/bench/check_averages

# Builds the fuzz targets with clang into $(FUZZ_DIR) and runs each for $(FUZZ_SECONDS) seconds.
fuzz:
	FUZZ_DIR=$(FUZZ_DIR) fuzz/ci_run.sh -max_total_time=$(FUZZ_SECONDS)

# clang-tidy on every source file of src/ and tests/, with the compile commands of $(BUILD_DIR).
tidy:
	TIDY_BUILD_DIR=$(BUILD_DIR) tools/tidy.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(DEB_DIR)
