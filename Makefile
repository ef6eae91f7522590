# The front door:
#   make run [ARGS='--display none']   build zcurve and start it at the terminal
#   make test                          build it and run every test
#   make check                         build it and run the Linux suite alone
#   make bench                         build it and run the benchmarks
#   make install [PREFIX=/usr/local] [DESTDIR=]
#   make uninstall [PREFIX=/usr/local] [DESTDIR=]   remove what make install installed
#   make windows                       build zcurve.exe and zcurve-window.exe for 64-bit Windows
#   make web                           build the page, zcurve.js and zcurve.wasm in build/web
#   make web-serve [PORT=0]            serve build/web on 127.0.0.1 and print its address
#   make deb [ARCH=arm64|armhf] | windows-zip | web-zip | dist   the packages, in build/packages
# Each first installs the Debian packages it needs that are missing
# (.ci/install-deps run, web for the page, or test for the tests, the
# benchmarks, Windows and the page).
BUILD := build/release
WINDOWS := build/windows
WEB := build/web-build
PORT ?= 0
PREFIX ?= /usr/local
DESTDIR ?=
ARGS ?=

.PHONY: all build run test check bench install uninstall clean windows web web-serve deb windows-zip web-zip dist
# The targets share one build directory: never two builds in it at once.
.NOTPARALLEL:

all: build

# $(call build_tree,PRESET,DIR,DEPS,WHEN,ARGS): the build tree DIR of the
# CMake preset PRESET, built. DEPS, when given, is the command that first
# builds the libraries the tree links (its output goes to DIR/deps.log).
# CMake configures DIR, with ARGS, only when it is not configured yet (ninja
# configures again by itself when a CMakeLists.txt changes), or each time
# when WHEN is "always". CMake's output and the build's go to
# DIR/configure.log and DIR/build.log; each log is shown only when its step
# fails, so that what `make run` shows is the program.
define build_tree
	mkdir -p $(2); \
	$(if $(3),{ $(3) >$(2)/deps.log 2>&1 || { cat $(2)/deps.log >&2; exit 1; }; };) \
	configure=$(4); \
	if [ ! -f $(2)/build.ninja ] || [ ! -f $(2)/CMakeCache.txt ]; then \
	  echo "configuring and building $(2) (logs: $(2)/configure.log, $(2)/build.log)" >&2; \
	  configure=always; \
	fi; \
	if [ "$$configure" = always ]; then \
	  cmake --preset $(1) $(5) >$(2)/configure.log 2>&1 || { cat $(2)/configure.log >&2; exit 1; }; \
	fi; \
	cmake --build --preset $(1) >$(2)/build.log 2>&1 || { cat $(2)/build.log >&2; exit 1; }
endef
# The release tree, configured once; the Windows one and the browser's, each
# after the libraries it cross-builds (once) from Debian's sources.
release_build = $(call build_tree,release,$(BUILD),,$(1),$(2))
windows_build = $(call build_tree,windows,$(WINDOWS),tools/windows/build-deps)
web_build = $(call build_tree,web,$(WEB),tools/web/build-deps)

build:
	@.ci/install-deps run
	@$(release_build)

run:
	@.ci/install-deps run
	@$(release_build)
	@echo "zcurve reads, one line each: the frame colour and the point colour (0 to 15), a reply to each of three pauses (Enter, or a command to run), and a closing line while the picture shows" >&2
	@$(BUILD)/zcurve $(ARGS)

# The Windows build and its unit tests under wine come first, so that the
# suite's tests of zcurve.exe under wine find it.
# Configured every time: a build directory that make run configured before
# the test tools were installed has no tests yet.
test:
	@.ci/install-deps test
	@$(call release_build,always)
	@$(windows_build)
	@# The browser build, where emscripten is; CI sets ZCURVE_WEB_REQUIRED,
	@# and there it must be.
	@if command -v emcc >/dev/null; then $(web_build); \
	elif [ -n "$$ZCURVE_WEB_REQUIRED" ]; then echo "web: FAILED: emscripten is missing" >&2; exit 1; \
	else echo "web: the browser build and its tests skipped, emscripten is missing (.ci/install-deps test installs it)" >&2; fi
	@# As many tests at once as there are cores: the window tests under Xvfb
	@# and wine time out when eight share two cores.
	@ctest --preset windows -j $(shell nproc)
	@ctest --preset release -j $(shell nproc)
	@if command -v emcc >/dev/null; then ctest --preset web -j $(shell nproc); fi
	@# The packages as make deb, windows-zip, web-zip and dist build them.
	@$(MAKE) --no-print-directory deb windows-zip dist
	@if [ -d build/web ]; then $(MAKE) --no-print-directory web-zip; fi
	@tests/packages.sh $(PACKAGES)

# The Linux suite alone, the quick check while working: the release build's
# tests, the end-to-end ones of the real binary, the window under Xvfb and
# the terminals among them, with no cross build, no page and no packages.
# The tests under wine (label wine) are left out: they test the Windows
# build, which make test makes and runs them on. Configured every time, as
# for make test.
check:
	@.ci/install-deps test
	@$(call release_build,always)
	@ctest --preset check -j $(shell nproc)

bench:
	@.ci/install-deps test
	@$(release_build)
	@bench/run.sh $(BUILD)

# The prefix is configured, not only handed to the install, because the
# manual page names the installed folders. The manifest of the files
# installed is kept as install-manifest.txt, which make uninstall reads:
# CMake's own is written again by every install of the tree, the tests' too.
install:
	@.ci/install-deps run
	@$(call release_build,always,-DCMAKE_INSTALL_PREFIX="$(PREFIX)")
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)
	@cp $(BUILD)/install_manifest.txt $(BUILD)/install-manifest.txt

uninstall:
	@tools/packaging/uninstall $(BUILD)/install-manifest.txt "$(DESTDIR)$(PREFIX)"

# zcurve.exe and zcurve-window.exe, cross-built with mingw-w64 into
# $(WINDOWS): the libraries they link (tools/windows/build-deps, once), then
# the windows preset. Logs as for the release build.
windows:
	@.ci/install-deps test
	@$(windows_build)
	@echo "built $(WINDOWS)/zcurve.exe and $(WINDOWS)/zcurve-window.exe" >&2

# The page in build/web: zcurve.js and zcurve.wasm built with emscripten,
# the libraries they link cross-built first (tools/web/build-deps, once),
# and the gzipped size of what the page loads (tools/web/sizes).
web:
	@.ci/install-deps web
	@$(web_build)
	@tools/web/sizes
	@echo "built build/web; make web-serve serves it" >&2

web-serve: web
	@echo "serving build/web on 127.0.0.1 until Ctrl+C; the page's address:" >&2
	@tools/web/serve build/web --port $(PORT)

# The packages, each from a clean build of its own and the same for the
# same sources (tools/packaging/): the Debian package (dpkg-buildpackage,
# from the source tarball; lintian), the zip of the Windows executables, the
# zip of the browser build's files, and the source tarball.
PACKAGES := build/packages

# make deb ARCH=arm64 (or armhf) cross-builds the package for that
# architecture, against its own -dev packages (.ci/install-deps cross).
# ARCH is taken from make's command line alone: one in the environment (a
# kernel build's) is no Debian architecture's name.
DEB_ARCH := $(if $(filter command line,$(origin ARCH)),$(ARCH))
deb:
	@.ci/install-deps package
	@$(if $(DEB_ARCH),.ci/install-deps cross)
	@tools/packaging/deb $(PACKAGES) $(if $(DEB_ARCH),--host-arch=$(DEB_ARCH))

windows-zip: windows
	@tools/packaging/windows-zip $(WINDOWS) $(PACKAGES)

web-zip:
	@$(MAKE) --no-print-directory web
	@tools/packaging/web-zip build/web $(PACKAGES)

dist:
	@tools/packaging/dist $(PACKAGES)

clean:
	rm -rf build
