#pragma once

#include <QString>

#include <string>

namespace tavrel {

// Paths and texts cross between the window and the engine as UTF-8 bytes. A byte that is not
// part of valid UTF-8 (a Latin-1 file name) becomes the lone surrogate U+DC80 to U+DCFF in the
// window and that byte again in the engine, so every file name goes back and forth unchanged.
std::string EngineText(const QString& text);
QString WindowText(const std::string& text);

}  // namespace tavrel
