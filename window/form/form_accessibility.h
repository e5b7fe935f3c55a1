#pragma once

class QWidget;

namespace tavrel {

// Lets assistive technology see the main window as a frame that is busy while a command works;
// Qt shows a plain top-level widget as a filler that is never busy. Installing twice is harmless.
void InstallFormAccessibility();

// Tells assistive technology that the main window's busy state has changed.
void TellBusyChanged(QWidget& form);

}  // namespace tavrel
