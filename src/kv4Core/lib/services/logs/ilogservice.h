#pragma once

#include "shared/contracts/iservice.h"

#include <QtGlobal>

// The log service's interface. Constructing it makes it the process-wide log
// sink: `logHook` and the Qt message handler then lead here, and every record
// goes to standard output as "[DEBUG] " … "[FATAL] " followed by
// "file line function message" (secret values masked). Records reach `store`
// of the implementation from the moment it calls `attach` until it calls
// `detach`. Destroying it gives back the hook and handler that were there
// before (none in the program); a hook or handler set before it (a test's log
// capture, the test runner) still gets every record.
class ILogService : public IService
{
    Q_OBJECT
public:
    explicit ILogService(QObject *parent = nullptr);
    ~ILogService() override;

    // Drops the stored records with their tables and makes the tables again.
    virtual void clearLogs() = 0;

    // The record handler of the hook; any thread.
    static void record(const QString &message, const char *file, const char *function, int line, int level);

protected:
    // Called from any thread for every record, the message already masked.
    virtual void store(int level, const QString &file, int line, const QString &function,
                       const QString &message) = 0;
    // Makes this the sink that `store` is called on; `detach` ends that and
    // returns only when no call of `store` is under way.
    void attach();
    void detach();

private:
    friend struct ILogServiceAccess;
    static void handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
