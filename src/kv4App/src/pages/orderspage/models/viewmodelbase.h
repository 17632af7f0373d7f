#pragma once

#include "shared/voidfuture.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The reload protocol of the order board's list models. A model that is
// switched off does not query the database: it remembers that a reload was
// asked for and runs it once when it is switched on again. Every reload is
// started by `update()`; the subclass's `templateUpdate()` builds and runs the
// query and applies its rows on the model's thread.
class ViewModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ViewModelBase(QObject *parent = nullptr);
    ~ViewModelBase() override;

    // Switches the model on and runs a reload that was asked for while it was off.
    void enable();
    // Switches the model off; a reload under way still applies its rows.
    void disable();

    bool isEnabled() const { return m_enabled; }
    bool isPending() const { return m_pending; }

public Q_SLOTS:
    // Asks for a reload; returns the future of the reload it started, or of the
    // last one started before when it started none.
    VoidFuture update();

protected:
    // True only while a freshly loaded row list is being applied.
    bool busy = false;

    // Numbers a reload as it starts. A reload's rows are applied only when no
    // later reload has applied its rows already (`acceptLoad`), so results that
    // reach the model out of order never overwrite newer ones.
    quint64 beginLoad() { return ++m_loadsStarted; }
    bool acceptLoad(quint64 load);

private:
    virtual QFuture<void> templateUpdate() = 0;

    bool m_enabled = false;
    bool m_pending = false;
    VoidFuture m_updateFuture;
    quint64 m_loadsStarted = 0;
    quint64 m_lastApplied = 0;
};
