#include "remoteflowcalls.h"

#include "services/syncdb/ilocalsyncdbservice.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QTimer>

RemoteFlowCalls::RemoteFlowCalls(ILocalSyncDbService *peers, QObject *parent) : QObject(parent)
{
    connect(peers, &ILocalSyncDbService::flowResult, this, &RemoteFlowCalls::onAnswer);
    connect(peers, &ILocalSyncDbService::flowRunLost, this,
            [this](const QString &requestId) { giveUp(requestId, "connection-lost"); });
}

RemoteFlowCalls::~RemoteFlowCalls() = default;

void RemoteFlowCalls::await(const QString &requestId, const QString &name, Answer answer)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, requestId] { giveUp(requestId, "timeout"); });
    m_calls.insert(requestId, Call{name, std::move(answer), timer});
    timer->start(m_timeoutMs);
}

bool RemoteFlowCalls::take(const QString &requestId, Call *call)
{
    const auto found = m_calls.find(requestId);
    if (found == m_calls.end())
        return false;
    *call = std::move(found.value());
    m_calls.erase(found);
    call->timer->deleteLater();
    return true;
}

void RemoteFlowCalls::onAnswer(const QJsonObject &answer)
{
    // The answer to another command, or to a request answered already, is no answer.
    Call call;
    if (answer.value(QLatin1String("cmd")).toString() != QLatin1String("runFlow") ||
        !take(answer.value(QLatin1String("request_id")).toString(), &call))
        return;
    call.answer(answer.value(QLatin1String("error_message")).toString(),
                answer.value(QLatin1String("error_description")).toString());
}

void RemoteFlowCalls::giveUp(const QString &requestId, const char *reason)
{
    Call call;
    if (!take(requestId, &call))
        return;
    KV_LOG(LogWarning, "AppCore::remoteDispatch",
           "[FLOW][REMOTE] name=" << call.name << " status=error msg=" << reason);
    // Whether the master ran it is not known: staff look before trying again.
    call.answer(QCoreApplication::translate("AppCore", "Сервер не ответил"),
                QCoreApplication::translate("AppCore", "Проверьте, выполнено ли действие, и повторите при необходимости"));
}
