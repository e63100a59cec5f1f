# Larkwell: `make run` sets up, builds and starts the application;
# `make test` sets up, builds and runs the whole suite.
.PHONY: setup build test run bench format clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan

test: build
	bash scripts/test-session.sh ctest --preset asan

run: setup
	cmake --preset dev >/dev/null
	cmake --build --preset dev
	./build/dev/desktop/larkwell

bench: setup
	cmake --preset release >/dev/null
	cmake --build --preset release
	bash scripts/run-benchmarks.sh build/release

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
