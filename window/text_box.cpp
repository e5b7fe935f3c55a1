#include "text_box.h"

#include "application_title.h"
#include "text_wrap.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace tavrel {

namespace {

// Room for a window manager's title bar and borders, which the box learns only once shown.
constexpr int kWindowFrame = 64;
// Room for the buttons of a window manager's title bar.
constexpr int kTitleBarButtons = 100;

}  // namespace

TextBox::TextBox(Icon icon, const QString& text, QWidget* parent)
    : QDialog(parent), icon_(new QLabel(this)), text_(new QLabel(this)), ok_(new QPushButton(this))
{
    setWindowTitle(ApplicationTitle());
    if (icon == Icon::Stop) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    }
    icon_->setVisible(icon != Icon::None);
    text_->setTextFormat(Qt::PlainText);  // a file name may contain "<"
    text_->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));

    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    ok_->setText(QStringLiteral("OK"));
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    if (icon != Icon::None)
        grid->addWidget(icon_, 0, 0, Qt::AlignTop);
    grid->addWidget(text_, 0, icon != Icon::None ? 1 : 0);
    grid->addWidget(buttons, 1, 0, 1, -1);

    ensurePolished();  // the style's fonts and margins, which the sizes below depend on
    const QRect room = screen()->availableGeometry();
    const QFontMetrics metrics = text_->fontMetrics();
    const QString wrapped = WrapText(text, metrics, room.width() / 2);
    text_->setText(wrapped);
    const int overflow = sizeHint().height() + kWindowFrame - room.height();
    if (overflow > 0) {
        const auto lines = static_cast<int>(wrapped.count(QLatin1Char('\n')) + 1);
        const int lineSpacing = std::max(metrics.lineSpacing(), 1);
        text_->setText(KeepLines(wrapped, lines - (overflow + lineSpacing - 1) / lineSpacing));
    }
    // Wide enough for the caption beside the title bar's buttons, as a message box is.
    const int captionWidth = fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarButtons;
    setFixedSize(sizeHint().expandedTo(QSize(captionWidth, 0)));
}

void TextBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QRect room = screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(room.center());
    frame.moveTop(std::max(frame.top(), room.top()));  // the title bar within reach
    move(frame.topLeft());
    if (icon_->isVisible()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

}  // namespace tavrel
