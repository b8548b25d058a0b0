// The reference point editor's arithmetic, without a window: a latitude or longitude split into whole
// degrees and decimal minutes for showing, and the checks of what the user typed.
#pragma once

#include <QString>

// One coordinate as the editor shows it: the hemisphere (true for N or E), whole degrees, and minutes cut
// (not rounded) to four decimals.
struct TDegreesMinutes {
  bool positive = true;
  int degrees = 0;
  double minutes = 0;
};
TDegreesMinutes SplitDegrees(double value);

// The editor's fields as typed.
struct TRefPointInput {
  QString name;
  QString latDegrees, latMinutes;
  bool south = false;
  QString lonDegrees, lonMinutes;
  bool west = false;
};

// The result of the checks: the translation key of the first failure, or none with the position to store.
struct TRefPointCheck {
  QString errorKey;  // empty when the input is good
  double latitude = 0;
  double longitude = 0;
};

// Checks in the order the user reads the fields: a name that is blank, then each number against its range
// (a text that is no number counts as -1000). Degrees may carry decimals, so longitude degrees and minutes that
// each pass can still add up to more than 180 degrees (180 degrees and 30 minutes, or 179.5 degrees and 40
// minutes): that is refused with the minutes' message instead of being dropped without a word.
TRefPointCheck CheckRefPointInput(const TRefPointInput& input);
