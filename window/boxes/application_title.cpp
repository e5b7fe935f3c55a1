/*
 * Cuts the file name at its first dot and lowers the tail, so "/opt/TAVREL.x86.bin" gives
 * "Tavrel".
 */
#include "boxes/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tavrel {

QString ApplicationTitle(const QString& programPath)
{
    const QString name = QFileInfo(programPath).fileName().section(QLatin1Char('.'), 0, 0);
    // A name such as ".profile" has nothing before its dot.
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

}  // namespace tavrel
