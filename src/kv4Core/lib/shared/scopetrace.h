#pragma once

#include <QByteArray>

// Marks entry into an operation with one debug record "call".
class ScopeTrace
{
public:
    ScopeTrace(const char *file, const char *function, int line);

private:
    QByteArray m_file;
    QByteArray m_function;
    int m_line;
};
