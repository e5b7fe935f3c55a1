#pragma once

namespace tavrel {

// Qt's file dialog keeps its history, last folder and view in QSettings. This points
// QSettings' user and system files at a place that holds none and where none can be made,
// so the program reads no settings and writes none. Call before any dialog is shown.
void KeepNoSettings();

}  // namespace tavrel
