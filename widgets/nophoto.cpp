/*
 * Defines the two shared no-photo images, null until something assigns them.
 */
#include "widgets/nophoto.h"

QImage noPhotoThumb;
QImage noPhotoImage;
