// Pictures shown when a vessel has no photograph: the thumbnail of the main window's details panel and
// the full size of the ship particulars window. The main window loads them at start; until then they
// are null. UI thread only.
#pragma once

#include <QImage>

extern QImage noPhotoThumb;
extern QImage noPhotoImage;
