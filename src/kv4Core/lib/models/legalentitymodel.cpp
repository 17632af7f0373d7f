#include "legalentitymodel.h"

#include "logic/querypattern.h"

namespace {

// 260 belongs to no role: the entity's type is not served.
enum LegalEntityRole {
    LegalEntityIdRole = 257,
    LegalEntityUuidRole,
    LegalEntityParentIdRole,
    LegalEntityTaxationRole = 261,
    LegalEntityReverseNameRole,
    LegalEntityNameRole,
    LegalEntityInnRole,
    LegalEntityKppRole,
    LegalEntityLegalAddressRole,
    LegalEntityPostAddressRole,
    LegalEntityCreatedAtRole,
    LegalEntityUpdatedAtRole,
    LegalEntityDeletedAtRole
};

const char *const LegalEntitySelectSql = "SELECT * FROM legal_entity WHERE deleted_at IS NULL ORDER BY id ASC;";
const char *const LegalEntityPurgeSql =
    " DELETE FROM legal_entity WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT legal_entity_uuid FROM receipt "
    "WHERE legal_entity_uuid IS NOT NULL )";

} // namespace

LegalEntityModel::LegalEntityModel(QObject *parent) : EntityListModel(parent) {}

LegalEntityModel::~LegalEntityModel() = default;

QHash<int, QByteArray> LegalEntityModel::roleNames() const
{
    return {{LegalEntityIdRole, "idRole"},
            {LegalEntityUuidRole, "uuidRole"},
            {LegalEntityParentIdRole, "parentIdRole"},
            {LegalEntityTaxationRole, "taxationRole"},
            {LegalEntityReverseNameRole, "reverseNameRole"},
            {LegalEntityNameRole, "nameRole"},
            {LegalEntityInnRole, "innRole"},
            {LegalEntityKppRole, "kppRole"},
            {LegalEntityLegalAddressRole, "legalAdressRole"},
            {LegalEntityPostAddressRole, "postAdressRole"},
            {LegalEntityCreatedAtRole, "createdAtRole"},
            {LegalEntityUpdatedAtRole, "updatedAtRole"},
            {LegalEntityDeletedAtRole, "deletedAtRole"}};
}

QVariant LegalEntityModel::roleValue(const LegalEntity &entity, int role) const
{
    switch (role) {
    case LegalEntityIdRole: return entity.id;
    case LegalEntityUuidRole: return entity.uuid;
    case LegalEntityParentIdRole: return entity.parent_id;
    case LegalEntityTaxationRole: return entity.taxation;
    case LegalEntityReverseNameRole: return entity.reverse_name;
    case LegalEntityNameRole: return entity.name;
    case LegalEntityInnRole: return entity.inn;
    case LegalEntityKppRole: return entity.kpp;
    case LegalEntityLegalAddressRole: return entity.legal_address;
    case LegalEntityPostAddressRole: return entity.post_address;
    case LegalEntityCreatedAtRole: return entity.created_at;
    case LegalEntityUpdatedAtRole: return entity.updated_at;
    case LegalEntityDeletedAtRole: return entity.deleted_at;
    default: return {};
    }
}

LegalEntity LegalEntityModel::legalEntityByUuid(const QString &uuid) const
{
    return firstRow([&uuid](const LegalEntity &entity) { return entity.uuid == uuid; });
}

LegalEntity LegalEntityModel::legalEntityById(int id) const
{
    return firstRow([id](const LegalEntity &entity) { return entity.id == id; });
}

LegalEntity LegalEntityModel::legalEntityAt(int row) const
{
    return rowAt(row);
}

int LegalEntityModel::indexOfId(int id) const
{
    return firstRowIndex([id](const LegalEntity &entity) { return entity.id == id; });
}

VoidFuture LegalEntityModel::update(QString)
{
    return reloadFrom([] { return QueryPattern::list<LegalEntity>(QString::fromLatin1(LegalEntitySelectSql), {}); },
                      "LegalEntityModel::update::<lambda_2>::operator ()");
}

VoidFuture LegalEntityModel::removeOldEntity(int)
{
    return purge(QString::fromLatin1(LegalEntityPurgeSql), "LegalEntityModel::removeOldEntity::<lambda_2>::operator ()");
}
