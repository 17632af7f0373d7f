/*
 * Derives the code from a date and compares an entered one with today's.
 */
#include "servicemenucode.h"

#include "buildsettings.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

QString ServiceMenuCode::codeFor(const QDate &date, const QByteArray &secret)
{
    if (secret.isEmpty()) {
        QString dayMonth = date.toString(QStringLiteral("ddMM"));
        // 5 March gives "0503", then "3050".
        std::reverse(dayMonth.begin(), dayMonth.end());
        return dayMonth;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(date.toString(Qt::ISODate).toUtf8(), secret,
                                                            QCryptographicHash::Sha256);
    // The first four MAC bytes form a big-endian number; its last four decimal digits are the
    // code, so 1234560042 gives "0042".
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(mac.at(i));
    return QStringLiteral("%1").arg(value % 10000, 4, 10, QLatin1Char('0'));
}

bool ServiceMenuCode::isValid(const QString &code)
{
    // The local date decides, so the code changes at local midnight.
    return code == codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
}
