#include "scopetrace.h"

#include "logmessage.h"

ScopeTrace::ScopeTrace(const char *file, const char *function, int line)
    : m_file(file), m_function(function), m_line(line)
{
    if (LogHook hook = logHook.load(std::memory_order_acquire)) {
        hook(QStringLiteral("call"), m_file.constData(), m_function.constData(), m_line, LogDebug);
        return;
    }
    qDebug().noquote() << "[DEBUG]" << m_file << m_line << m_function << "call";
}
