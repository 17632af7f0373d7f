#pragma once

#include "entities/nomenclature.h"
#include "models/entitylistmodel.h"

// Every row of table `nomenclature` (removed ones too), by ascending id.
class NomenclatureModel : public EntityListModel<Nomenclature>
{
    Q_OBJECT
public:
    explicit NomenclatureModel(QObject *parent = nullptr);
    ~NomenclatureModel() override;

    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed row; the day count is not used and the list keeps
    // its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Nomenclature &nomenclature, int role) const override;
};
