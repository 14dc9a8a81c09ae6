BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test sanitize run bench screenshots clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	unset AWS_CA_BUNDLE; ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer
sanitize: deps
	cmake -S . -B build-sanitize -G Ninja "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZE_FLAGS)"
	cmake --build build-sanitize -j $(JOBS)
	unset AWS_CA_BUNDLE; ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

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
