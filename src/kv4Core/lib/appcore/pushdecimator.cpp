#include "pushdecimator.h"

#include <QHash>

PushDecimator::PushDecimator(int windowSeconds, Clock clock) : m_window(windowSeconds), m_clock(std::move(clock)) {}

bool PushDecimator::suppress(const QString &text)
{
    const quint64 hash = qHash(QStringView(text), 0);
    const QDateTime now = m_clock();
    const auto seen = m_lastSeen.constFind(hash);
    const bool recent = seen != m_lastSeen.constEnd() && seen->secsTo(now) < m_window;
    m_lastSeen.insert(hash, now);
    if (recent)
        return true;
    for (auto it = m_lastSeen.begin(); it != m_lastSeen.end();) {
        if (it->secsTo(now) > 2 * m_window)
            it = m_lastSeen.erase(it);
        else
            ++it;
    }
    return false;
}
