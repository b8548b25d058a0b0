// The main window's 16-pixel image list: small pictures that buttons and lists show by index.
//   31 add to My Ships      45 in My Ships
//   36 no note yet          37 the vessel has a note
//   38 vessel outside the view, 39 vessel in the view (search results), 41 received by satellite
// The pictures are the members "res/ICON16_<index>.png" of json.dat, read once on first use.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tdw {

// The picture of `index`, 16 x 16; a null pixmap for an index the list does not hold.
QPixmap AlphaImage16(int index);

// The same as an icon (a disabled button greys it by itself); a null icon for an unknown index.
QIcon AlphaIcon16(int index);

// Forgets the pictures read so far (tests that swap the program folder).
void ResetAlphaImages16();

}  // namespace tdw
