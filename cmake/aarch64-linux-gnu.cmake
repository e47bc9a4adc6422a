# Cross build for 64-bit ARM Linux with Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu) and the arm64 libraries of Debian's multiarch
# (libmpfr-dev:arm64 and the others, in /usr/lib/aarch64-linux-gnu; `make
# deps-arm64` installs them). The tests run under qemu-user; the arm64 C
# library of multiarch provides the loader /lib/ld-linux-aarch64.so.1 that the
# programs name, so qemu-aarch64 needs no -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Libraries and headers from the arm64 multiarch folders (find_library looks
# in /usr/lib/aarch64-linux-gnu by the architecture above); programs such as
# python3 and pkg-config are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# GoogleTest from its sources (package googletest): Debian's libgtest-dev
# holds build-machine libraries only.
set(POLAR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built inside this build")
