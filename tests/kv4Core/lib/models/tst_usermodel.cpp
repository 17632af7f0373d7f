/*
 * Staff records are written as JSON through TenantStaff::store into a freshly migrated
 * TestDatabase, UserModel::update loads them, and the cases check the rows, roles and PIN lookups
 * that result. Loading and purging return futures, so each call goes through awaitFuture before
 * its result is read. The model keeps its own copy of the list: changes made to user_general by
 * SQL show only after another update. Several cases drop or empty that table to compare a failed
 * load with an empty one.
 */
#include "futurewait.h"
#include "logcapture.h"
#include "models/usermodel.h"
#include "tenantstaff.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

// The PIN is a QJsonValue so that a case can pass null as well as an empty string, which the model
// treats differently. The record starts out active and without "deleted_at"; cases insert those
// keys to override it.
QJsonObject user(int id, const QJsonValue &pin, const QString &firstname = QStringLiteral("Имя"))
{
    return {{"id", id}, {"firstname", firstname}, {"lastname", "Фамилия"}, {"patronymic", "Отчество"},
            {"pin", pin}, {"is_active", 1}, {"role_description", "Кассир"}, {"access", "aad"}, {"email", "a@b.c"},
            {"phone_number", "+7900"}};
}

// Reads role Qt::UserRole + 1, which is 257, row by row, so the result shows the order of the list
// as well as its members.
QList<int> ids(const UserModel &model)
{
    QList<int> list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.data(model.index(row), Qt::UserRole + 1).toInt();
    return list;
}

} // namespace

class TestUserModel : public QObject
{
    Q_OBJECT

    void exec(TestDatabase &db, const QString &sql)
    {
        QSqlQuery query(db.service().database());
        // QVERIFY2 returns from this helper only. A failed statement marks the running case as
        // failed, but the case itself goes on to its next line.
        QVERIFY2(query.exec(sql), qPrintable(sql));
    }

private Q_SLOTS:
    // Numbered from 257; 261 serves a mask in place of the PIN.
    void rolesNameTheFields()
    {
        UserModel model;
        const QHash<int, QByteArray> roles = model.roleNames();
        // The whole hash is compared, so a role added to the model fails here too until it is
        // listed.
        const QHash<int, QByteArray> expected{{257, "idRole"},       {258, "firstnameRole"}, {259, "lastnameRole"},
                                              {260, "usernameRole"}, {261, "pinRole"},       {262, "rolenameRole"},
                                              {263, "accessRole"},   {264, "emailRole"},     {265, "phoneRole"}};
        QCOMPARE(roles, expected);
    }

    // The PIN reaches neither a role nor a log line: every user's "pinRole" is
    // the same mask, whatever the PIN and its length.
    void pinNeverLeavesTheModel()
    {
        TestDatabase db;
        db.migrate();
        TenantStaff::store(db.service().database(), {user(1, "918273"), user(2, "45"), user(3, "")});
        LogCapture log;
        UserModel model;
        awaitFuture(model.update());
        QCOMPARE(model.data(model.index(0), 261), QVariant(QStringLiteral("****")));
        QCOMPARE(model.data(model.index(1), 261), QVariant(QStringLiteral("****")));
        // A user whose PIN is empty gets an empty text instead of the mask, so the role still
        // tells whether there is a PIN.
        QCOMPARE(model.data(model.index(2), 261).toString(), QString());
        // The model does hold the real PIN, since a lookup by it works; the loop below proves that
        // no role gives it out.
        QCOMPARE(model.userByPin(QStringLiteral("918273")).id, 1);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int role : model.roleNames().keys())
                QVERIFY(!model.data(model.index(row), role).toString().contains(QStringLiteral("918273")));
        }
        // With the table gone, both the load and the purge fail and write their error lines, which
        // are the lines to search for the PIN.
        exec(db, QStringLiteral("DROP TABLE user_general"));
        awaitFuture(model.update());
        awaitFuture(model.removeOldEntity());
        // Without this check the loop below would pass on an empty log and prove nothing.
        QVERIFY(!log.records().isEmpty());
        for (const LogCapture::Record &record : log.records())
            QVERIFY2(!record.message.contains(QStringLiteral("918273")), qPrintable(record.message));
    }

    void updateLoadsTheUsersWithAPin()
    {
        TestDatabase db;
        db.migrate();
        // User 3 has a null PIN and is left out; user 4 has an empty one and is loaded. The others
        // keep the order they were stored in, giving 5, 4, 2, which is not sorted by id upwards or
        // by name.
        TenantStaff::store(db.service().database(),
                           {user(5, "1234", "Вера"), user(3, QJsonValue::Null), user(4, "", "Пустой"),
                            user(2, "1234", "Второй")});
        UserModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        awaitFuture(model.update(QStringLiteral("any-uuid")));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(ids(model), (QList<int>{5, 4, 2}));
        // The parent index is ignored: asked for the rows under row 0, the model still answers 3.
        QCOMPARE(model.rowCount(model.index(0)), 3);

        const QModelIndex vera = model.index(0);
        QCOMPARE(model.data(vera, 258).toString(), QStringLiteral("Вера"));
        QCOMPARE(model.data(vera, 260).toString(), QStringLiteral("Отчество"));
        QCOMPARE(model.data(vera, 262).toString(), QStringLiteral("Кассир"));
        QCOMPARE(model.data(vera, 263).toString(), QStringLiteral("aad"));
        QCOMPARE(model.data(vera, 265).toString(), QStringLiteral("+7900"));
        // Rows run from 0 to 2, so row 3 is out of range and gives an invalid QVariant, as does
        // the unknown role 300 on a good row.
        QVERIFY(!model.data(model.index(3), 257).isValid());
        QVERIFY(!model.data(vera, 300).isValid());

        // The first of two users with one PIN; the empty PIN is a PIN too.
        QCOMPARE(model.userByPin(QStringLiteral("1234")).id, 5);
        // A null QString compares equal to an empty one, so it finds user 4.
        QCOMPARE(model.userByPin(QString()).id, 4);
        // The text is compared without trimming: a trailing space is enough to miss. A user with
        // id 0 is the answer for "not found".
        QCOMPARE(model.userByPin(QStringLiteral("1234 ")).id, 0);
        QCOMPARE(model.userById(5).firstname, QStringLiteral("Вера"));
        QCOMPARE(model.userById(0).id, 0);

        // An empty table is a successful load: it resets the model a second time and clears the
        // list, unlike a load that fails.
        exec(db, QStringLiteral("DELETE FROM user_general"));
        awaitFuture(model.update());
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model.rowCount(), 0);
    }

    // Removed or switched-off staff stay in the list (found by id) but no
    // longer unlock the terminal.
    void removedStaffDoNotUnlock()
    {
        TestDatabase db;
        db.migrate();
        QJsonObject removed = user(7, "7777");
        removed.insert("deleted_at", 1700000100);
        QJsonObject off = user(8, "8888");
        off.insert("is_active", 0);
        // Users 7 and 9 share a PIN and the removed one comes first, so the search must pass over
        // 7 and go on to 9 instead of stopping at the first match. PIN 8888 belongs only to the
        // switched-off user and finds nobody.
        TenantStaff::store(db.service().database(), {removed, off, user(9, "7777")});
        UserModel model;
        awaitFuture(model.update());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.userByPin(QStringLiteral("7777")).id, 9);
        QCOMPARE(model.userByPin(QStringLiteral("8888")).id, 0);
        QCOMPARE(model.userById(7).id, 7);
    }

    // Only removed users no record names as its creator go; the list keeps
    // them until the next update.
    void purgeKeepsReferencedUsers()
    {
        TestDatabase db;
        db.migrate();
        QJsonObject referenced = user(1, "1");
        referenced.insert("deleted_at", 1700000100);
        QJsonObject unreferenced = user(2, "2");
        unreferenced.insert("deleted_at", 1700000100);
        TenantStaff::store(db.service().database(), {referenced, unreferenced, user(3, "3")});
        // The fourth value, created_by = 1, is the reference that keeps removed user 1. User 2 is
        // removed just the same but has no such row.
        exec(db, QStringLiteral("INSERT INTO shift (uuid, type, number, created_by, created_at) VALUES ('s-1', 'general', 1, 1, 5)"));
        UserModel model;
        awaitFuture(model.update());
        awaitFuture(model.removeOldEntity(30));
        QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(id) FROM user_general ORDER BY id")).toString(),
                 QStringLiteral("1,3"));
        // The purge changes the table only, so the list still has all 3 rows until it is loaded
        // again.
        QCOMPARE(model.rowCount(), 3);
        awaitFuture(model.update());
        QCOMPARE(ids(model), (QList<int>{1, 3}));
    }

    // A load that fails leaves the earlier rows in place and emits no reset, so attached views and
    // PIN lookups keep working from the last good list.
    void failedLoadKeepsTheList()
    {
        TestDatabase db;
        db.migrate();
        TenantStaff::store(db.service().database(), {user(1, "1"), user(2, "2")});
        UserModel model;
        awaitFuture(model.update());
        exec(db, QStringLiteral("DROP TABLE user_general"));
        // The spy and the log capture are created after the good load, so what they count comes
        // from the failing calls alone.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        LogCapture log;
        awaitFuture(model.update());
        awaitFuture(model.removeOldEntity());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(resets.size(), 0);
        const auto load = log.matching(QStringLiteral("[MODEL][USER] op=load status=error msg="));
        QCOMPARE(load.size(), 1);
        QCOMPARE(load.first().level, int(LogCritical));
        // The name includes the number of a lambda inside update, so adding or reordering lambdas
        // there can change this text.
        QCOMPARE(load.first().function, QStringLiteral("UserModel::update::<lambda_2>::operator ()"));
        QCOMPARE(log.matching(QStringLiteral("[MODEL][USER] op=remove status=error msg=")).size(), 1);
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its generated .moc file included after the
// class.
KV_TEST_GUILESS_MAIN(TestUserModel)
#include "tst_usermodel.moc"
