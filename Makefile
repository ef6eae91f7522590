# The front door:
#   make run [ARGS='--display none']   build zcurve and start it at the terminal
#   make test                          build it and run every test
#   make bench                         build it and run the benchmarks
#   make install [PREFIX=/usr/local] [DESTDIR=]
#   make windows                       build zcurve.exe and zcurve-window.exe for 64-bit Windows
#   make web                           build the page, zcurve.js and zcurve.wasm in build/web
#   make web-serve [PORT=0]            serve build/web on 127.0.0.1 and print its address
#   make deb | windows-zip | web-zip | dist   the packages, in build/packages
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

.PHONY: all build run test bench install clean windows web web-serve deb windows-zip web-zip dist
# The targets share one build directory: never two builds in it at once.
.NOTPARALLEL:

all: build

# $(call release,GROUP): the packages of GROUP, then the release build. CMake
# configures only a build directory that is not configured yet (ninja
# configures again by itself when a CMakeLists.txt changes). Its output and
# the build's go to logs, shown only when a step fails, so that what
# `make run` shows is the program.
define release
	@.ci/install-deps $(1)
	@if [ ! -f $(BUILD)/build.ninja ] || [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  echo "configuring and building $(BUILD) (logs: $(BUILD)/configure.log, $(BUILD)/build.log)" >&2; \
	  $(call configure,); \
	fi
	@$(compile)
endef
configure = mkdir -p $(BUILD) && { cmake --preset release $(1) >$(BUILD)/configure.log 2>&1 || \
  { cat $(BUILD)/configure.log >&2; exit 1; }; }
compile = cmake --build --preset release >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log >&2; exit 1; }

build:
	$(call release,run)

run:
	$(call release,run)
	@echo "zcurve reads, one line each: the frame colour and the point colour (0 to 15), a reply to each of three pauses (Enter, or a command to run), and a closing line while the picture shows" >&2
	@$(BUILD)/zcurve $(ARGS)

# The Windows build and its unit tests under wine come first, so that the
# suite's tests of zcurve.exe under wine find it.
# Configured every time: a build directory that make run configured before
# the test tools were installed has no tests yet.
test:
	@.ci/install-deps test
	@$(call configure,)
	@$(compile)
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

bench:
	$(call release,test)
	@bench/run.sh $(BUILD)

# The prefix is configured, not only handed to the install, because the
# manual page names the installed folders.
install:
	@.ci/install-deps run
	@$(call configure,-DCMAKE_INSTALL_PREFIX="$(PREFIX)")
	@$(compile)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# zcurve.exe and zcurve-window.exe, cross-built with mingw-w64 into
# $(WINDOWS): the libraries they link (tools/windows/build-deps, once), then
# the windows preset. Logs as for the release build.
windows:
	@.ci/install-deps test
	@$(windows_build)
	@echo "built $(WINDOWS)/zcurve.exe and $(WINDOWS)/zcurve-window.exe" >&2

define windows_build
	mkdir -p $(WINDOWS) && { tools/windows/build-deps >$(WINDOWS)/deps.log 2>&1 || \
	  { cat $(WINDOWS)/deps.log >&2; exit 1; }; }; \
	if [ ! -f $(WINDOWS)/build.ninja ] || [ ! -f $(WINDOWS)/CMakeCache.txt ]; then \
	  echo "configuring and building $(WINDOWS) (logs: $(WINDOWS)/configure.log, $(WINDOWS)/build.log)" >&2; \
	  cmake --preset windows >$(WINDOWS)/configure.log 2>&1 || { cat $(WINDOWS)/configure.log >&2; exit 1; }; \
	fi; \
	cmake --build --preset windows >$(WINDOWS)/build.log 2>&1 || { cat $(WINDOWS)/build.log >&2; exit 1; }
endef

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

define web_build
	mkdir -p $(WEB) && { tools/web/build-deps >$(WEB)/deps.log 2>&1 || \
	  { cat $(WEB)/deps.log >&2; exit 1; }; }; \
	if [ ! -f $(WEB)/build.ninja ] || [ ! -f $(WEB)/CMakeCache.txt ]; then \
	  echo "configuring and building $(WEB) (logs: $(WEB)/configure.log, $(WEB)/build.log)" >&2; \
	  cmake --preset web >$(WEB)/configure.log 2>&1 || { cat $(WEB)/configure.log >&2; exit 1; }; \
	fi; \
	cmake --build --preset web >$(WEB)/build.log 2>&1 || { cat $(WEB)/build.log >&2; exit 1; }
endef

# The packages, each from a clean build of its own and the same for the
# same sources (tools/packaging/): the Debian package (dpkg-buildpackage,
# from the source tarball; lintian), the zip of the Windows executables, the
# zip of the browser build's files, and the source tarball.
PACKAGES := build/packages

deb:
	@.ci/install-deps package
	@tools/packaging/deb $(PACKAGES)

windows-zip: windows
	@tools/packaging/windows-zip $(WINDOWS) $(PACKAGES)

web-zip:
	@$(MAKE) --no-print-directory web
	@tools/packaging/web-zip build/web $(PACKAGES)

dist:
	@tools/packaging/dist $(PACKAGES)

clean:
	rm -rf build
