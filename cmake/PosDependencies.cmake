# Distribution packages the subsystems call; each must be found.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
if(POS_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(POS_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
find_package(Boost 1.74 REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(GEOS 3.11 REQUIRED)
list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
find_package(GeographicLib REQUIRED)
if(NOT TARGET pos::GeographicLib)
  add_library(pos::GeographicLib INTERFACE IMPORTED)
  target_include_directories(pos::GeographicLib INTERFACE ${GeographicLib_INCLUDE_DIRS})
  target_link_libraries(pos::GeographicLib INTERFACE ${GeographicLib_LIBRARIES})
endif()
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(SHAPELIB REQUIRED IMPORTED_TARGET shapelib)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)

# Targets to link: Boost::headers, Eigen3::Eigen, GEOS::geos, pos::GeographicLib,
# nlohmann_json::nlohmann_json, PkgConfig::SHAPELIB, PkgConfig::TINYXML.
message(STATUS "Boost ${Boost_VERSION}, Eigen ${Eigen3_VERSION}, GEOS ${GEOS_VERSION}, "
               "GeographicLib ${GeographicLib_VERSION}, nlohmann_json ${nlohmann_json_VERSION}, "
               "shapelib ${SHAPELIB_VERSION}, tinyxml ${TINYXML_VERSION}")
