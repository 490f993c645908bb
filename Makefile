# Set-up and everyday commands. `make demo` and `make test` work on a fresh Debian 12 machine:
# both install the missing packages first (as root; otherwise they print the apt-get line).

PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            python3-dev libboost-dev libboost-python-dev libopenscenegraph-dev libpugixml-dev libinih-dev \
            xvfb xauth libgl1-mesa-dri clang libclang-rt-14-dev valgrind \
            libopenmpi-dev openmpi-bin libxxhash-dev
JOBS ?= $(shell nproc)
# How long `make fuzz` runs each fuzz target; `make test` runs them for 20 seconds each.
FUZZ_SECONDS ?= 60

.PHONY: deps build test demo bench fuzz clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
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

test: build
	$(MAKE) fuzz FUZZ_SECONDS=20
	ctest --preset default -j $(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

demo: build
	./examples/run-demo.sh build

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./bench/run-bench.sh build-release

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./fuzz/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-release build-asan build-fuzz
