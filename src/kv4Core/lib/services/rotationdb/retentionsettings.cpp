#include "retentionsettings.h"

#include "shared/logmessage.h"

#include <QSettings>

namespace {

void readPositive(const QSettings &settings, const char *key, int *value)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid())
        return;
    bool ok = false;
    const int read = stored.toString().trimmed().toInt(&ok);
    if (ok && read >= 1) {
        *value = read;
        return;
    }
    KV_LOG(LogWarning, "RetentionSettings::read",
           "[ROTATIONDB] op=settings status=error key=" << key << " value=" << stored.toString()
                                                        << " default=" << *value);
}

} // namespace

RetentionSettings RetentionSettings::read()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("retention"));
    RetentionSettings read;
    readPositive(settings, "interval_minutes", &read.intervalMinutes);
    readPositive(settings, "start_delay_seconds", &read.startDelaySeconds);
    readPositive(settings, "shift_days", &read.shiftDays);
    readPositive(settings, "log_days", &read.logDays);
    readPositive(settings, "log_rows", &read.logRows);
    readPositive(settings, "order_days", &read.orderDays);
    readPositive(settings, "file_days", &read.fileDays);
    readPositive(settings, "vacuum_free_pages", &read.vacuumFreePages);
    readPositive(settings, "vacuum_free_percent", &read.vacuumFreePercent);
    read.vacuumFreePercent = qMin(read.vacuumFreePercent, 100);
    // A timer counts in milliseconds: at most about 24 days between runs.
    read.intervalMinutes = qMin(read.intervalMinutes, 35000);
    read.startDelaySeconds = qMin(read.startDelaySeconds, 86400);
    return read;
}
