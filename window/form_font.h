#pragma once

#include <QFont>

namespace tavrel {

// Tahoma at 11 pixels (8 points at 96 dots per inch), loaded from Wine's free Tahoma when
// the system lacks it; the default sans serif font at that size when neither is there.
QFont FormFont();

}  // namespace tavrel
