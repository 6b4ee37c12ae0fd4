# Vorkatt: the two set-up commands are `make run` and `make test`; each installs what is
# missing first (scripts/install-deps.sh). Everything builds into build/.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_RUNS  ?= 100000
# When set, every fuzz target runs for this many seconds instead of FUZZ_RUNS inputs.
FUZZ_SECONDS ?=
ARGS       ?=
# make check-fresh: the Debian release to prove (bookworm or trixie); empty for both.
DEBIAN     ?=
# make install: where the program goes (DESTDIR is honoured for staging).
PREFIX     ?= /usr/local
# make soak: simulated minutes, the fixed frame time (ms; 10 physics steps of 12 ms each), the
# random script's seed, and more environment for the program. SOAK_ENV=GALLIUM_NOOP=1 (Mesa's
# no-op driver: the program's own work without drawing) is four times faster but only for
# short soaks: that driver keeps about 0.8 MB per frame, 24 GB after 30000 frames.
SOAK_MINUTES  ?= 60
SOAK_FRAME_MS ?= 120
SOAK_SEED     ?= 1
SOAK_ENV      ?=

XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
# No recovery and no leaks: the first sanitizer report fails the test that caused it.
# intercept_tls_get_addr=0: the leak checker's own record of the GL driver's dynamic TLS blocks
# made its stop-the-world tracer crash at exit (SIGSEGV at a small address, in 1 of 5 runs of a
# GL test) after the test had passed; without it those blocks are still found through the
# thread's DTV, so nothing is reported as leaked that was not before.
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
# The demo run by a target: headless message boxes, no sound device.
RUN_ENV = VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy
# settings.dat for the keyboard, windowed, shadows off or on.
SETTINGS_SHADOWS_OFF = '\010\010\002\012'
SETTINGS_SHADOWS_ON  = '\010\011\002\012'

.PHONY: all deps build run install uninstall deb readme-picture test check-fresh test-asan asan-run fuzz bench soak clean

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

# The program, the asset tool, the package, the menu entry, the icons, the manual pages and the
# AppStream file below PREFIX. The list of what was installed is kept as build/installed-files.txt
# for make uninstall (CMake's own install_manifest.txt is rewritten by every install, the tests'
# too).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

uninstall:
	@[ -f $(BUILD)/installed-files.txt ] || { echo "make uninstall: nothing was installed from $(BUILD)"; exit 1; }
	@while read -r file || [ -n "$$file" ]; do rm -fv "$$file"; done < $(BUILD)/installed-files.txt
	@rmdir "$(DESTDIR)$(PREFIX)/share/vorkatt" 2>/dev/null || true
	@rm -f $(BUILD)/installed-files.txt

# A Debian package of the same files below /usr: build/vorkatt_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/vorkatt_*.deb

# The picture at the top of the README: the tank on the terrain with shadows on, seen from a
# raised camera, from a scripted run (docs/vorkatt.jpg).
readme-picture: build
	@rm -rf $(BUILD)/readme-picture && mkdir -p $(BUILD)/readme-picture
	@cp $(BUILD)/run/vorkatt.dat $(BUILD)/readme-picture/
	@printf $(SETTINGS_SHADOWS_ON) > $(BUILD)/readme-picture/settings.dat
	cd $(BUILD)/readme-picture && $(RUN_ENV) $(XVFB) $(abspath $(BUILD))/vorkatt --frames 260 --frame-ms 12 \
	  --script $(CURDIR)/docs/readme-picture.script --screenshot picture.png
	convert $(BUILD)/readme-picture/picture.png -strip -quality 88 docs/vorkatt.jpg

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

# The two set-up commands proved on a fresh Debian: a minbase root (debootstrap, cached outside
# the clone for a week), a clean clone of HEAD, `make test` inside as root, then the .deb built
# there installed, run and removed in a second fresh root. DEBIAN=bookworm (12) or trixie (13);
# without it both, one after the other.
check-fresh:
	@./scripts/check-fresh.sh $(DEBIAN)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORKATT_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure -j $(JOBS)

# The whole program in the sanitizer build: load, 2000 frames of bench/sanitizer-drive.script
# with shadows on (debug view, drags, pause, screenshot, resets), shutdown. Any ASan or UBSan
# report or leak ends it with an error; the soak checker then judges the run's trace.
asan-run: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORKATT_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS) --target vorkatt vorkatt-soak vorkatt_package
	@rm -rf $(ASAN_BUILD)/asan-run && mkdir -p $(ASAN_BUILD)/asan-run
	@cp $(ASAN_BUILD)/run/vorkatt.dat $(ASAN_BUILD)/asan-run/
	@printf $(SETTINGS_SHADOWS_ON) > $(ASAN_BUILD)/asan-run/settings.dat
	@echo "== asan-run: 2000 frames of 12 ms, shadows on, ASan + UBSan + LeakSanitizer"
	cd $(ASAN_BUILD)/asan-run && $(SANITIZER_ENV) $(RUN_ENV) $(XVFB) $(abspath $(ASAN_BUILD))/vorkatt \
	  --frames 2000 --frame-ms 12 --script $(CURDIR)/bench/sanitizer-drive.script --stats stats.json
	cd $(ASAN_BUILD)/asan-run && $(SANITIZER_ENV) $(abspath $(ASAN_BUILD))/vorkatt-soak check stats.json --frame-ms 12
	@echo "asan-run: no sanitizer report, no leak"

# libFuzzer targets (clang, ASan + UBSan). Each runs FUZZ_RUNS inputs (or FUZZ_SECONDS seconds)
# from its seed corpus under fuzz/corpus/<target>; `make fuzz FUZZ_RUNS=1000000` is the release
# check, `make fuzz FUZZ_SECONDS=30` the short pass CI makes.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKATT_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vorkatt_fuzz_targets
	@limit="$(if $(FUZZ_SECONDS),-max_total_time=$(FUZZ_SECONDS),-runs=$(FUZZ_RUNS))"; \
	for target in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  name=$$(basename $$target); \
	  mkdir -p fuzz/corpus-run/$$name; \
	  echo "== $$name ($$limit)"; \
	  status=0; \
	  $(SANITIZER_ENV) $$target $$limit -print_final_stats=1 \
	    fuzz/corpus-run/$$name fuzz/corpus/$$name > $(FUZZ_BUILD)/$$name.log 2>&1 || status=$$?; \
	  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done' $(FUZZ_BUILD)/$$name.log; \
	  if [ $$status -ne 0 ]; then tail -n 60 $(FUZZ_BUILD)/$$name.log; echo "$$name failed (status $$status)"; exit 1; fi; \
	done

bench: build
	@for program in $(BUILD)/bench/bench_*; do \
	  [ -x $$program ] || continue; \
	  echo "== $$(basename $$program)"; \
	  (cd $(BUILD)/bench && ./$$(basename $$program)) || exit 1; \
	done

# Random driving, turret turning, dragging, camera moves and switches for SOAK_MINUTES simulated
# minutes in one run of the program, drawn by llvmpipe at 1024 x 768, then the checker: no NaN,
# the hull never more than 1 unit below the terrain, joint pivots under 0.5 units apart, with
# the run's figures. Not part of `make test`.
soak: build
	@rm -rf $(BUILD)/soak && mkdir -p $(BUILD)/soak
	@cp $(BUILD)/run/vorkatt.dat $(BUILD)/soak/
	@printf $(SETTINGS_SHADOWS_OFF) > $(BUILD)/soak/settings.dat
	@frames=$$(( $(SOAK_MINUTES) * 60000 / $(SOAK_FRAME_MS) )); \
	echo "== soak: seed $(SOAK_SEED), $$frames frames of $(SOAK_FRAME_MS) ms $(SOAK_ENV)"; \
	$(BUILD)/vorkatt-soak script $(BUILD)/soak/soak.script --seed $(SOAK_SEED) --frames $$frames \
	  --frame-ms $(SOAK_FRAME_MS) && \
	cd $(BUILD)/soak && $(RUN_ENV) $(SOAK_ENV) $(XVFB) $(abspath $(BUILD))/vorkatt --frames $$frames \
	  --frame-ms $(SOAK_FRAME_MS) --script soak.script --stats soak.json && \
	$(abspath $(BUILD))/vorkatt-soak check soak.json --frame-ms $(SOAK_FRAME_MS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) fuzz/corpus-run
