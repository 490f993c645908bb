# Set-up and everyday commands. `make demo` and `make test` work on a fresh Debian 12 machine:
# both install the missing packages first (as root; otherwise they print the apt-get line).

PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            python3-dev libboost-dev libboost-python-dev libopenscenegraph-dev libpugixml-dev libinih-dev \
            xvfb xauth libgl1-mesa-dri clang libclang-rt-14-dev valgrind xdotool \
            libcpp-httplib-dev nlohmann-json3-dev libgraphviz-dev graphviz chromium nodejs \
            libopenmpi-dev openmpi-bin libxxhash-dev locales
JOBS ?= $(shell nproc)
# How long `make fuzz` runs each fuzz target, as many side by side as JOBS; `make test` runs them
# for 20 seconds each.
FUZZ_SECONDS ?= 60

.PHONY: deps browser-deps build test demo bench fuzz clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	command -v npm >/dev/null || missing="$$missing npm"; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
	  echo "missing packages; install them with:"; \
	  echo "sudo apt-get install$$missing"; \
	  exit 1; \
	fi; \
	echo "installing:$$missing"; \
	apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The browser test's puppeteer-core, at the lockfile's versions.
browser-deps: deps
	npm ci --prefix tests/e2e/browser --no-audit --no-fund

# Every stage runs, even after one failed; a summary of the stages ends the output. The stages
# name make through a copy of $(MAKE), which make would run even under -n.
STAGE_MAKE := $(MAKE)
test: build browser-deps
	./tests/run-stages.sh "fuzzing" "$(STAGE_MAKE) fuzz FUZZ_SECONDS=20" \
	  "default suite" "ctest --preset default -j $(JOBS)" \
	  "sanitizer suite" "cmake --preset asan && cmake --build --preset asan -j $(JOBS) && ctest --preset asan -j $(JOBS)"

# Only the program: the demo needs none of the tests or benchmarks.
demo: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target dfnsphere
	./examples/run-demo.sh build

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./bench/run-bench.sh build-release

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	JOBS=$(JOBS) ./fuzz/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-release build-asan build-fuzz
