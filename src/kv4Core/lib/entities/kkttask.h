/*
 * Carries a fiscal register task between the database, JSON and the code that runs it. The
 * property list drives the conversions in EntityWalk, while the setters pair each assignment with
 * a change mark. Assigning a public field directly changes the value but marks nothing.
 */
#pragma once

#include "entities/syncentityv2.h"

// One task for a fiscal register: what to do, on which register, for which legal entity and
// receipt, which terminal runs it and how it went. Its own uuid property is its id.
class KktTask : public SyncEntityV2Of<KktTask>
{
    // Bits of the change mask follow this order: uuid is bit 0, status bit 10, created_by bit 18.
    // Inserting or moving a property shifts the bits of those after it.
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid)
    Q_PROPERTY(QString kkt_uuid MEMBER kkt_uuid)
    Q_PROPERTY(QString kkt_name MEMBER kkt_name)
    Q_PROPERTY(int terminal_user_id MEMBER terminal_user_id)
    Q_PROPERTY(int created_terminal_user_id MEMBER created_terminal_user_id)
    Q_PROPERTY(QString receipt_uuid MEMBER receipt_uuid)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int attempts MEMBER attempts STORED false)
    Q_PROPERTY(QString answer MEMBER answer)
    Q_PROPERTY(QString result MEMBER result)
    Q_PROPERTY(int error_code MEMBER error_code)
    Q_PROPERTY(QString error_message MEMBER error_message)
    Q_PROPERTY(bool is_completed MEMBER is_completed)
    Q_PROPERTY(qlonglong completed_at MEMBER completed_at)
    Q_PROPERTY(int created_by MEMBER created_by)
public:
    // Declared as a property here, so the uuid has its own column, JSON key and change bit.
    QString uuid;
    QString type;
    QString name;
    QString body;
    QString legal_entity_uuid;
    QString kkt_uuid;
    QString kkt_name;
    int terminal_user_id = 0;
    int created_terminal_user_id = 0;
    QString receipt_uuid;
    QString status;
    // STORED false makes EntityWalk write a count of 0 as 0; the other integers of this class
    // become NULL at 0.
    int attempts = 0;
    // A null text is bound as NULL and an empty one as "", but in JSON both become null.
    QString answer;
    QString result;
    // Zero is written as NULL, and reading NULL back leaves the field as it was, so a fresh object
    // ends up with 0 again.
    int error_code = 0;
    QString error_message;
    // Bound as 0 or 1, so false is stored as 0 and not as NULL.
    bool is_completed = false;
    qlonglong completed_at = 0;
    int created_by = 0;

    QString tableName() const override;

    // The setters mark the property even when the new value equals the old one. Each name must
    // match its Q_PROPERTY, as EntityWalk::changeBit returns -1 for a name it cannot find.
    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setBody(const QString &value) { body = value; markChanged("body"); }
    void setLegalEntityUuid(const QString &value) { legal_entity_uuid = value; markChanged("legal_entity_uuid"); }
    void setKktUuid(const QString &value) { kkt_uuid = value; markChanged("kkt_uuid"); }
    void setKktName(const QString &value) { kkt_name = value; markChanged("kkt_name"); }
    void setTerminalUserId(int value) { terminal_user_id = value; markChanged("terminal_user_id"); }
    void setCreatedTerminalUserId(int value) { created_terminal_user_id = value; markChanged("created_terminal_user_id"); }
    void setReceiptUuid(const QString &value) { receipt_uuid = value; markChanged("receipt_uuid"); }
    void setStatus(const QString &value) { status = value; markChanged("status"); }
    void setAttempts(int value) { attempts = value; markChanged("attempts"); }
    void setAnswer(const QString &value) { answer = value; markChanged("answer"); }
    void setResult(const QString &value) { result = value; markChanged("result"); }
    void setErrorCode(int value) { error_code = value; markChanged("error_code"); }
    void setErrorMessage(const QString &value) { error_message = value; markChanged("error_message"); }
    void setIsCompleted(bool value) { is_completed = value; markChanged("is_completed"); }
    void setCompletedAt(qlonglong value) { completed_at = value; markChanged("completed_at"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
};
