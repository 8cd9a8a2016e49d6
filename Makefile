# Entry points: `make demo` and `make test` set up a fresh Debian machine
# (missing packages via apt-get), configure, build and run.
BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo bench sim tsan fuzz fuzz-build fuzz-smoke clean package package-test

# Fuzzing: a small clang build of just the fuzz targets and what they reach.
FUZZ_DIR           ?= $(BUILD_DIR)/fuzz
FUZZ_SECONDS       ?= 90
FUZZ_SMOKE_SECONDS ?= 5

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DVV7_SANITIZE=ON -DVV7_BUILD_BENCH=OFF $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# threaded suites (label "concurrency") again under ThreadSanitizer.
test: build tsan fuzz-smoke
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash scripts/run-demo.sh $(BUILD_DIR)

# The simulator alone, with its browser view, until Ctrl-C: log in your own
# program at 127.0.0.1:$(SIM_PORT) and watch the arm at http://127.0.0.1:$(VIEWER_PORT)/.
SIM_PORT    ?= 8899
VIEWER_PORT ?= 8090
CONTROL_PORT ?= 0
sim: build
	$(BUILD_DIR)/sim/robot-sim --port $(SIM_PORT) --http-port $(VIEWER_PORT) --control-port $(CONTROL_PORT)

bench: deps
	cmake -S . -B $(BUILD_DIR)/release -DCMAKE_BUILD_TYPE=Release -DVV7_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)/release -j $(JOBS)
	bash scripts/run-benchmarks.sh $(BUILD_DIR)/release

# Only the programs that hold threaded suites (whole programs, or suites named
# *Concurrency*) are built under ThreadSanitizer.
TSAN_TARGETS ?= robot-sim test_transport test_core test_sim test_motion test_facade test_capi
tsan: deps
	cmake -S . -B $(BUILD_DIR)/tsan -DVV7_TSAN=ON -DVV7_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR)/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD_DIR)/tsan && ctest --output-on-failure -j $(JOBS) -L concurrency

fuzz-build: deps
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each target briefly over its committed corpus: a decoder that crashes fails the run.
fuzz-smoke: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS) $(FUZZ_DIR)/smoke

# Each target for FUZZ_SECONDS (default 90 s each, three minutes in all).
fuzz: fuzz-build
	bash scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Debian packages (libverivovarov7-1, libverivovarov7-dev, python3-verivovarov7,
# verivovarov7-sim) from a Release tree without sanitizers, into $(PACKAGE_DIR).
PACKAGE_DIR ?= $(BUILD_DIR)/package
package:
	@bash scripts/install-deps.sh --package
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVV7_SIM_INSTALLED_WEB_ROOT=ON -DVV7_BUILD_TESTS=OFF -DVV7_BUILD_BENCH=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack

# Installs the packages on this machine, uses them, and purges them again.
package-test: package
	bash scripts/package-test.sh $(PACKAGE_DIR)

clean:
	rm -rf $(BUILD_DIR)
