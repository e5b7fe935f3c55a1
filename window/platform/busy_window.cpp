/*
 * Filters the application's events so that user input aimed at one window is swallowed while
 * everything else passes. The constructor puts the filter on the application object, where it sees
 * events before their receivers do, and the destructor takes it off. The optional busy pointer
 * doubles as the flag for work in progress: while it is held, Escape runs the cancel callback.
 */
#include "platform/busy_window.h"

#include "platform/part_of_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace tavrel {

namespace {

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

// BusyPointer can be neither copied nor moved, so std::in_place builds it inside the optional.
BusyWindow::BusyWindow(QWidget& window, std::function<void()> cancel)
    : window_(window), cancel_(std::move(cancel)), pointer_(std::in_place, window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

BusyWindow::~BusyWindow()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void BusyWindow::EndPointer()
{
    pointer_.reset();
}

bool BusyWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()) || !IsPartOfWindow(window_, watched))
        return false;
    // Once the work is over the run only waits on its box, which a cancel would end unanswered.
    if (pointer_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancel_();
    // True ends the event's delivery here. A held Escape repeats its key press, so cancel_ must
    // bear being called more than once.
    return true;
}

}  // namespace tavrel
