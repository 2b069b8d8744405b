# Growlsmith: the two commands a new machine needs.
#   make run    installs what is missing, builds, and starts the app
#   make test   installs what is missing, builds, and runs every test
# and `make bank`, which starts Growlsmith Bank instead.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
APP := $(BUILD_DIR)/Growlsmith_artefacts/$(BUILD_TYPE)/Growlsmith
BANK_APP := $(BUILD_DIR)/GrowlsmithBank_artefacts/$(BUILD_TYPE)/growlsmith-bank

.PHONY: all setup configure build run bank test quick-test sanitizer-tests fuzz screenshot icons install package format clean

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
# (component tests, the real app under Xvfb, the command-line tool).
test: sanitizer-tests fuzz quick-test

quick-test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300

sanitizer-tests: setup
	@scripts/sanitizer-tests.sh

FUZZ_SECONDS ?= 120
fuzz: setup
	@scripts/fuzz.sh $(FUZZ_SECONDS)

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
	@rm -rf $(BUILD_DIR)
