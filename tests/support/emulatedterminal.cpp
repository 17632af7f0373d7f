#include "emulatedterminal.h"

#include "appcore/appcore.h"
#include "appcore/flowfactory.h"
#include "futurewait.h"
#include "tenantstaff.h"

#include <QSqlQuery>
#include <QTest>

EmulatedTerminal::EmulatedTerminal(const QString &terminal, const QList<ConfigTable::Row> &config)
    : m_office(BackOfficeFixture::forTerminal()), m_app(config)
{
    env().host.set(emulator().apiHost());
    env().useHttps.set(false);
    env().uuid.set(terminal);
}

EmulatedTerminal::~EmulatedTerminal() = default;

QSqlDatabase EmulatedTerminal::db()
{
    return core().appServices().dbService->database();
}

QVariantList EmulatedTerminal::run(const QString &name, const QJsonObject &args)
{
    std::unique_ptr<IFlow> flow(FlowFactory::create(name, &env(), core().appServices(), args));
    QVariantList values;
    for (const QJSValue &value : awaitFuture(flow->run()))
        values << value.toVariant();
    return values;
}

QVariant EmulatedTerminal::scalar(const QString &sql)
{
    QSqlQuery query(db());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

void EmulatedTerminal::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(db());
    query.prepare(sql);
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    if (!query.exec())
        QTest::qFail(qPrintable(sql), __FILE__, __LINE__);
}

void EmulatedTerminal::loadStaff()
{
    TenantStaff::store(db(), emulator().tenant());
    awaitFuture(env().userModel.update());
}

void EmulatedTerminal::cutOff()
{
    m_office.reset();
}
