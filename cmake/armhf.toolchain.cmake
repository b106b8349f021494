# The board's processor: 32-bit ARM with hard float, built with Debian's
# cross compilers and the armhf libraries of its multiarch folders
# (scripts/setup.sh --armhf installs them):
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.toolchain.cmake -DK48_BOARD=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# The build's own steps that run a program it built (drawing the images, the
# tests' discovery) and ctest run it through the emulator.
find_program(K48_QEMU_ARM qemu-arm)
if(K48_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${K48_QEMU_ARM})
endif()
