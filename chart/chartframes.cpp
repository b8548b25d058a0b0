// Stand-in of the AtoN details frame's placement until the frames are built: there is no frame.
#include "chart/chartframes.h"

void PlaceAtonDetailsFrame() {}

bool AtonDetailsFrameActive() { return false; }

void HideAtonDetailsFrame() {}
