#pragma once

class QLabel;
class QString;

namespace tavrel {

// Sets a label's text; the label sizes itself to it.
void SetCaption(QLabel* label, const QString& text);

}  // namespace tavrel
