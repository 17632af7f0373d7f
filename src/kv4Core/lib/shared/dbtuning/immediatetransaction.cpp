#include "immediatetransaction.h"

#include "shared/dbexception.h"
#include "shared/dbtuning/aftercommit.h"
#include "shared/dbtuning/dbtuning.h"

ImmediateTransaction::ImmediateTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    const QSqlError error = DbTuning::beginImmediateWaiting(m_db);
    if (error.isValid())
        throw DBException(error);
    AfterCommit::opened();
}

ImmediateTransaction::~ImmediateTransaction()
{
    if (!m_done)
        rollback();
}

void ImmediateTransaction::commit()
{
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        rollback();
        throw DBException(error);
    }
    m_done = true;
    AfterCommit::committed();
}

void ImmediateTransaction::rollback()
{
    m_done = true;
    AfterCommit::rolledBack();
    m_db.rollback();
}
