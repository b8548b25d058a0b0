// The paths of the program folder, where the settings files, the data containers, the notes and the caches
// live. Any room may include this; it knows nothing of the viewer but the text that names the folder.
//
// The folder is the viewer's own record (params.exeFolder of core/globals.h, with its trailing "/"), which
// core/globals.cpp hands over here as it is defined, before main runs; a test or a tool that sets that
// record moves every path below at once. The text is set at start, before any worker thread runs, and only
// read afterwards.
#pragma once

#include <filesystem>

#include <QString>

namespace tdw {

// The text that holds the program folder; it must live as long as the program. Without one the folder is
// empty and the names stay relative.
void setProgramFolderText(const QString* folder);

}  // namespace tdw

// A file of the program folder (the folder's text plus the name).
std::filesystem::path ProgramFilePath(const QString& name);
