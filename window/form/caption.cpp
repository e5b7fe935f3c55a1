/*
 * Sets the text before resizing, because adjustSize measures the current text.
 */
#include "form/caption.h"

#include <QLabel>

namespace tavrel {

void SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

}  // namespace tavrel
