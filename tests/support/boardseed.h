#pragma once

#include "entities/shift.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Writes the rows the order board reads (shift, halls, tables, staff,
// departments, menu, orders, receipts, items) into a point database, every
// value bound. Each writer returns the uuid or id of the row it wrote.
class BoardSeed
{
public:
    struct OrderRow
    {
        QString shiftUuid;
        QString number = QStringLiteral("1");
        qint64 createdAt = 1000;
        QString status = QStringLiteral("created");
        bool isPaid = true;
        QString tableUuid;
        int createdBy = 0;
        bool deleted = false;
    };
    struct ItemRow
    {
        int menuId = 1;
        QString status = QStringLiteral("pending");
        double quantity = 1;
        bool inWork = true;
        bool returned = false;
        bool deleted = false;
        int recipeId = 0;
        bool isRecipeChange = false;
        qint64 createdAt = 1000;
        QString comment;
    };
    struct MenuRow
    {
        int id = 1;
        QString name = QStringLiteral("Бургер");
        int departmentId = 0;
        bool isBulk = false;
        QString measurement = QStringLiteral("шт");
        int nomenclatureId = 0;
        int kktPaymentObjectId = 0;
    };

    explicit BoardSeed(QSqlDatabase db);

    // An open general shift, written to `shift`.
    Shift generalShift(const QString &uuid = QStringLiteral("shift-1"));
    QString hall(const QString &name);
    QString table(const QString &hallUuid, const QString &name);
    void user(int id, const QString &firstname, const QString &lastname, const QString &role = QString(),
              const QString &pin = QStringLiteral("1111"));
    void department(int id, const QString &name, const QString &color);
    void menu(const MenuRow &row);
    void recipe(int id, const QString &name);
    void nomenclature(int id, const QString &saleSpecification);
    void kktPaymentObject(int id, const QString &systemCode);
    QString order(const OrderRow &row);
    QString receipt(const QString &orderUuid, const QString &type = QStringLiteral("full"), bool deleted = false);
    QString item(const QString &receiptUuid, const ItemRow &row);

    // Runs one statement with its values; fails the test when it fails.
    void exec(const QString &sql, const QVariantList &binds);

private:
    QString nextUuid(const char *prefix);

    QSqlDatabase m_db;
    int m_counter = 0;
};
