#include "nomenclaturemodel.h"

#include "logic/querypattern.h"

namespace {

enum NomenclatureRole { NomenclatureIdRole = 257, NomenclatureUuidRole, NomenclatureNameRole, NomenclatureCategoryIdRole, NomenclatureTypeRole, NomenclatureDescriptionRole, NomenclatureCreatedAtRole, NomenclatureDeleteAtRole };

} // namespace

NomenclatureModel::NomenclatureModel(QObject *parent) : EntityListModel(parent) {}

NomenclatureModel::~NomenclatureModel() = default;

QHash<int, QByteArray> NomenclatureModel::roleNames() const
{
    return {{NomenclatureIdRole, "idRole"},           {NomenclatureUuidRole, "uuidRole"},
            {NomenclatureNameRole, "nameRole"},       {NomenclatureCategoryIdRole, "categoryIdRole"},
            {NomenclatureTypeRole, "typeRole"},       {NomenclatureDescriptionRole, "descriptionRole"},
            {NomenclatureCreatedAtRole, "createdAtRole"}, {NomenclatureDeleteAtRole, "deleteAtRole"}};
}

QVariant NomenclatureModel::roleValue(const Nomenclature &nomenclature, int role) const
{
    switch (role) {
    case NomenclatureIdRole: return nomenclature.id;
    case NomenclatureUuidRole: return nomenclature.uuid;
    case NomenclatureNameRole: return nomenclature.name;
    case NomenclatureCategoryIdRole: return nomenclature.category_id;
    case NomenclatureTypeRole: return nomenclature.type;
    case NomenclatureDescriptionRole: return nomenclature.description;
    case NomenclatureCreatedAtRole: return qlonglong(nomenclature.created_at);
    case NomenclatureDeleteAtRole: return qlonglong(nomenclature.deleted_at);
    default: return {};
    }
}

VoidFuture NomenclatureModel::update(QString)
{
    return reloadFrom(
        [] { return QueryPattern::list<Nomenclature>(QStringLiteral("SELECT * FROM nomenclature ORDER BY id ASC;"), {}); },
        "NomenclatureModel::update::<lambda_2>::operator ()");
}

VoidFuture NomenclatureModel::removeOldEntity(int)
{
    return purge(QStringLiteral(" DELETE FROM nomenclature WHERE deleted_at IS NOT NULL"),
                 "NomenclatureModel::removeOldEntity::<lambda_2>::operator ()");
}
