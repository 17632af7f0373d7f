#pragma once

#include "entities/syncentityv2.h"

// One raw command for a fiscal register, with its answer, error and completion. Its own uuid
// property is its id.
class KktTaskRaw : public SyncEntityV2Of<KktTaskRaw>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString kkt_task_uuid MEMBER kkt_task_uuid)
    Q_PROPERTY(QString kkt_uuid MEMBER kkt_uuid)
    Q_PROPERTY(QString kkt_name MEMBER kkt_name)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString answer MEMBER answer)
    Q_PROPERTY(int error_code MEMBER error_code)
    Q_PROPERTY(QString error_message MEMBER error_message)
    Q_PROPERTY(bool is_completed MEMBER is_completed)
    Q_PROPERTY(qlonglong completed_at MEMBER completed_at)
    Q_PROPERTY(int created_by MEMBER created_by)
public:
    QString uuid;
    QString kkt_task_uuid;
    QString kkt_uuid;
    QString kkt_name;
    QString name;
    QString body;
    QString answer;
    int error_code = 0;
    QString error_message;
    bool is_completed = false;
    qlonglong completed_at = 0;
    int created_by = 0;

    QString tableName() const override;

    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setKktTaskUuid(const QString &value) { kkt_task_uuid = value; markChanged("kkt_task_uuid"); }
    void setKktUuid(const QString &value) { kkt_uuid = value; markChanged("kkt_uuid"); }
    void setKktName(const QString &value) { kkt_name = value; markChanged("kkt_name"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setBody(const QString &value) { body = value; markChanged("body"); }
    void setAnswer(const QString &value) { answer = value; markChanged("answer"); }
    void setErrorCode(int value) { error_code = value; markChanged("error_code"); }
    void setErrorMessage(const QString &value) { error_message = value; markChanged("error_message"); }
    void setIsCompleted(bool value) { is_completed = value; markChanged("is_completed"); }
    void setCompletedAt(qlonglong value) { completed_at = value; markChanged("completed_at"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
};
