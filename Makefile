# Growlsmith: the two commands a new machine needs.
#   make run    installs what is missing, builds, and starts the app
#   make test   installs what is missing, builds, and runs every test
# and `make bank`, which starts Growlsmith Bank instead, and `make windows`,
# which cross-builds the Windows installer and zip.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
APP := $(BUILD_DIR)/Growlsmith_artefacts/$(BUILD_TYPE)/Growlsmith
BANK_APP := $(BUILD_DIR)/GrowlsmithBank_artefacts/$(BUILD_TYPE)/growlsmith-bank
# The Windows build, and the libraries it links, built once from Debian's
# sources into a folder named by their versions (scripts/windows-deps.sh).
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_DEPS_DIR ?= build-windows-deps

.PHONY: all setup configure build run bank test quick-test sanitizer-tests fuzz windows windows-configure windows-build windows-test screenshot icons install package format clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run:
ifeq ($(DISPLAY),)
	$(error Growlsmith needs a graphical display, and DISPLAY is not set)
endif
	@$(MAKE) --no-print-directory build
	@$(APP)

# Growlsmith Bank, with the recordings RAMP names: make bank RAMP="on.wav off.wav"
bank:
ifeq ($(DISPLAY),)
	$(error Growlsmith Bank needs a graphical display, and DISPLAY is not set)
endif
	@$(MAKE) --no-print-directory build
	@$(BANK_APP) $(RAMP)

# Every test: the suite under the sanitizers first, then the full CTest run
# (component tests, the real app under Xvfb, the command-line tool), then the
# Windows build's under Wine.
test: sanitizer-tests fuzz quick-test windows-test

# Godot mixes in real time, and on a busy machine its mixer now and then
# falls behind for a moment, a glitch of the machine and not of the bank: its
# tests get a second chance, the rest none.
quick-test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300 --label-exclude godot && \
		ctest --output-on-failure --timeout 300 --label-regex godot --repeat until-pass:2

sanitizer-tests: setup
	@scripts/sanitizer-tests.sh

FUZZ_SECONDS ?= 120
fuzz: setup
	@scripts/fuzz.sh $(FUZZ_SECONDS)

# Windows x64, cross-built here: build-windows/growlsmith-<version>-win64-setup.exe
# and build-windows/growlsmith-<version>-win64.zip.
windows: windows-build
	@cd $(WINDOWS_BUILD_DIR) && cpack

# The tests hold the Windows tool to the Linux one, so both are built. When
# the libraries were built again into another folder, the build forgets
# where it found the old ones.
windows-configure: setup
	@prefix=$$(scripts/windows-deps.sh $(WINDOWS_DEPS_DIR) | tail -n 1) && \
	if ! grep -qxF "GROWLSMITH_WINDOWS_PREFIX:UNINITIALIZED=$$prefix" $(WINDOWS_BUILD_DIR)/CMakeCache.txt 2>/dev/null; then \
		rm -f $(WINDOWS_BUILD_DIR)/CMakeCache.txt; fi && \
	cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
		-DGROWLSMITH_WINDOWS_PREFIX="$$prefix" -DGROWLSMITH_BUILD_BENCHMARKS=OFF \
		-DGROWLSMITH_LINUX_BUILD_DIR=$(abspath $(BUILD_DIR)) >/dev/null

windows-build: windows-configure
	@cmake --build $(WINDOWS_BUILD_DIR)

# Wine makes even a program's hidden message window on an X display, so the
# suite runs on a private one; a Wine server left from an earlier run would
# still be on that run's display. Under load Wine now and then fails to start
# a program at all (once in CI: a test over in 0.16 s with no output, one of
# 207), so a test that fails under Wine runs once more and fails the suite
# only when it fails again; its first failure stays in the log.
windows-test: build windows-build
	@cd $(WINDOWS_BUILD_DIR) && { WINEPREFIX=$$PWD/wine wineserver -k 2>/dev/null; sleep 1; true; } && \
		xvfb-run --auto-servernum --server-args="-screen 0 1280x1100x24 -noreset" \
		ctest --output-on-failure --timeout 300 --parallel 2 --repeat until-pass:2

screenshot: build
	@scripts/screenshot.sh $(APP) $(BUILD_DIR)/tests/MakeEngineRecording docs/screenshot.png

icons:
	@scripts/render-icons.sh

install: build
	@cmake --install $(BUILD_DIR)

# A Debian package of the app, the tool, the desktop entry, the icons and the
# man page: build/growlsmith_<version>_amd64.deb.
package: build
	@cd $(BUILD_DIR) && cpack

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR)
