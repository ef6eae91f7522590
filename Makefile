# The front door: `make run` builds zcurve and starts it at the terminal,
# `make test` builds it and runs every test.
.PHONY: all build run test bench clean

all: build

build:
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
