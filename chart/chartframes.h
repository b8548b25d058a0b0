// What the chart's paint asks of the AtoN details frame laid over it.
#pragma once

// Places the frame beside its AtoN while that lies inside the view, else hides it (not dismissed).
void PlaceAtonDetailsFrame();
// True while the frame is shown or waits to be placed (not dismissed).
bool AtonDetailsFrameActive();
// Hides the frame and marks it dismissed.
void HideAtonDetailsFrame();
