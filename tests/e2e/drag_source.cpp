// Shows a window that drags a file as a file manager does, offering to copy, move or link it.
// Usage: drag_source PATH|URL   A file: URL is dragged as its bytes stand, so a test can offer a
// name that is not UTF-8 (file:///tmp/caf%E9.bin) or a host (file://localhost/tmp/in.bin).
// The window is captioned "Drag source"; pressing the mouse button in it starts the drag. It
// prints "dragging" then, while the drag goes on, "over ACTION" whenever the window under the
// pointer changes the action it would take the drop with (0: none), and "dropped ACTION" once
// the drag ends. It runs on until it is ended, since the target may still be reading the
// dragged data.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(QUrl url) : QLabel(QStringLiteral("Drag me")), url_(std::move(url)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({url_});
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) { Say("over", action); });
        std::printf("dragging\n");
        std::fflush(stdout);
        Say("dropped", drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction));
    }

private:
    static void Say(const char* what, Qt::DropAction action)
    {
        std::printf("%s %d\n", what, static_cast<int>(action));
        std::fflush(stdout);
    }

    QUrl url_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drag_source PATH|URL\n");
        return 2;
    }
    const QByteArray dragged(argv[1]);
    DragSource source(dragged.startsWith("file:") ? QUrl::fromEncoded(dragged, QUrl::StrictMode)
                                                  : QUrl::fromLocalFile(QString::fromLocal8Bit(dragged)));
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setFixedSize(200, 100);
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
