#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace tavrel {

// Paths and texts cross between the window and the engine in the file system's encoding.
inline std::string EngineText(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

inline QString WindowText(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

}  // namespace tavrel
