BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run bench screenshots clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	unset AWS_CA_BUNDLE; ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/app/ordel

bench: build
	cmake --build $(BUILD_DIR) --target benchmarks
	scripts/run-benchmarks.sh $(BUILD_DIR)

screenshots: configure
	cmake --build $(BUILD_DIR) --target ordel_screenshots -j $(JOBS)
	scripts/test-session.sh $(BUILD_DIR)/tools/screenshots/ordel_screenshots $(BUILD_DIR)/screenshots

clean:
	rm -rf $(BUILD_DIR)
