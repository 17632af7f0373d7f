#include "flowtransaction.h"

#include "models/syncmodel/syncmodel.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QSqlError>

FlowTransaction::FlowTransaction(SyncModel &journal)
    : m_db(ThreadConnectionRegistry::instance()->database()), m_journal(journal)
{
    const QSqlError error = DbTuning::beginImmediate(m_db);
    if (error.isValid())
        throw DBException(QSqlError(error.driverText(), error.databaseText(), QSqlError::TransactionError,
                                   error.nativeErrorCode()));
    m_open = true;
    m_journal.holdAnnouncements();
}

FlowTransaction::~FlowTransaction()
{
    if (m_open)
        rollback();
}

void FlowTransaction::commit()
{
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        KV_LOG(LogWarning, "FlowTransaction::commit",
               "[DB] op=commit status=error conn=" << m_db.connectionName() << " err=" << error.text().trimmed());
        rollback();
        throw DBException(error);
    }
    m_open = false;
    m_journal.releaseHeld();
}

void FlowTransaction::rollback()
{
    m_open = false;
    m_journal.dropHeld();
    if (!m_db.rollback())
        KV_LOG(LogWarning, "FlowTransaction::rollback",
               "[DB] op=rollback status=error conn=" << m_db.connectionName()
                                                     << " err=" << m_db.lastError().text().trimmed());
}
