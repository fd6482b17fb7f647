# shellcheck shell=bash disable=SC2034
# The CMake options of each build the tests make, in one place for
# scripts/test.sh, the stages of scripts/test.d and scripts/build-cost.sh.
# Source it, then `build_options TYPE` sets the array build_opts (the fuzz
# build exports CC and CXX as well). TYPE is debug, release, sanitize or
# fuzz.
build_options() {
  case $1 in
  debug) build_opts=(-DCMAKE_BUILD_TYPE=Debug -DQUIBEL_WERROR=ON) ;;
  release) build_opts=(-DCMAKE_BUILD_TYPE=Release -DQUIBEL_WERROR=ON) ;;
  # _GLIBCXX_ASSERTIONS adds the standard containers' index checks: an index
  # past one array of a record lands in the next field, unseen by ASan.
  sanitize)
    build_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBEL_SANITIZE=ON -DQUIBEL_BUILD_BENCH=OFF
      -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS)
    ;;
  # libFuzzer needs clang.
  fuzz)
    export CC=clang CXX=clang++
    build_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBEL_BUILD_FUZZ=ON -DQUIBEL_WERROR=OFF)
    ;;
  *)
    echo "build_options: no build type $1" >&2
    return 1
    ;;
  esac
}
