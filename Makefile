# The two commands of the README. Both install what is missing first.
#   make run   build everything, build the sample data into run/, start kiro there
#   make test  build everything and run every test
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-tsan fuzz-build sample clean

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

# The tests labelled `threads` (they start threads) under ThreadSanitizer.
test-tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

# The fuzz targets linked with libFuzzer (clang); run one by hand from the
# seeds the build wrote beside it, e.g.
#   build/fuzz/fuzz/pack/fuzz_arc_open -max_total_time=60 corpus/ build/fuzz/fuzz/pack/fuzz_arc_open_seeds
fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

clean:
	rm -rf build run
