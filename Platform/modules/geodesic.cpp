// Geodesic distances on the WGS84 ellipsoid, built as the module libtavri_geodesic.so so that
// GeographicLib is opened by the first distance asked for (Platform/location/location.cpp).
#include <GeographicLib/Geodesic.hpp>

// Karney's geodesic solution, which converges for every pair of points: metres from the first
// point to the second.
extern "C" double tavri_geodesic_distance(double lat1, double lon1, double lat2, double lon2) {
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(lat1, lon1, lat2, lon2, metres);
  return metres;
}
