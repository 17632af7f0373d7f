#include "virtualdisplay.h"

#include "childstacks.h"

#include <QDeadlineTimer>

VirtualDisplay::VirtualDisplay(QSize screen)
{
    m_server.start(QStringLiteral("Xvfb"), arguments(screen));
    if (!m_server.waitForStarted())
        return;
    // The server writes its display number once it accepts connections.
    const QDeadlineTimer deadline(30000);
    while (!m_server.canReadLine()) {
        if (m_server.state() != QProcess::Running || !m_server.waitForReadyRead(int(deadline.remainingTime())))
            return;
    }
    const QByteArray number = m_server.readLine().trimmed();
    if (!number.isEmpty())
        m_name = QLatin1Char(':') + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    end();
}

bool VirtualDisplay::end(int ms)
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
    m_server.terminate();
    return ChildStacks::endedOrDumped(m_server, ms, QStringLiteral("Xvfb"));
}

QStringList VirtualDisplay::arguments(QSize screen)
{
    return {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())};
}
