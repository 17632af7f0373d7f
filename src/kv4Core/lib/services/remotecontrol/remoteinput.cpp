#include "remoteinput.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

Qt::MouseButton buttonOf(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("left"))
        return Qt::LeftButton;
    if (name == QLatin1String("right"))
        return Qt::RightButton;
    if (name == QLatin1String("middle"))
        return Qt::MiddleButton;
    return Qt::NoButton;
}

// Only the keyboard modifiers; anything else in the number is dropped.
Qt::KeyboardModifiers modifiersOf(const QJsonObject &event)
{
    const auto bits = uint(event.value(QLatin1String("modifiers")).toInt(0));
    return Qt::KeyboardModifiers(bits) & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

void sendMouse(QWindow *window, QEvent::Type type, const QPointF &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, local, window->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

void sendKey(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent event(type, key, modifiers, text);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

bool RemoteInput::deliver(QWindow *window, const QJsonObject &event, QString *error)
{
    if (!window) {
        *error = QStringLiteral("no window");
        return false;
    }
    const QString type = event.value(QLatin1String("type")).toString();
    if (type == QLatin1String("mouse"))
        return mouse(window, event, error);
    if (type == QLatin1String("key"))
        return key(window, event, error);
    if (type == QLatin1String("text"))
        return text(window, event, error);
    *error = QStringLiteral("unknown type");
    return false;
}

bool RemoteInput::mouse(QWindow *window, const QJsonObject &event, QString *error)
{
    const QJsonValue x = event.value(QLatin1String("x"));
    const QJsonValue y = event.value(QLatin1String("y"));
    const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1.0;
    const QPointF local(x.toDouble() / ratio, y.toDouble() / ratio);
    if (!x.isDouble() || !y.isDouble() || local.x() < 0 || local.y() < 0 || local.x() >= window->width()
        || local.y() >= window->height()) {
        *error = QStringLiteral("point outside the window");
        return false;
    }
    const QString action = event.value(QLatin1String("action")).toString();
    const Qt::MouseButton button = buttonOf(event.value(QLatin1String("button")).toString());
    if (button == Qt::NoButton && action != QLatin1String("move")) {
        *error = QStringLiteral("unknown button");
        return false;
    }
    if (action == QLatin1String("move")) {
        sendMouse(window, QEvent::MouseMove, local, Qt::NoButton, m_buttons);
    } else if (action == QLatin1String("press")) {
        m_buttons |= button;
        sendMouse(window, QEvent::MouseButtonPress, local, button, m_buttons);
    } else if (action == QLatin1String("release")) {
        m_buttons &= ~Qt::MouseButtons(button);
        sendMouse(window, QEvent::MouseButtonRelease, local, button, m_buttons);
    } else if (action == QLatin1String("click")) {
        sendMouse(window, QEvent::MouseButtonPress, local, button, m_buttons | button);
        sendMouse(window, QEvent::MouseButtonRelease, local, button, m_buttons);
    } else {
        *error = QStringLiteral("unknown action");
        return false;
    }
    return true;
}

bool RemoteInput::key(QWindow *window, const QJsonObject &event, QString *error)
{
    const int key = event.value(QLatin1String("key")).toInt(0);
    const QString text = event.value(QLatin1String("text")).toString();
    if (key <= 0 || text.size() > MaxText) {
        *error = QStringLiteral("bad key");
        return false;
    }
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    const QString action = event.value(QLatin1String("action")).toString();
    if (action == QLatin1String("press")) {
        sendKey(window, QEvent::KeyPress, key, modifiers, text);
    } else if (action == QLatin1String("release")) {
        sendKey(window, QEvent::KeyRelease, key, modifiers, text);
    } else if (action == QLatin1String("click")) {
        sendKey(window, QEvent::KeyPress, key, modifiers, text);
        sendKey(window, QEvent::KeyRelease, key, modifiers, text);
    } else {
        *error = QStringLiteral("unknown action");
        return false;
    }
    return true;
}

bool RemoteInput::text(QWindow *window, const QJsonObject &event, QString *error)
{
    const QString text = event.value(QLatin1String("text")).toString();
    if (text.isEmpty() || text.size() > MaxText) {
        *error = QStringLiteral("bad text");
        return false;
    }
    for (const QChar c : text) {
        // Letters and digits carry their key; anything else only its text.
        const int key = c.isLetterOrNumber() && c.unicode() < 0x80 ? c.toUpper().unicode() : Qt::Key_unknown;
        sendKey(window, QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        sendKey(window, QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    }
    return true;
}
