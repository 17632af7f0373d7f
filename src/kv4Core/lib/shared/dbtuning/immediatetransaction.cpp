#include "immediatetransaction.h"

#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"

ImmediateTransaction::ImmediateTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    const QSqlError error = DbTuning::beginImmediateWaiting(m_db);
    if (error.isValid())
        throw DBException(error);
}

ImmediateTransaction::~ImmediateTransaction()
{
    if (!m_done)
        m_db.rollback();
}

void ImmediateTransaction::commit()
{
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        m_db.rollback();
        m_done = true;
        throw DBException(error);
    }
    m_done = true;
}
