# Quick start: `make run` (set-up, build, run on examples/) and `make test`
# (set-up, build, the whole suite). Plain `make` builds build/hotkey-lister;
# `make install` puts it and its manual page under PREFIX.

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX := /usr/local
# The commands this Makefile runs say what they do; make need not add
# which folder it is in.
MAKEFLAGS += --no-print-directory

# The Debian packages each target needs, installed by scripts/setup.sh
# without what they only recommend. The tool needs the first set alone;
# the test suite adds GoogleTest and, for one end-to-end test, a Markdown
# renderer.
PACKAGES := cmake make g++ nlohmann-json3-dev
TEST_PACKAGES := libgtest-dev cmark-gfm
FORMAT_PACKAGES := clang-format
# The cross compiler builds the Windows program; Wine runs its tests.
MINGW_PACKAGES := g++-mingw-w64-x86-64-posix
WINDOWS_PACKAGES := $(MINGW_PACKAGES) wine64
# clang only recommends the LLVM tools; without llvm-symbolizer the fuzzer's
# and the sanitizers' reports show bare addresses instead of functions.
FUZZ_PACKAGES := clang libclang-rt-dev llvm
# dpkg-buildflags and dpkg-shlibdeps (dpkg-dev) and file are what CPack's
# Debian generator runs; lintian checks its package; fakeroot makes the
# .tar.gz's files root's whoever builds it. The .zip's program needs the
# cross compiler alone: a release builds no test.
DIST_PACKAGES := dpkg-dev file lintian fakeroot $(MINGW_PACKAGES)
SCREENSHOT_PACKAGES := chromium fonts-liberation
# debootstrap only recommends the archive's keys, without which it cannot
# check what it fetches.
FRESH_ROOT_PACKAGES := debootstrap debian-archive-keyring

SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
export ASAN_OPTIONS := detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

FUZZ_SECONDS := 60
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g

# Debian's hardening flags for the release builds (fortify, stack protector,
# relro, bindnow; PIE is the compiler's default), given to those builds alone.
RELEASE := build-release
STATIC := build-static
WINDOWS_RELEASE := build-windows-release
BUILDFLAGS := env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

# Only the configure step's warnings: its progress says nothing a build
# needs.
CONFIGURE := cmake --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOTKEY_LISTER_WERROR=ON

.PHONY: all setup setup-test build run test test-unprivileged test-fresh-roots \
	check-format install uninstall test-sanitize fuzz bench clean \
	setup-windows windows test-windows setup-dist dist screenshot invisible-ranges

all: build

setup:
	@sh scripts/setup.sh $(PACKAGES)

setup-test: setup
	@sh scripts/setup.sh $(TEST_PACKAGES)

# The first configure leaves the suite out; `make test` adds it to the same
# build, so the program is compiled once for both.
$(BUILD)/CMakeCache.txt: | setup
	$(CONFIGURE) -S . -B $(BUILD) -DHOTKEY_LISTER_TESTS=OFF

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel $(JOBS) --target hotkey-lister release_texts

run: build
	cd examples && ../$(BUILD)/hotkey-lister

test: setup-test
	$(CONFIGURE) -S . -B $(BUILD) -DHOTKEY_LISTER_TESTS=ON
	cmake --build $(BUILD) --parallel $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)
	@sh scripts/skipped-tests.sh $(BUILD)

# The program and its manual page, under $(DESTDIR)$(PREFIX). Run after a
# build (`make && sudo make install`): it builds nothing itself, so a root
# install leaves nothing of root's in the build.
install:
	@test -x $(BUILD)/hotkey-lister -a -f $(BUILD)/packaging/hotkey-lister.1.gz || \
	  { echo "install: nothing built yet; run make first" >&2; exit 1; }
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1"
	install -m 0755 $(BUILD)/hotkey-lister "$(DESTDIR)$(PREFIX)/bin/hotkey-lister"
	install -m 0644 $(BUILD)/packaging/hotkey-lister.1.gz \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/hotkey-lister.1.gz"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/hotkey-lister" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/hotkey-lister.1.gz"

# The suite as a user who may not do what root may (chmod away a
# permission, lock a folder): a copy of the tree, built there and run as
# `nobody`. Needs root, as CI runs it.
test-unprivileged: setup-test
	sh scripts/test-unprivileged.sh $(JOBS)

# The READMEs' commands on Debian 12 and 13 roots that never built anything,
# as a user with sudo (see scripts/fresh-root.sh): the quick start, install
# and uninstall, and on Debian 12 `make dist`, whose .tar.gz both roots
# then install as its README says. Needs root.
FRESH_ROOTS := build-fresh-roots
test-fresh-roots:
	@sh scripts/setup.sh $(FRESH_ROOT_PACKAGES)
	bash scripts/fresh-root.sh bookworm $(FRESH_ROOTS) dist
	bash scripts/fresh-root.sh trixie $(FRESH_ROOTS)

# Every C++ file of the tree as the root .clang-format has it, new files
# not yet added to git too.
check-format:
	@sh scripts/setup.sh $(FORMAT_PACKAGES)
	sh scripts/check-format.sh

# The Windows build: one static build-windows/hotkey-lister.exe, made with
# MinGW-w64; its tests run under Wine in a prefix made for the run.
setup-windows: setup-test
	@sh scripts/setup.sh $(WINDOWS_PACKAGES)

build-windows/CMakeCache.txt: | setup-windows
	$(CONFIGURE) -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

windows: setup-windows build-windows/CMakeCache.txt
	cmake --build build-windows --parallel $(JOBS)

# Wine now and then fails to start a program at all (no output, a failed
# status); such a test is run again, up to three times in all. A test that
# fails for real fails every time, and the same tests run natively once.
test-windows: windows
	scripts/with-wine-prefix.sh \
	  ctest --test-dir build-windows --output-on-failure --parallel $(JOBS) \
	  --repeat until-pass:3

# Release artifacts in dist/: the Windows .zip, the Linux .tar.gz and .deb,
# each named with the project's version, each from a build of its own
# without the test suite: the .zip's cross-built with MinGW-w64, the Linux
# ones with Debian's flags, the .deb's linked dynamically, the .tar.gz's
# fully static. Their files are root's whoever makes them
# (fakeroot for the archive; CPack's .deb is root's anyway). lintian must
# find nothing to warn about in the .deb (its notes are shown too).
RELEASE_FLAGS = -DHOTKEY_LISTER_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(BUILDFLAGS) LDFLAGS)"

setup-dist: setup
	@sh scripts/setup.sh $(DIST_PACKAGES)

dist: setup-dist
	$(CONFIGURE) -S . -B $(WINDOWS_RELEASE) -DHOTKEY_LISTER_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_RELEASE) --parallel $(JOBS)
	$(CONFIGURE) -S . -B $(RELEASE) $(RELEASE_FLAGS) -DHOTKEY_LISTER_STATIC=OFF
	cmake --build $(RELEASE) --parallel $(JOBS)
	$(CONFIGURE) -S . -B $(STATIC) $(RELEASE_FLAGS) -DHOTKEY_LISTER_STATIC=ON
	cmake --build $(STATIC) --parallel $(JOBS)
	rm -rf dist
	cpack --config $(RELEASE)/CPackConfig.cmake -B dist
	fakeroot cpack --config $(STATIC)/CPackConfig.cmake -B dist
	cpack --config $(WINDOWS_RELEASE)/CPackConfig.cmake -B dist
	rm -rf dist/_CPack_Packages
	lintian --fail-on error,warning --display-info dist/*.deb
	sh scripts/check-dist.sh dist
	@ls -l dist

# The README's picture: the example's list rendered as a web page and shot
# by headless Chromium. Run by hand when the list's look changes.
screenshot: run
	@sh scripts/setup.sh $(SCREENSHOT_PACKAGES)
	scripts/screenshot.sh examples/Fox_Hotkeys_List.md docs/hotkey-list.png

# The table of the characters a terminal is shown escaped, made again from
# the Unicode Character Database in unicode-data: run by hand for a new
# Unicode version, and commit the table. Builds, the Windows one included,
# use the committed table and need no such package.
INVISIBLE_PACKAGES := unicode-data
INVISIBLE_RANGES := src/driver/invisible_ranges.inc
invisible-ranges:
	@sh scripts/setup.sh $(INVISIBLE_PACKAGES)
	sh scripts/invisible-ranges.sh /usr/share/unicode > $(INVISIBLE_RANGES).new
	mv $(INVISIBLE_RANGES).new $(INVISIBLE_RANGES)

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report fails the run.
test-sanitize: setup-test
	$(CONFIGURE) -S . -B build-sanitize \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZE)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE)"
	cmake --build build-sanitize --parallel $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure --parallel $(JOBS)

# Feeds the tool arbitrary bytes for FUZZ_SECONDS, starting from the seeds,
# the regressions, the test fixtures and the examples; any crash, leak,
# sanitizer report, slow input (over 2 s) or disagreement with the
# reference listing fails it. New inputs go to build-fuzz/corpus, never
# into the committed directories.
fuzz: setup
	@sh scripts/setup.sh $(FUZZ_PACKAGES)
	CXX=clang++ $(CONFIGURE) -S . -B build-fuzz -DHOTKEY_LISTER_FUZZ=ON -DHOTKEY_LISTER_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(FUZZ_FLAGS)"
	cmake --build build-fuzz --parallel $(JOBS) --target vtube_file_fuzz
	mkdir -p build-fuzz/corpus build-fuzz/artifacts
	build-fuzz/fuzz/vtube_file_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=2 \
	  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -dict=fuzz/json.dict \
	  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus fuzz/seeds fuzz/regressions \
	  tests/fixtures examples

# The tool against a floor that only parses and a floor for the whole job
# (parsing, and writing each list the cheapest durable way), on generated
# workloads (about 300 MB, made once under build-bench/bench-data): 2,000
# files, their reports written afresh, written again unchanged and
# replaced, and one 210 MB file; instructions counted by valgrind, system
# calls per list by strace; then the startup of the tool and of a static
# build of it (build-bench-static). The gates fail the run. BENCH_FLAGS=--scale measures 200 to 20,000 files and files of 20 MB
# to 1 GB instead; BENCH_FLAGS=--hostile the peak memory on hostile files
# (see bench/run.sh); last, what --watch costs (bench/watch_bench.cpp:
# save to list, idle CPU, a tree of 20,000 folders; BENCH_FLAGS=--watch
# runs it alone). The SIMD parser's line needs libsimdjson-dev,
# installed by hand: the benchmark leaves it out without it.
BENCH_PACKAGES := valgrind strace
BENCH_FLAGS := --check
bench: setup
	@sh scripts/setup.sh $(BENCH_PACKAGES)
	$(CONFIGURE) -S . -B build-bench -DHOTKEY_LISTER_BENCH=ON -DHOTKEY_LISTER_TESTS=OFF
	cmake --build build-bench --parallel $(JOBS)
	$(CONFIGURE) -S . -B build-bench-static -DHOTKEY_LISTER_TESTS=OFF \
	  -DCMAKE_EXE_LINKER_FLAGS=-static
	cmake --build build-bench-static --parallel $(JOBS) --target hotkey-lister
	bash bench/run.sh build-bench $(BENCH_FLAGS) --static build-bench-static/hotkey-lister

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench build-bench-static build-windows \
	  $(RELEASE) $(STATIC) $(WINDOWS_RELEASE) $(FRESH_ROOTS) dist
