// Vessel tracks and route lines on the chart: requested from the information script, drawn on
// trackLayer or exported, with the hint of the track point under the cursor and the remaining
// length of a shown route.
#pragma once

#include <QString>

#include <cstdint>

// Remaining route length in metres; -1 while no route is shown.
extern double routeDistance;
// Hint of the track point under the cursor (GetTrackHint).
extern QString trackHintText;

// mode 0 draws the track, 1 writes an Excel workbook, 2 a KML document ("tl.tmp").
void RequestTrack(std::uint32_t mmsi, std::uint32_t startTime, int mode);
void AppendTrackPoint(std::uint32_t mmsi, double x, double y);
bool TrackPointHitTest(double x, double y, double tolerance);
QString GetTrackHint();
void RequestRoute(double lat1, double lon1, double lat2, double lon2);
void ClearTracks();
bool TracksShown();
