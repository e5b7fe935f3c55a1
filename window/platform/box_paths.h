#pragma once

#include "command_request.h"

#include <QString>

#include <string>

namespace tavrel {

// Returns the path a box's text names, in the file system's encoding. A leading "~/" names the
// home folder, as in a file dialog's location bar, unless a folder named "~" is where the path
// points: the current folder.
std::string BoxPath(const QString& text);

// Returns the output the output box names. A path in the Windows form (a drive letter, a colon
// and a backslash, as the untouched "C:\") that names nothing here names nothing to create
// either: the drive's root counts as a folder, anything below it as missing. An existing entry of
// that name is taken as it is named.
FileEnd OutputOfBox(const QString& text);

}  // namespace tavrel
