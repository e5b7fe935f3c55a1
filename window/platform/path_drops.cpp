#include "platform/path_drops.h"

#include "platform/engine_text.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <optional>
#include <sys/stat.h>

namespace tavrel {

namespace {

// Returns the path of a file URL as its bytes: those of a name that is not UTF-8 (Latin-1) are
// kept as they are. A URL of another machine names no file here; "localhost" is this one.
std::optional<std::string> LocalPath(const QUrl& url)
{
    if (url.scheme() != QStringLiteral("file") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.host().isEmpty() && url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would end the path early, naming another file.
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return path.toStdString();
}

std::optional<QString> DroppedFile(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1)
        return std::nullopt;
    const std::optional<std::string> path = LocalPath(urls.constFirst());
    struct stat st {};
    if (!path || (::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return std::nullopt;
    return WindowText(*path);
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

PathDrops::PathDrops(QObject* parent, std::function<void(QLineEdit& box)> dropped)
    : QObject(parent), dropped_(std::move(dropped))
{
}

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
        if (event->type() == QEvent::Drop) {
            auto* box = static_cast<QLineEdit*>(watched);
            box->setText(*DroppedFile(*drop->mimeData()));
            dropped_(*box);
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    default:
        return false;
    }
}

}  // namespace tavrel
