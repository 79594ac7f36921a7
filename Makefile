# Entry points for people and CI. Every target installs what is missing first.
BUILD       ?= build
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX      ?= $(HOME)/.local

.PHONY: deps run demo test build-release build-test install fuzz bench screenshots clean

deps:
	@bash scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSMSKEEP_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

run: build-release
	./$(BUILD)/release/bin/chatledger

# Both programs, their command lines, menu entries and icons under PREFIX.
install: build-release
	cmake --install $(BUILD)/release --prefix $(PREFIX)

# Demo messages on a simulated phone, backed up, imported and shown in Chatledger.
demo: build-release
	BUILD=$(BUILD) bash scripts/demo.sh

build-test: deps
	cmake -S . -B $(BUILD)/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSMSKEEP_SANITIZE=ON
	cmake --build $(BUILD)/test -j $(JOBS)

test: build-test
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

# libFuzzer needs clang; each reader's target runs for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSMSKEEP_FUZZ=ON -DSMSKEEP_TESTS=OFF
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	bash fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSMSKEEP_TESTS=OFF -DSMSKEEP_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	./$(BUILD)/bench/bench/formats_bench
	./$(BUILD)/bench/bench/store_bench
	./$(BUILD)/bench/bench/device_store_bench
	./$(BUILD)/bench/bench/android_xml_bench

# README's pictures of the window, drawn from invented messages.
screenshots: deps
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/make-screenshots.sh

clean:
	rm -rf $(BUILD)
