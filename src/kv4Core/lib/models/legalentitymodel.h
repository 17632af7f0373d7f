#pragma once

#include "entities/legalentity.h"
#include "models/entitylistmodel.h"

// The legal entities of the sales point that are not removed, by id. Flows
// look them up by uuid from the pool threads.
class LegalEntityModel : public EntityListModel<LegalEntity>
{
    Q_OBJECT
public:
    explicit LegalEntityModel(QObject *parent = nullptr);
    ~LegalEntityModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first legal entity with exactly that uuid; a default
    // (invalid) one when none has it.
    LegalEntity legalEntityByUuid(const QString &uuid) const;
    // A copy of the first legal entity with that id; a default one when none has it.
    LegalEntity legalEntityById(int id) const;
    // A copy of the legal entity at that row; a default one outside the list.
    LegalEntity legalEntityAt(int row) const;
    // The row of the first legal entity with that id; -1 when none has it.
    int indexOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed legal entities no receipt names by uuid; the day
    // count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const LegalEntity &entity, int role) const override;
};
