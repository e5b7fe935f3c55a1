#include "form/form_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace tavrel {

namespace {

QString TahomaFamily()
{
    static const QString family = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/tahoma.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.constFirst();
    }();
    return family;
}

}  // namespace

QFont FormFont()
{
    QFont font;  // the application's default font, a sans serif one, stays if the built-in Tahoma fails to load
    const QString family = TahomaFamily();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(11);
    return font;
}

}  // namespace tavrel
