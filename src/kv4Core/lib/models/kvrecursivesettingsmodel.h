#pragma once

#include "models/amenu.h"

#include <QAbstractListModel>

class SettingsMenuItem;

// A settings tree shown as a flat list: one row per item of the visible walk
// (an item, then the items of its selected variant) whose useful level is not
// above `minUsefulLevel`. Editing a row's value sets the item's value and real
// value, clears its error, rebuilds the rows when the choice of variant may
// have changed, and reports the change with `settingValueChanged`.
// The model, its menu and the collaborators that change items in place live
// on one thread.
class KVRecursiveSettingsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(EUsefulTypes minUsefulLevel READ minUsefulLevel WRITE setMinUsefulLevel NOTIFY
                   minUsefulLevelChanged FINAL)
public:
    explicit KVRecursiveSettingsModel(const AMenu &menu = AMenu(), QObject *parent = nullptr);
    ~KVRecursiveSettingsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Only the "value" role is edited; other roles are accepted and ignored.
    // A row outside the list is refused (false).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    EUsefulTypes minUsefulLevel() const { return m_minUsefulLevel; }
    void setMinUsefulLevel(EUsefulTypes level);

    // A copy of the menu that shares no storage with the model's own.
    Q_INVOKABLE AMenu settings() const;
    Q_INVOKABLE void setSettings(const AMenu &newSettings);

    // Tells the views to read again every row whose item takes only its variants.
    void refreshVariantRows();
    // Sets the value of every item (selected variant or not) with that real
    // name; an item with variants takes the variant of that real value, or
    // stays as it is when none has it (a bool is set as it is). True when an
    // item was set.
    bool setValueByRealName(const QString &realName, const QVariant &value);
    // Empties the error of every item of the visible walk.
    void clearErrors();
    // The model's own menu, for collaborators that change items in place.
    AMenu &liveSettings() { return m_menu; }

Q_SIGNALS:
    void minUsefulLevelChanged();
    void settingValueChanged(QString name, QVariant value);

private:
    void rebuildRows();

    AMenu m_menu;
    QList<SettingsMenuItem *> m_rows;
    EUsefulTypes m_minUsefulLevel = UsefulAdministrator;
};
