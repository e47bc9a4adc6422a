# Top-level entry points. Everything is built with CMake into build/ (the
# programs and the tests), build-asan/ (sanitizer run), build-bench/
# (benchmarks) and build-fuzz/ (fuzz targets).
.PHONY: all deps test-deps configure demo pictures test test-sanitize bench fuzz install uninstall package clean \
        deps-arm64 build-arm64 test-arm64

JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX ?= /usr/local
DESTDIR ?=

# The three programs and their manual pages: what `make`, `make install` and
# `make package` need (the tests are built by `make test`).
PROGRAM_TARGETS := rondelay numfix plotsvg polar_docs

# Debian packages that building and running the programs need (make demo);
# installed only when missing. plotsvg paints its PNG pictures with cairo
# (found by pkg-config), its texts in DejaVu Sans.
DEB_PACKAGES := cmake g++ ninja-build pkg-config libcairo2-dev fonts-dejavu-core libmpfr-dev libgmp-dev
# What the tests, the benchmarks and the fuzzing add (make test): GoogleTest
# and Google Benchmark, clang (libFuzzer), the picture and document checks
# (xmllint, rsvg-convert as the tests' reference renderer of the SVG,
# python3), mawk for the benchmarks, the package and
# manual page checks (dpkg-shlibdeps, man, mandoc, lintian, file), and sshd,
# ssh, GNU parallel and rsync (its file transfer) for the test that runs the
# batch recipe across ssh.
TEST_DEB_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev clang libxml2-utils librsvg2-bin mawk python3 \
                     dpkg-dev man-db mandoc lintian file openssh-server openssh-client parallel rsync

# `make`, `make install` and `make package` install no packages: what they
# need must be there (`make deps` installs it). `make demo` and `make test`
# install what is missing first, so that they alone set up a fresh machine.
all: configure
	cmake --build build -j $(JOBS) --target $(PROGRAM_TARGETS)

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

# The test tools (TEST_DEB_PACKAGES, as make deps installs its own), then
# packages only the browser tests need (plotsvg's picture and its page in
# headless Chromium; the page's test runs under node, with npm to install
# it): those are installed when the package source can be reached within
# TEST_DEPS_SECONDS, and a failed install only makes those tests skip. Node
# and npm from Debian only where there is no npm at all (another node
# package may bring its own).
OPTIONAL_TEST_DEB_PACKAGES := chromium $(if $(shell command -v npm 2>/dev/null),,nodejs npm)
TEST_DEPS_SECONDS ?= 900
# The page's test drives Chromium with puppeteer-core from the npm registry,
# as pinned in tests/plotsvg/page/package-lock.json: installed by npm ci into
# build-node/ (again only when the lock file changed), never with a browser
# of its own. Where npm or the registry cannot be reached that test skips.
NODE_TEST_DIR := tests/plotsvg/page
test-deps: deps
	@missing=$$(for p in $(TEST_DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the test tools:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
	@missing=$$(for p in $(OPTIONAL_TEST_DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing for the tests:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  { $$SUDO timeout $(TEST_DEPS_SECONDS) sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq '"$$missing" \
	    || echo "Could not install" $$missing "- the tests that need them are skipped"; }; \
	fi
	@if ! command -v npm >/dev/null 2>&1; then \
	  echo "npm is missing: the browser test of plotsvg's page is skipped"; \
	elif cmp -s $(NODE_TEST_DIR)/package-lock.json build-node/package-lock.json \
	     && [ -d build-node/node_modules/puppeteer-core ]; then :; \
	else \
	  echo "Installing puppeteer-core for the tests (npm ci in build-node/)"; \
	  mkdir -p build-node && cp $(NODE_TEST_DIR)/package.json $(NODE_TEST_DIR)/package-lock.json build-node/ && \
	  { ( cd build-node && PUPPETEER_SKIP_DOWNLOAD=1 timeout $(TEST_DEPS_SECONDS) \
	      npm ci --ignore-scripts --no-audit --no-fund --loglevel=error ) \
	    || { rm -rf build-node/node_modules; \
	         echo "Could not install puppeteer-core - the browser test of plotsvg's page is skipped"; }; }; \
	fi

# STRICT=ON: warnings are errors, with -Wshadow and -Wconversion. On by
# default in CI (which sets CI=true), off for a user's build.
STRICT ?= $(if $(filter true,$(CI)),ON,OFF)
# TESTS=ON (make test): the tests are built, and a missing GoogleTest stops
# the configuration; otherwise they are built when GoogleTest is there.
TESTS ?= OFF
configure:
	@command -v cmake >/dev/null 2>&1 || { echo "cmake is missing: run 'make deps' (or 'make demo')"; exit 1; }
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLAR_STRICT=$(STRICT) \
	  $(if $(filter ON,$(TESTS)),-DPOLAR_REQUIRE_TESTS=ON)

# The main job: convert the bundled antenna pattern to a polar scatter plot.
# Only the programs are built (not the tests): well within a minute.
# The README's pictures (docs/antenna_polar.png, docs/antenna_polar_alt.png),
# drawn afresh from examples/ by the programs just built; a test compares
# the committed ones with a fresh drawing.
pictures: all
	tools/draw_pictures.sh build/bin/rondelay build/bin/plotsvg docs

demo:
	@$(MAKE) --no-print-directory deps
	@$(MAKE) --no-print-directory all
	@mkdir -p out
	@rm -f out/antenna_polar.dat
	build/bin/rondelay examples/antenna.dat out/antenna_polar.dat 0 -40 4 10 0 360
	build/bin/plotsvg out/antenna_polar.dat out/antenna_polar.svg
	@echo "Polar scatter plot written to out/antenna_polar.dat"
	@echo "Its SVG preview written to out/antenna_polar.svg"

# All tests (the soak test is left to CI: label "soak").
test:
	@$(MAKE) --no-print-directory test-deps
	@$(MAKE) --no-print-directory configure TESTS=ON
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS) -LE soak

# The whole suite once more under AddressSanitizer and UBSan, soak included.
test-sanitize: test-deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPOLAR_SANITIZE=ON -DPOLAR_STRICT=$(STRICT) \
	  -DPOLAR_REQUIRE_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPOLAR_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b; done
	@for s in bench/*.sh; do [ -f $$s ] && { echo "== $$s"; bash $$s build-bench/bin; }; done; true

# Each fuzz target briefly (FUZZ_SECONDS each) on a copy of its seed corpus.
FUZZ_SECONDS ?= 30
fuzz:
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPOLAR_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for b in build-fuzz/tests/fuzz/fuzz_*; do \
	  name=$$(basename $$b); corpus=tests/fuzz/$${name#fuzz_}_corpus; \
	  work=build-fuzz/corpus/$$name; mkdir -p $$work; \
	  [ -d $$corpus ] && cp -r $$corpus/. $$work/ || true; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$b -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$work; \
	done

# Into $(DESTDIR)$(PREFIX); what was installed is listed in
# build/install_manifest.txt, and `make uninstall` (with the same DESTDIR)
# removes exactly that.
install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -P build/uninstall.cmake

# The Debian package, into build/package/.
package: all
	cd build && cpack -G DEB

# The arm64 cross build (build-arm64/, programs in build-arm64/bin/) with
# Debian's aarch64 cross compiler, its tests run under qemu-user. The arm64
# libraries come from Debian's arm64 architecture, added to dpkg when
# missing. GoogleTest is built from /usr/src/googletest (package googletest)
# inside the cross build.
ARM64_DEB_PACKAGES := g++-aarch64-linux-gnu qemu-user googletest \
                      libgmp-dev:arm64 libmpfr-dev:arm64 libcairo2-dev:arm64
deps-arm64:
	@SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	if ! dpkg --print-foreign-architectures | grep -qx arm64; then \
	  echo "Adding the arm64 architecture to dpkg"; \
	  $$SUDO dpkg --add-architecture arm64 && $$SUDO apt-get update -qq || exit 1; \
	  updated=1; \
	fi; \
	missing=$$(for p in $(ARM64_DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  { [ -n "$$updated" ] || $$SUDO apt-get update -qq; } && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=300 $$missing; \
	fi

# The native build's optimisation without its debug information, which
# nobody reads under the emulator and which costs a third of the compile time.
ARM64_OPT_FLAGS := -O2 -DNDEBUG
build-arm64:
	@$(MAKE) --no-print-directory test-deps deps-arm64
	cmake -S . -B build-arm64 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLAR_STRICT=$(STRICT) \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(ARM64_OPT_FLAGS)" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(ARM64_OPT_FLAGS)" \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake -DPOLAR_REFERENCE_BIN=$(CURDIR)/build/bin
	cmake --build build-arm64 -j $(JOBS)

# The arm64 tests under qemu-user, then (label crossbuild) the same random
# plot files and numfix inputs through build/bin and build-arm64/bin,
# compared byte for byte. Left out under qemu-user, with the reason:
#   ConsoleMode.CtrlBackslash...: qemu-user writes its own "uncaught target
#     signal 3 (Quit)" line on the terminal before the program ends;
#   ...TooLittleMemoryIsRunTimeError203, ...AnyAddressSpaceLimitEndsWith0Or1:
#     an address-space limit (RLIMIT_AS) stops qemu-user itself, which
#     reserves the guest's address space;
#   ...RondelaySigtermAndHaltAtTheMenu: it types the key 100 ms after the
#     program has taken its input and counts on the conversion having caught
#     up by then; under the emulator the earlier curves may still be in hand,
#     the menu comes a curve early and the rest of the input is never read;
#   ClosedStandardStreams...: the python wrapper and qemu-user start before
#     the program with the descriptors closed, and what they open may take
#     them: the test would see the emulator's descriptors, not the program's;
#   AnyAddressSpaceLimitEndsWith0Or1: the emulator's own address space
#     counts under ulimit -v;
#   install., docs., layers., ReadmePictures.: the tree, the manual pages,
#     the package and the README's pictures, the same for both builds (make
#     test runs them);
#   ProgressLine.OnATerminalPausedByTheMenu...: its waits for the line are
#     timed for a native run; under the emulator on a busy machine it failed
#     once in three runs (the line's logic is the same on every machine);
#   batches.: GNU parallel over ssh, whose bytes are rondelay's, compared
#     for both builds by crossbuild.same_bytes (make test runs it);
#   label soak: the long soak runs in make test-sanitize; the random files
#     of the comparison cover the same shapes here.
ARM64_CTEST_EXCLUDE := ConsoleMode\.CtrlBackslash|TooLittleMemoryIsRunTimeError203|AnyAddressSpaceLimitEndsWith0Or1|RondelaySigtermAndHaltAtTheMenu|ClosedStandardStreams|^install\.|^docs\.|^layers\.|^batches\.|ReadmePictures\.|ProgressLine\.OnATerminalPausedByTheMenu
test-arm64: build-arm64
	@$(MAKE) --no-print-directory configure
	cmake --build build -j $(JOBS) --target rondelay numfix plotsvg
	ctest --test-dir build-arm64 --output-on-failure -j $(JOBS) -LE soak \
	  -E '$(ARM64_CTEST_EXCLUDE)'

clean:
	rm -rf build build-arm64 build-asan build-bench build-fuzz build-node out
