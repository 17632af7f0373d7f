#include "criticalmessage.h"

#include "shared/logmessage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

void defaultHandler(const QString &title, const QString &text)
{
    // Without a screen to show it on (the offscreen platform of checks and
    // tests) a box would wait for a press that never comes: the log says it.
    const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && onScreen) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        box.exec();
        return;
    }
    KV_LOG(LogCritical, "showCriticalMessage", "[APP] op=message status=error msg=" << text);
}

CriticalMessageHandler &handler()
{
    static CriticalMessageHandler current = defaultHandler;
    return current;
}

} // namespace

void showCriticalMessage(const QString &title, const QString &text)
{
    handler()(title, text);
}

CriticalMessageHandler setCriticalMessageHandler(CriticalMessageHandler replacement)
{
    CriticalMessageHandler previous = handler();
    handler() = replacement ? std::move(replacement) : CriticalMessageHandler(defaultHandler);
    return previous;
}
