#pragma once

#include "shared/contracts/iservice.h"

#include <QStringList>

class AppEnv;
class KVAPI;

// Crash reports. `watch` has the crash dump writer (CrashDumpWriter) write a
// dump into the folder "crash-dumps" beside the point database should the
// process die; `run` does so too and then looks for the dumps that earlier
// runs left: when it finds any, it asks once (`request`) whether to send
// them. Yes: each is uploaded to the back office ("dump"), then deleted, and
// "Лог падения отправлен" is pushed; a failed upload pushes its text and keeps
// the dump for the next start. No: they are deleted.
class CrashDumpService : public IService
{
    Q_OBJECT
public:
    CrashDumpService(AppEnv *env, KVAPI *api, QObject *parent = nullptr);
    ~CrashDumpService() override;

    // Beside the point database the connection registry names.
    QString folder() const;
    // The dumps waiting in the folder, oldest first.
    QStringList dumps() const;
    void watch();

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    void answer(const QStringList &found, bool send);
    void upload(const QString &path);

    AppEnv *m_env;
    KVAPI *m_api;
    bool m_asked = false;
};
