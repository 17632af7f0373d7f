#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class ILocalSyncDbService;
class QTimer;

// The flow runs this terminal asked of the one that runs flows for it (the
// master), each waiting for its answer: the answer to its own request, of the
// command "runFlow", once. A run that is not answered within the time-out, or
// whose connection the peer synchronisation reports lost, is answered here
// with a failure, so no caller waits for ever. Lives on the main thread.
class RemoteFlowCalls : public QObject
{
    Q_OBJECT
public:
    // (message, description): two empty texts for a success.
    using Answer = std::function<void(const QString &message, const QString &description)>;

    explicit RemoteFlowCalls(ILocalSyncDbService *peers, QObject *parent = nullptr);
    ~RemoteFlowCalls() override;

    // 90 s unless set: longer than a flow on the master that waits for the back office.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // Waits for the answer to `requestId`, a run of the flow `name`.
    void await(const QString &requestId, const QString &name, Answer answer);
    int pending() const { return int(m_calls.size()); }

    static constexpr int DefaultTimeoutMs = 90000;

private:
    struct Call
    {
        QString name;
        Answer answer;
        QTimer *timer = nullptr;
    };

    void onAnswer(const QJsonObject &answer);
    // Answers the run with a failure: nothing came back.
    void giveUp(const QString &requestId, const char *reason);
    // Takes the run out of the waiting ones; false when it is not among them.
    bool take(const QString &requestId, Call *call);

    QHash<QString, Call> m_calls;
    int m_timeoutMs = DefaultTimeoutMs;
};
