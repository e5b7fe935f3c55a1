#include "platform/no_settings.h"

#include <QSettings>
#include <QString>

namespace tavrel {

namespace {

// kNowhere is a file and not a folder: nothing can be read from or created below it.
constexpr const char* kNowhere = "/dev/null";

}  // namespace

void KeepNoSettings()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QString::fromLatin1(kNowhere));
    }
}

}  // namespace tavrel
