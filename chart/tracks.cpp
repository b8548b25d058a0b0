// Stand-in of the tracks and routes until they are built: no track is ever shown, no route exists.
#include "chart/tracks.h"

double routeDistance = -1;
QString trackHintText;

void RequestTrack(std::uint32_t /*mmsi*/, std::uint32_t /*startTime*/, int /*mode*/) {}

void AppendTrackPoint(std::uint32_t /*mmsi*/, double /*x*/, double /*y*/) {}

bool TrackPointHitTest(double /*x*/, double /*y*/, double /*tolerance*/) { return false; }

QString GetTrackHint() { return trackHintText; }

void RequestRoute(double /*lat1*/, double /*lon1*/, double /*lat2*/, double /*lon2*/) {}

void ClearTracks() {
  routeDistance = -1;
  trackHintText.clear();
}

bool TracksShown() { return false; }
