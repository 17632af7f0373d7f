#include "logsecrets.h"

#include <QRegularExpression>

namespace {

const QString Mask = QStringLiteral("***");

// A JSON member: "key": value, where the quotes may be escaped (JSON inside a
// quoted text) and the value is a text or a bare number or word.
const QRegularExpression &jsonMember()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(((?<![A-Za-z0-9_])(?:code|pin|pin_code|password|passwd|token|access_token|refresh_token)\\*"\s*:\s*)(\\*"(?:[^"\\]|\\[^"])*\\*"|[^\s,}\]"\\]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A key=value pair of a log line.
const QRegularExpression &keyValue()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(((?<![A-Za-z0-9_])(?:pin|pin_code|password|passwd|token|access_token|refresh_token)=)("(?:[^"\\]|\\.)*"|[^\s,;&]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool mayHoldSecret(const QString &text)
{
    static const QLatin1String words[] = {QLatin1String("code"), QLatin1String("pin"), QLatin1String("passw"),
                                          QLatin1String("token")};
    for (const QLatin1String &word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString replaceValues(const QString &text, const QRegularExpression &re)
{
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString value = match.captured(2);
        // A quoted value keeps its quotes, escaped as they were.
        const qsizetype quote = value.indexOf(QLatin1Char('"'));
        const QString open = quote >= 0 ? value.left(quote + 1) : QString();
        const QString close = quote >= 0 ? value.mid(value.lastIndexOf(QLatin1Char('"')) - quote) : QString();
        result += QStringView(text).mid(done, match.capturedEnd(1) - done);
        result += open + Mask + (value.size() > open.size() ? close : QString());
        done = match.capturedEnd(2);
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

} // namespace

QString maskedLogText(const QString &text)
{
    if (!mayHoldSecret(text))
        return text;
    return replaceValues(replaceValues(text, jsonMember()), keyValue());
}
