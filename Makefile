# Entry points for people and CI. Every target installs what is missing first.
BUILD       ?= build
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX      ?= $(HOME)/.local

.PHONY: deps run demo test build-release build-test install deb fuzz bench screenshots clean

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

# A Debian package of both programs, $(BUILD)/deb/smskeep_<version>_<arch>.deb, built
# with Debian's hardening flags, checked by desktop-file-validate and lintian, and
# unpacked and run by the package test.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	@bash scripts/install-deps.sh deb
	cmake -S . -B $(BUILD)/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DSMSKEEP_TESTS=OFF \
	  -DCMAKE_C_FLAGS="$$($(DEB_FLAGS) CFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(BUILD)/deb -j $(JOBS)
	rm -f $(BUILD)/deb/smskeep_*.deb
	cd $(BUILD)/deb && cpack -G DEB
	bash packaging/check_deb.sh $(BUILD)/deb
	bash packaging/deb_test.sh $(BUILD)/deb cpack \
	  "$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/deb/CMakeCache.txt)"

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
	./$(BUILD)/bench/bench/mms_import_bench

# README's pictures of the window, drawn from invented messages.
screenshots: deps
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/make-screenshots.sh

clean:
	rm -rf $(BUILD)
