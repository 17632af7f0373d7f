#pragma once

#include "entities/syncentityv2.h"

// One age check of an order: the request, its signature and session, and the answer of the
// age-verification service.
class MaxLog : public SyncEntityV2Of<MaxLog>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString order_uuid MEMBER order_uuid)
    Q_PROPERTY(QString request_id MEMBER request_id)
    Q_PROPERTY(QString sign MEMBER sign)
    Q_PROPERTY(QString session_id MEMBER session_id)
    Q_PROPERTY(bool is_adult MEMBER is_adult)
    Q_PROPERTY(bool response_is_ok MEMBER response_is_ok)
    Q_PROPERTY(QString response_body MEMBER response_body)
public:
    int id = 0;
    QString order_uuid;
    QString request_id;
    QString sign;
    QString session_id;
    bool is_adult = false;
    bool response_is_ok = false;
    QString response_body;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setOrderUuid(const QString &value) { order_uuid = value; markChanged("order_uuid"); }
    void setRequestId(const QString &value) { request_id = value; markChanged("request_id"); }
    void setSign(const QString &value) { sign = value; markChanged("sign"); }
    void setSessionId(const QString &value) { session_id = value; markChanged("session_id"); }
    void setIsAdult(bool value) { is_adult = value; markChanged("is_adult"); }
    void setResponseIsOk(bool value) { response_is_ok = value; markChanged("response_is_ok"); }
    void setResponseBody(const QString &value) { response_body = value; markChanged("response_body"); }
};
