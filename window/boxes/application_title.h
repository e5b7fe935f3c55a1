#pragma once

#include <QString>

namespace tavrel {

// Returns the title message boxes carry: the program file's name without its folder and
// without anything from its first "." on, every character after the first in lower case.
QString ApplicationTitle(const QString& programPath);

// Returns the ApplicationTitle of the running program.
QString ApplicationTitle();

}  // namespace tavrel
