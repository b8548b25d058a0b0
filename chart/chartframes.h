// What the chart asks of the AtoN details frame laid over it.
#pragma once

struct aton_s;

// Places the frame beside its AtoN while that lies inside the view, else hides it (not dismissed).
void PlaceAtonDetailsFrame();
// True while the frame is shown or waits to be placed (not dismissed).
bool AtonDetailsFrameActive();
// True while the frame is shown.
bool AtonDetailsFrameVisible();
// Hides the frame and marks it dismissed.
void HideAtonDetailsFrame();
// Fills the frame with an AtoN at a chart point and clears its dismissal; it stays hidden until the
// next paint places it.
void ShowAtonDetailsFrame(const aton_s& aton, double x, double y);
