# Front door: each target installs the dependencies first.
BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_BENCH ?= build-bench
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: deps configure build test check demo bench fuzz format format-check options-reference clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLA_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The end-to-end tests run again east of UTC and in a zone with summer time: a test that
# sets its own TZ keeps it, the others run in the zone given.
TEST_ZONES ?= Asia/Tokyo America/New_York

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD) && for zone in $(TEST_ZONES); do \
	  echo "End-to-end tests under TZ=$$zone"; \
	  TZ=$$zone ctest --output-on-failure -j $(JOBS) -L e2e || exit 1; \
	done

check: format-check test
	@cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELLA_WERROR=ON -DVELLA_SANITIZE=ON -DVELLA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_SAN) -j $(JOBS)
	@cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)
	@FUZZ_SECONDS=10 JOBS=$(JOBS) scripts/fuzz $(BUILD_FUZZ)

demo: build
	@scripts/demo $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELLA_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_BENCH) -j $(JOBS)
	@scripts/bench $(BUILD_BENCH)

format:
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

# The tree stays as `make format` leaves it: any drift from .clang-format fails the check.
format-check: deps
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# docs/options.md from the programs' option tables (the test options_reference compares them).
options-reference: build
	@scripts/options-reference $(BUILD)/bin >docs/options.md

fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz $(BUILD_FUZZ)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_BENCH) $(BUILD_FUZZ)
