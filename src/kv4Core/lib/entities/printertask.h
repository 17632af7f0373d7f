/*
 * Describes a print job as a set of fields, each present three times: as a property for Qt's
 * meta-object system, as a public member, and as a setter. A setter stores the value and then
 * passes the field's name to markChanged, which a direct write to the member does not do. The name
 * in that call has to stay equal to the property name, and the compiler does not check it.
 */
#pragma once

#include "entities/syncentityv2.h"

// One print job: payload, printer, the terminal that runs it, status, attempts, error and
// completion. Its own uuid property is its id.
class PrinterTask : public SyncEntityV2Of<PrinterTask>
{
    // Makes the properties below readable by name without QObject. As they use MEMBER, a write
    // through the meta-object goes straight to the field and skips its setter.
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString printer_uuid MEMBER printer_uuid)
    Q_PROPERTY(QString printer_name MEMBER printer_name)
    Q_PROPERTY(int terminal_user_id MEMBER terminal_user_id)
    Q_PROPERTY(int created_terminal_user_id MEMBER created_terminal_user_id)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int attempts MEMBER attempts STORED false)
    Q_PROPERTY(QString error_message MEMBER error_message)
    Q_PROPERTY(bool is_completed MEMBER is_completed)
    Q_PROPERTY(qlonglong completed_at MEMBER completed_at)
    Q_PROPERTY(int created_by MEMBER created_by)
public:
    // Declared in this class, so it hides an inherited member of the same name; code that works
    // through the base type does not reach this one.
    QString uuid;
    QString name;
    QString body;
    QString printer_uuid;
    QString printer_name;
    int terminal_user_id = 0;
    int created_terminal_user_id = 0;
    QString status;
    int attempts = 0;
    QString error_message;
    bool is_completed = false;
    qlonglong completed_at = 0;
    int created_by = 0;

    QString tableName() const override;

    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setBody(const QString &value) { body = value; markChanged("body"); }
    void setPrinterUuid(const QString &value) { printer_uuid = value; markChanged("printer_uuid"); }
    void setPrinterName(const QString &value) { printer_name = value; markChanged("printer_name"); }
    void setTerminalUserId(int value) { terminal_user_id = value; markChanged("terminal_user_id"); }
    void setCreatedTerminalUserId(int value) { created_terminal_user_id = value; markChanged("created_terminal_user_id"); }
    void setStatus(const QString &value) { status = value; markChanged("status"); }
    void setAttempts(int value) { attempts = value; markChanged("attempts"); }
    void setErrorMessage(const QString &value) { error_message = value; markChanged("error_message"); }
    // Leaves completed_at alone, just as setCompletedAt leaves this flag alone, so a caller that
    // wants both must set both.
    void setIsCompleted(bool value) { is_completed = value; markChanged("is_completed"); }
    void setCompletedAt(qlonglong value) { completed_at = value; markChanged("completed_at"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
};
