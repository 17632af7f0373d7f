#pragma once

#include "models/amenu.h"

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>

// One setting of a settings tree: its name and value, the key and value it
// stands for (`realName`, `realValue`), presentation hints and, optionally,
// variants. A variant is a named choice with a menu of its own; while the
// value names a variant, the real value is that menu's real value and the
// menu's items apply.
class SettingsMenuItem
{
public:
    SettingsMenuItem(const QString &name = QString(), const QVariant &value = QVariant(),
                     const QString &realName = QString(), const QVariant &realValue = QVariant(),
                     EUsefulTypes usefulLevel = UsefulEveryone, bool isRequired = true,
                     const QString &comment = QString(), int widgetType = 0);

    QString name() const { return m_name; }
    QVariant value() const { return m_value; }
    QString realName() const { return m_realName; }
    QVariant realValue() const { return m_realValue; }
    int widgetType() const { return m_widgetType; }
    // The editor hint as text: "switch", "filePicker", "cameraPicker" or empty.
    QString widgetTypeName() const;
    QMap<QString, AMenu> options() const { return m_options; }
    QStringList variantNames() const { return m_menuNames; }
    bool hasVariants() const { return !m_options.isEmpty(); }
    EUsefulTypes usefulLevel() const { return m_usefulLevel; }
    bool isTitle() const { return m_isTitle; }
    bool isRequired() const { return m_isRequired; }
    QString comment() const { return m_comment; }
    QString errorText() const { return m_errorText; }
    bool isLoading() const { return m_isLoading; }
    bool onlyVariants() const { return m_onlyVariants; }
    int level() const { return m_level; }

    void setRealName(const QString &realName) { m_realName = realName; }
    void setRealValue(const QVariant &realValue) { m_realValue = realValue; }
    void setComment(const QString &comment) { m_comment = comment; }
    void setErrorText(const QString &errorText) { m_errorText = errorText; }
    void setIsLoading(bool isLoading) { m_isLoading = isLoading; }
    void setOnlyVariants(bool onlyVariants) { m_onlyVariants = onlyVariants; }
    void setIsTitle(bool isTitle) { m_isTitle = isTitle; }
    void setIsRequired(bool isRequired) { m_isRequired = isRequired; }
    void setLevel(int level) { m_level = level; }
    void setUsefulLevel(EUsefulTypes usefulLevel) { m_usefulLevel = usefulLevel; }
    void setWidgetType(int widgetType) { m_widgetType = widgetType; }

    // Sets the value; the real value follows the variant it names, or is the value itself.
    void setValue(const QVariant &value);
    // Lists one more variant (a name listed again is listed twice) with a new,
    // empty menu one level down, replacing a menu of that name; returns the menu.
    AMenu &addVariant(const QString &name, const QVariant &realValue);
    void clearVariants();
    // Replaces the variants by plain named choices; keeps a non-empty value,
    // otherwise selects the first name.
    void setVariants(const QStringList &names);
    // The name of the first variant whose menu has that real value; an invalid variant when none has.
    QVariant variantNameFor(const QVariant &realValue) const;
    // A copy of the variant's menu; an empty menu when there is none.
    AMenu variantMenu(const QString &name) const;
    // The variant's menu, created empty when there is none.
    AMenu &variantMenuRef(const QString &name);
    // Makes the item a file picker whose real value is the list of files.
    void setFiles(const QJsonArray &files);

    // The menu of the variant the value selects; null when it selects none.
    AMenu *selectedVariant();
    const AMenu *selectedVariant() const;

    bool fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

private:
    friend QDataStream &operator<<(QDataStream &out, const SettingsMenuItem &item);
    friend QDataStream &operator>>(QDataStream &in, SettingsMenuItem &item);
    friend class AMenu;

    QString m_name;
    QVariant m_value;
    QString m_realName;
    QVariant m_realValue;
    int m_widgetType = 0;
    QMap<QString, AMenu> m_options;
    QStringList m_menuNames;
    EUsefulTypes m_usefulLevel = UsefulEveryone;
    bool m_isTitle = false;
    bool m_isRequired = true;
    QString m_comment;
    QString m_errorText;
    bool m_isLoading = false;
    bool m_onlyVariants = false;
    int m_level = 0;
};

QDataStream &operator<<(QDataStream &out, const SettingsMenuItem &item);
// A stream that ends early or holds nonsense leaves the item as it was.
QDataStream &operator>>(QDataStream &in, SettingsMenuItem &item);
