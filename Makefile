# The two commands of the README. Both install what is missing first.
#   make run   build everything, build the sample data into run/, start kiro there
#   make test  build everything and run every test
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan sample clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

sample: build
	@bash scripts/make-sample.sh $(BUILD) run

run: sample
	@bash scripts/run-game.sh $(BUILD) run

test: build
	@SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build run
