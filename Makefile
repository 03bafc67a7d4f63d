# Pendra Office: one entry point for set-up, build, tests and running.
#   make run    build everything and start Pendra Office
#   make test   build everything and run every test
# Both install what is missing (Debian packages, WebAssembly libraries,
# npm packages) and rebuild only what changed.

SHELL := /bin/bash
.ONESHELL:
.SHELLFLAGS := -euo pipefail -c

ROOT      := $(CURDIR)
BUILD     := $(ROOT)/build
JOBS      ?= $(shell nproc)
PORT      ?= 5180
CACHE     ?= $(or $(PENDRA_CACHE),$(HOME)/.cache/pendra)
FUZZ_SECONDS ?= 60
export NODE_PATH := /usr/share/nodejs
export PENDRA_CACHE := $(CACHE)
export CCACHE_DIR := $(CACHE)/ccache
# Paths inside the tree are hashed relative to it, so fresh clones reuse the cache.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := true

.PHONY: all deps native asan wasm-deps wasm ui run serve test test-native test-asan fuzz bench bench-wasm clean

all: native wasm ui

deps:
	@$(ROOT)/deps/install-apt.sh

native: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake --preset native >/dev/null; fi
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@if [ ! -f $(BUILD)/asan/build.ninja ]; then cmake --preset asan >/dev/null; fi
	cmake --build $(BUILD)/asan -j $(JOBS)

wasm-deps: deps
	@mkdir -p $(BUILD)
	$(ROOT)/deps/build-wasm-deps.sh > $(BUILD)/.wasm-deps-prefix.tmp
	tail -n 1 $(BUILD)/.wasm-deps-prefix.tmp > $(BUILD)/.wasm-deps-prefix

wasm: wasm-deps
	prefix=$$(cat $(BUILD)/.wasm-deps-prefix)
	if [ ! -f $(BUILD)/wasm-tree/build.ninja ] || ! grep -q "PENDRA_WASM_DEPS:PATH=$$prefix$$" $(BUILD)/wasm-tree/CMakeCache.txt 2>/dev/null; then
	  emcmake cmake -S $(ROOT) -B $(BUILD)/wasm-tree -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DPENDRA_WASM_DEPS:PATH=$$prefix -DPENDRA_WASM_OUT=$(BUILD)/wasm >/dev/null
	fi
	cmake --build $(BUILD)/wasm-tree -j $(JOBS)

ui: deps wasm
	cd $(ROOT)/ui
	if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then npm ci --no-audit --no-fund; fi
	# Rebuild only when a source or the engine module changed since the last build.
	if [ ! -f dist/index.html ] || [ -n "$$(find . ../build/wasm -newer dist/index.html -type f -not -path './node_modules/*' -not -path './dist/*' 2>/dev/null | head -n 1)" ]; then
	  npm run --silent build
	fi

serve: native ui
	@echo "Pendra Office is at http://127.0.0.1:$(PORT)/"
	cd $(ROOT)/ui && PORT=$(PORT) npm run --silent serve

# With a display, the desktop window; without one, the browser version.
run: native ui
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && [ -x $(BUILD)/bin/pendra-desktop ]; then
	  exec $(BUILD)/bin/pendra-desktop
	fi
	echo "No display: Pendra Office is at http://127.0.0.1:$(PORT)/"
	cd $(ROOT)/ui && PORT=$(PORT) npm run --silent serve

test-asan: asan
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS) -R 'fuzz_replay|Hostile'

test-native: native wasm ui
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sanitizer replays run first so that the last lines are the full suite's.
test: test-asan test-native

fuzz: deps
	@if [ ! -f $(BUILD)/fuzz/build.ninja ]; then cmake --preset fuzz >/dev/null; fi
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	for f in $$(find $(ROOT) -name '*_fuzz.cpp' -not -path '*/node_modules/*'); do
	  name=$$(basename $$f .cpp); short=$${name%_fuzz}; dir=$$(dirname $$f)/fuzz_inputs/$$short
	  mkdir -p $(BUILD)/fuzz/corpus/$$short
	  echo "== $$name for $(FUZZ_SECONDS)s"
	  $(BUILD)/fuzz/bin/$$name -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 $(BUILD)/fuzz/corpus/$$short $$dir
	done

bench: native
	$(BUILD)/bin/pendra_bench

# The layout benchmark as WebAssembly under Node, in a tree of its own so
# that the engine module in build/wasm is left as it is.
bench-wasm: wasm-deps
	prefix=$$(cat $(BUILD)/.wasm-deps-prefix)
	if [ ! -f $(BUILD)/wasm-bench/build.ninja ] || ! grep -q "PENDRA_WASM_DEPS:PATH=$$prefix$$" $(BUILD)/wasm-bench/CMakeCache.txt 2>/dev/null; then
	  emcmake cmake -S $(ROOT) -B $(BUILD)/wasm-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DPENDRA_WASM_DEPS:PATH=$$prefix -DPENDRA_WASM_OUT=$(BUILD)/wasm-bench/engine >/dev/null
	fi
	cmake --build $(BUILD)/wasm-bench -j $(JOBS) --target pendra_bench_wasm
	node $(BUILD)/wasm-bench/bin/pendra_bench_wasm.js

clean:
	rm -rf $(BUILD) ui/dist
