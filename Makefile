# Vorkatt: the two set-up commands are `make run` and `make test`; each installs what is
# missing first (scripts/install-deps.sh). Everything builds into build/.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_RUNS  ?= 100000
ARGS       ?=

XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
# No recovery and no leaks: the first sanitizer report fails the test that caused it.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

.PHONY: all deps build run test test-asan fuzz bench clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ ! -x $(BUILD)/vorkatt ]; then \
	  echo "make run: the demo program ($(BUILD)/vorkatt) does not exist yet; only the libraries, tools and tests are built."; \
	  exit 1; \
	fi
	cd $(BUILD)/run && ../vorkatt $(ARGS)

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORKATT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, ASan + UBSan). Each runs FUZZ_RUNS inputs from its seed corpus
# under fuzz/corpus/<target>; `make fuzz FUZZ_RUNS=1000000` is the release check.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKATT_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for target in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  name=$$(basename $$target); \
	  mkdir -p fuzz/corpus-run/$$name; \
	  echo "== $$name ($(FUZZ_RUNS) runs)"; \
	  $(SANITIZER_ENV) $$target -runs=$(FUZZ_RUNS) -print_final_stats=1 \
	    fuzz/corpus-run/$$name fuzz/corpus/$$name 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' || exit 1; \
	done

bench: build
	@for program in $(BUILD)/bench/bench_*; do \
	  [ -x $$program ] || continue; \
	  echo "== $$(basename $$program)"; \
	  (cd $(BUILD)/bench && ./$$(basename $$program)) || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) fuzz/corpus-run
