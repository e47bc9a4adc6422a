# Top-level entry points. Everything is built with CMake into build/ (tests),
# build-asan/ (sanitizer run) and build-bench/ (benchmarks).
.PHONY: all deps test-deps demo test test-sanitize bench fuzz clean

JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# Debian packages the build and the tests need; installed only when missing.
DEB_PACKAGES := cmake g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
                clang libxml2-utils librsvg2-bin mawk python3
deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

# Packages only one test needs (the browser comparison of plotsvg's picture
# uses headless Chromium). Installed for `make test` when missing and when
# the package source can be reached within TEST_DEPS_SECONDS; a failed
# install only makes that test skip.
TEST_DEB_PACKAGES := chromium
TEST_DEPS_SECONDS ?= 900
test-deps:
	@missing=$$(for p in $(TEST_DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing for the tests:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  { $$SUDO timeout $(TEST_DEPS_SECONDS) sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq '"$$missing" \
	    || echo "Could not install" $$missing "- the tests that need them are skipped"; }; \
	fi

all: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# The main job: convert the bundled antenna pattern to a polar scatter plot.
demo: all
	@mkdir -p out
	@rm -f out/antenna_polar.dat
	build/bin/rondelay examples/antenna.dat out/antenna_polar.dat 0 -40 4 10 0 360
	build/bin/plotsvg out/antenna_polar.dat out/antenna_polar.svg
	@echo "Polar scatter plot written to out/antenna_polar.dat"
	@echo "Its SVG preview written to out/antenna_polar.svg"

# All tests (the soak test is left to CI: label "soak").
test: all test-deps
	ctest --test-dir build --output-on-failure -j $(JOBS) -LE soak

# The whole suite once more under AddressSanitizer and UBSan, soak included.
test-sanitize: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPOLAR_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPOLAR_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b; done
	@for s in bench/*.sh; do [ -f $$s ] && { echo "== $$s"; bash $$s build-bench/bin; }; done; true

# Each fuzz target briefly (FUZZ_SECONDS each) on a copy of its seed corpus.
FUZZ_SECONDS ?= 30
fuzz:
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPOLAR_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for b in build-fuzz/bin/fuzz_*; do \
	  name=$$(basename $$b); corpus=tests/fuzz/$${name#fuzz_}_corpus; \
	  work=build-fuzz/corpus/$$name; mkdir -p $$work; \
	  [ -d $$corpus ] && cp -r $$corpus/. $$work/ || true; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$b -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$work; \
	done

clean:
	rm -rf build build-asan build-bench build-fuzz out
