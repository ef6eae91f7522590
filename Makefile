# The front door: `make run` builds zcurve and starts it at the terminal,
# `make test` builds it and runs every test.
.PHONY: all deps build run test bench clean

all: build

# Installs the Debian packages the build and the tests need, when missing.
deps:
	.ci/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	./build/release/zcurve

test: build
	ctest --preset release

clean:
	rm -rf build

bench: build
	bench/run.sh build/release
