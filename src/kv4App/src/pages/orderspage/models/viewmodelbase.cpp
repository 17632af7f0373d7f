/*
 * Gates each reload by the on/off switch and uses load numbers to turn away late results.
 */
#include "viewmodelbase.h"

ViewModelBase::ViewModelBase(QObject *parent) : QAbstractListModel(parent), m_updateFuture(QtFuture::makeReadyFuture()) {}

ViewModelBase::~ViewModelBase() = default;

VoidFuture ViewModelBase::update()
{
    if (!m_enabled)
        m_pending = true;
    else if (!busy)
        m_updateFuture = templateUpdate();
    return m_updateFuture;
}

void ViewModelBase::enable()
{
    // Set before `update()`, which would otherwise only mark the reload pending again.
    m_enabled = true;
    if (m_pending) {
        m_pending = false;
        update();
    }
}

void ViewModelBase::disable()
{
    m_enabled = false;
}

bool ViewModelBase::acceptLoad(quint64 load)
{
    // When load 2 has applied its rows first, load 1 is refused.
    if (load < m_lastApplied)
        return false;
    m_lastApplied = load;
    return true;
}
