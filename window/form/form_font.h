#pragma once

#include <QFont>

namespace tavrel {

// Returns Tahoma at 11 pixels (8 points at 96 dots per inch): the system's when it has one,
// else the copy of Wine's Tahoma built into the program.
QFont FormFont();

}  // namespace tavrel
