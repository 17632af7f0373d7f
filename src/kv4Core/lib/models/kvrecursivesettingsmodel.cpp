#include "kvrecursivesettingsmodel.h"

#include "models/settingsmenuitem.h"
#include "models/settingsmenuiterator.h"

namespace {

enum SettingsRole {
    SettingsNameRole = 257,
    SettingsValueRole,
    SettingsAdditionalDataRole,
    SettingsDataTypeRole,
    SettingsOptionsRole,
    SettingsLevelRole,
    SettingsIsTitleRole,
    SettingsIsRequiredRole,
    SettingsCommentRole,
    SettingsErrorTextRole,
    SettingsIsLoadingRole,
    SettingsOnlyVariantsRole,
    SettingsWidgetTypeRole,
};

QString settingsTypeName(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QString();
}

} // namespace

KVRecursiveSettingsModel::KVRecursiveSettingsModel(const AMenu &menu, QObject *parent)
    : QAbstractListModel(parent), m_menu(menu)
{
    qRegisterMetaType<AMenu>("AMenu");
    qRegisterMetaType<EUsefulTypes>("EUsefulTypes");
    rebuildRows();
}

KVRecursiveSettingsModel::~KVRecursiveSettingsModel() = default;

int KVRecursiveSettingsModel::rowCount(const QModelIndex &) const
{
    return int(m_rows.size());
}

QVariant KVRecursiveSettingsModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_rows.size())
        return {};
    const SettingsMenuItem &item = *m_rows.at(row);
    switch (role) {
    case SettingsNameRole: return item.name();
    case SettingsValueRole: return item.value();
    case SettingsAdditionalDataRole: return item.realValue();
    case SettingsDataTypeRole: return settingsTypeName(item.value());
    case SettingsOptionsRole: return item.variantNames();
    case SettingsLevelRole: return item.level();
    case SettingsIsTitleRole: return item.isTitle();
    case SettingsIsRequiredRole: return item.isRequired();
    case SettingsCommentRole: return item.comment();
    case SettingsErrorTextRole: return item.errorText();
    case SettingsIsLoadingRole: return item.isLoading();
    case SettingsOnlyVariantsRole: return item.onlyVariants();
    case SettingsWidgetTypeRole: return item.widgetTypeName();
    default: return {};
    }
}

bool KVRecursiveSettingsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != SettingsValueRole)
        return true;
    const int row = index.row();
    if (row < 0 || row >= m_rows.size())
        return false;
    SettingsMenuItem &item = *m_rows.at(row);
    item.setValue(value);
    item.setErrorText(QString());
    const QString name = item.name();
    if (item.hasVariants() &&
        (item.variantNames().contains(value.toString()) || settingsTypeName(value) == QLatin1String("bool")))
        rebuildRows();
    Q_EMIT settingValueChanged(name, value);
    return true;
}

QHash<int, QByteArray> KVRecursiveSettingsModel::roleNames() const
{
    return {{SettingsNameRole, "name"},
            {SettingsValueRole, "value"},
            {SettingsAdditionalDataRole, "additionalData"},
            {SettingsDataTypeRole, "dataType"},
            {SettingsOptionsRole, "options"},
            {SettingsLevelRole, "level"},
            {SettingsIsTitleRole, "isTitle"},
            {SettingsIsRequiredRole, "isRequired"},
            {SettingsCommentRole, "comment"},
            {SettingsErrorTextRole, "errorText"},
            {SettingsIsLoadingRole, "isLoading"},
            {SettingsOnlyVariantsRole, "onlyVariants"},
            {SettingsWidgetTypeRole, "widgetType"}};
}

void KVRecursiveSettingsModel::setMinUsefulLevel(EUsefulTypes level)
{
    if (level == m_minUsefulLevel)
        return;
    m_minUsefulLevel = level;
    rebuildRows();
    Q_EMIT minUsefulLevelChanged();
}

AMenu KVRecursiveSettingsModel::settings() const
{
    AMenu copy = m_menu;
    copy.detachTree();
    return copy;
}

void KVRecursiveSettingsModel::setSettings(const AMenu &newSettings)
{
    m_menu = newSettings;
    rebuildRows();
}

void KVRecursiveSettingsModel::rebuildRows()
{
    beginResetModel();
    m_menu.detachTree();
    m_rows.clear();
    for (SettingsMenuItem *item : m_menu.visibleItems()) {
        if (item->usefulLevel() <= m_minUsefulLevel)
            m_rows << item;
    }
    endResetModel();
}

void KVRecursiveSettingsModel::refreshVariantRows()
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (!m_rows.at(row)->onlyVariants())
            continue;
        const QModelIndex at = index(int(row));
        Q_EMIT dataChanged(at, at, {});
    }
}

bool KVRecursiveSettingsModel::setValueByRealName(const QString &realName, const QVariant &value)
{
    bool set = false;
    for (SettingsMenuItem *item : m_menu.findAllByRealName(realName)) {
        if (item->hasVariants() && value.metaType().id() != QMetaType::Bool) {
            const QVariant variant = item->variantNameFor(value);
            if (!variant.isValid())
                continue;
            item->setValue(variant);
        } else {
            item->setValue(value);
        }
        set = true;
    }
    return set;
}

void KVRecursiveSettingsModel::clearErrors()
{
    for (SettingsMenuItem *item : m_menu.visibleItems())
        item->setErrorText(QString());
}
