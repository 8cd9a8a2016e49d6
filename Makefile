# Entry points: `make demo` and `make test` set up a fresh Debian machine
# (missing packages via apt-get), configure, build and run.
#
# Build trees, all under BUILD_DIR:
#   build/release  optimised, no sanitizers: the demo, `make sim`, `make bench`
#   build          AddressSanitizer + UndefinedBehaviorSanitizer: every test (`make test`)
#   build/tsan     ThreadSanitizer: only the threaded suites (`make test`, `make tsan`)
#   build/fuzz     clang-14 with libFuzzer: `make fuzz`
BUILD_DIR   ?= build
RELEASE_DIR ?= $(BUILD_DIR)/release
TSAN_DIR    ?= $(BUILD_DIR)/tsan
JOBS        ?= $(shell nproc)
# Most tests spend their time waiting on the simulator's timers and sockets,
# so twice as many tests as cores keep both cores busy.
TEST_JOBS   ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-build asan-build tsan-build demo demo-build release-configure \
	library simulator python bench sim tsan fuzz fuzz-build fuzz-smoke clean package package-test

# Fuzzing: a small clang build of just the fuzz targets and what they reach.
FUZZ_DIR           ?= $(BUILD_DIR)/fuzz
FUZZ_SECONDS       ?= 90
FUZZ_SMOKE_SECONDS ?= 5

deps:
	@bash scripts/install-deps.sh --all

# ---- The demo: an optimised tree with only what the demo runs ----

DEMO_TARGETS ?= robot-sim demo verivovarov7 servo_circle

release-configure:
	@bash scripts/install-deps.sh --demo
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVV7_BUILD_TESTS=OFF $(CMAKE_FLAGS)

demo-build: release-configure
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target $(DEMO_TARGETS)

demo: demo-build
	bash scripts/run-demo.sh $(RELEASE_DIR)

# Parts on their own, in the optimised tree.
library: release-configure
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target verivovarov7_core verivovarov7_shared
simulator: release-configure
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target robot-sim
python: release-configure
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target verivovarov7

# The simulator alone, with its browser view, until Ctrl-C: log in your own
# program at 127.0.0.1:$(SIM_PORT) and watch the arm at http://127.0.0.1:$(VIEWER_PORT)/.
SIM_PORT    ?= 8899
VIEWER_PORT ?= 8090
CONTROL_PORT ?= 0
sim: simulator
	$(RELEASE_DIR)/sim/robot-sim --port $(SIM_PORT) --http-port $(VIEWER_PORT) --control-port $(CONTROL_PORT)

bench:
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVV7_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/run-benchmarks.sh $(RELEASE_DIR)

# ---- The tests: every test under ASan+UBSan, the threaded suites under TSan ----

configure:
	@bash scripts/install-deps.sh --test
	cmake -S . -B $(BUILD_DIR) -DVV7_SANITIZE=ON -DVV7_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake -S . -B $(TSAN_DIR) -DVV7_TSAN=ON -DVV7_BUILD_BENCH=OFF $(CMAKE_FLAGS)

# Both trees in one make so that they share the JOBS slots: while one tree
# waits on a long link or its last compilations, the other fills the cores.
# ('+' hands the job server down to the cmake builds.)
asan-build:
	+cmake --build $(BUILD_DIR) --target vv7_tests
tsan-build:
	+cmake --build $(TSAN_DIR) --target vv7_tests
test-build: configure
	$(MAKE) -j $(JOBS) asan-build tsan-build

build: test-build

test: test-build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(TEST_JOBS) -L concurrency

# The threaded suites alone, under ThreadSanitizer.
tsan:
	@bash scripts/install-deps.sh --test
	cmake -S . -B $(TSAN_DIR) -DVV7_TSAN=ON -DVV7_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target vv7_tests
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(TEST_JOBS) -L concurrency

# ---- Fuzzing (not part of `make test`, which replays the committed inputs) ----

fuzz-build:
	@bash scripts/install-deps.sh --fuzz
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each target briefly over its committed corpus: a decoder that crashes fails the run.
fuzz-smoke: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS) $(FUZZ_DIR)/smoke

# Each target for FUZZ_SECONDS (default 90 s each, three minutes in all).
fuzz: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Debian packages (libverivovarov7-1, libverivovarov7-dev, python3-verivovarov7,
# verivovarov7-sim, verivovarov7-gateway) built by debhelper from debian/ (Debian's hardening flags,
# symbols checked against debian/libverivovarov7-1.symbols), into $(PACKAGE_DIR);
# the build tree is $(PACKAGE_DIR)/tree. debhelper's staging folders under
# debian/ are emptied first, so that every run packages what this build installs.
PACKAGE_DIR ?= $(BUILD_DIR)/package
DEBHELPER_CLEAN = rm -rf debian/tmp debian/.debhelper debian/debhelper-build-stamp debian/files \
	debian/*.substvars debian/*.debhelper.log debian/*.debhelper \
	$(addprefix debian/,$(shell sed -n 's/^Package: //p' debian/control))
package:
	@bash scripts/install-deps.sh --package
	$(DEBHELPER_CLEAN)
	rm -f $(PACKAGE_DIR)/*.deb
	DEB_BUILD_OPTIONS="parallel=$(JOBS) nocheck" VV7_BUILD_TREE=$(PACKAGE_DIR)/tree VV7_DEB_DIR=$(PACKAGE_DIR) \
	  debian/rules binary

# Checks the packages: lintian at pedantic level, the symbols, installation on
# this machine and in a minimal Debian root (cached under $(PACKAGE_DIR)), use
# from C, C++ and Python, robot-gateway and its unit, and purge.
package-test: package
	bash scripts/package-test.sh $(PACKAGE_DIR)

clean:
	rm -rf $(BUILD_DIR)
	$(DEBHELPER_CLEAN)
