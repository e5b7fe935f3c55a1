#include "platform/path_drops.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <optional>

namespace tavrel {

namespace {

std::optional<QString> DroppedFile(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return std::nullopt;
    const QString path = urls.constFirst().toLocalFile();
    if (QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

std::optional<Qt::DropAction> HarmlessAction(Qt::DropActions offered)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (offered.testFlag(action))
            return action;
    }
    return std::nullopt;
}

// Returns the action to take the drop with, or none when it is refused.
std::optional<Qt::DropAction> Acceptance(const QDropEvent& drop)
{
    if (!DroppedFile(*drop.mimeData()))
        return std::nullopt;
    return HarmlessAction(drop.possibleActions());
}

}  // namespace

void PathDrops::Take(QLineEdit& box)
{
    box.setAcceptDrops(true);
    box.installEventFilter(this);
}

bool PathDrops::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<Qt::DropAction> action = Acceptance(*drop);
        if (!action) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(*action);
        drop->accept();
        if (event->type() == QEvent::Drop)
            static_cast<QLineEdit*>(watched)->setText(*DroppedFile(*drop->mimeData()));
        return true;
    }
    case QEvent::DragLeave:
        return true;
    default:
        return false;
    }
}

}  // namespace tavrel
