#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>

// Thins push messages: a text is suppressed while it was last seen (shown or
// suppressed) less than `window` seconds ago. Entries older than twice the
// window are dropped whenever a text is let through.
class PushDecimator
{
public:
    using Clock = std::function<QDateTime()>;

    explicit PushDecimator(int windowSeconds, Clock clock = &QDateTime::currentDateTime);

    // True when the text must be suppressed now; either way remembers it as seen now.
    bool suppress(const QString &text);

private:
    QMap<quint64, QDateTime> m_lastSeen;
    int m_window;
    Clock m_clock;
};
