# Quick start: `make run` (set-up, build, run on examples/) and `make test`
# (set-up, build, the whole suite). Plain `make` builds build/hotkey-lister.

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ nlohmann-json3-dev libgtest-dev cmark-gfm

.PHONY: all setup build run test clean

all: build

setup:
	@sh scripts/setup.sh $(PACKAGES)

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel $(JOBS)

run: build
	cd examples && ../$(BUILD)/hotkey-lister

test: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD)
