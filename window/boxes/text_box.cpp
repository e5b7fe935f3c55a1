#include "boxes/text_box.h"

#include "boxes/application_title.h"
#include "boxes/text_wrap.h"
#include "platform/screen_placement.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace tavrel {

namespace {

// Leaves room for a window manager's title bar and borders, which the box learns of only once it
// is shown.
constexpr int kWindowFrame = 64;
// Leaves room beside the caption in a title bar, in heights of its font: the window's icon and
// three buttons (minimize, maximize, close), each a square a little higher than the font, with
// the gaps between them.
constexpr int kTitleBarRoom = 7;

}  // namespace

TextBox::TextBox(Icon icon, const QString& text, QWidget* parent)
    : QDialog(parent), icon_(new QLabel(this))
{
    auto* label = new QLabel(this);
    auto* ok = new QPushButton(this);
    icon_->setObjectName(QStringLiteral("icon"));
    label->setObjectName(QStringLiteral("text"));
    setWindowTitle(ApplicationTitle());
    if (icon == Icon::Stop) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
    }
    icon_->setVisible(icon != Icon::None);
    label->setTextFormat(Qt::PlainText);  // a file name may contain "<"
    label->setTextInteractionFlags(Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this)));

    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    if (icon != Icon::None)
        grid->addWidget(icon_, 0, 0, Qt::AlignTop);
    grid->addWidget(label, 0, icon != Icon::None ? 1 : 0);
    grid->addWidget(buttons, 1, 0, 1, -1);

    ensurePolished();  // the sizes below depend on the style's fonts and margins
    const QRect room = screen()->availableGeometry();
    const QFontMetrics metrics = label->fontMetrics();
    const QString wrapped = WrapText(text, metrics, room.width() / 2);
    label->setText(wrapped);
    const int overflow = sizeHint().height() + kWindowFrame - room.height();
    if (overflow > 0) {
        const auto lines = static_cast<int>(wrapped.count(QLatin1Char('\n')) + 1);
        const int lineSpacing = std::max(metrics.lineSpacing(), 1);
        label->setText(KeepLines(wrapped, lines - (overflow + lineSpacing - 1) / lineSpacing));
    }
    // The box is made wide enough for the whole caption in the title bar, as a message box is:
    // window managers draw it in a bold font, the system's title font or a larger one.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    if (titleFont.pointSizeF() < font().pointSizeF())
        titleFont.setPointSizeF(font().pointSizeF());
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int captionWidth = title.horizontalAdvance(windowTitle()) + kTitleBarRoom * title.height();
    setFixedSize(sizeHint().expandedTo(QSize(captionWidth, 0)));
    if (parent != nullptr)
        parent->window()->installEventFilter(this);
}

void TextBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreWindow(*this);  // it is centred before it is mapped, instead of over its window as Qt puts a dialog
    if (icon_->isVisible()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

bool TextBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && isVisible())
        activateWindow();
    return QDialog::eventFilter(watched, event);
}

}  // namespace tavrel
