#pragma once

#include "logic/logicservice.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest/QTest>

#include <functional>

// Turns query results into plain values a case table can compare: the uuids
// of the entities, in the order they came.
namespace QueryResults {

template <typename T>
QString uuidOf(const T &entity)
{
    if constexpr (requires { entity.uuidValue(); })
        return entity.uuidValue();
    else
        return entity.uuid;
}

template <typename T>
QStringList uuids(QFuture<QList<T>> future)
{
    QStringList out;
    for (const T &entity : future.result())
        out << uuidOf(entity);
    return out;
}

// The uuid of the one entity, or nothing when the default entity came back.
template <typename T>
QStringList uuids(QFuture<T> future)
{
    const QString uuid = uuidOf(future.result());
    return uuid.isEmpty() ? QStringList() : QStringList{uuid};
}

template <typename T>
QVariant value(QFuture<T> future)
{
    return QVariant::fromValue(future.result());
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// One row of a case table: an operation and the uuids it must yield, in any
// order unless `ordered`.
struct RowCase
{
    const char *tag;
    std::function<QStringList(const LogicService &)> run;
    QStringList expected;
    bool ordered = false;
};

// One row of a case table: an operation and the value it must yield.
struct ValueCase
{
    const char *tag;
    std::function<QVariant(const LogicService &)> run;
    QVariant expected;
};

// The data rows of a case table: one row per case, named by its tag.
template <typename Case>
void addCases(const QList<Case> &cases)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).tag) << i;
}

inline void check(const RowCase &c, const LogicService &logic)
{
    const QStringList got = c.run(logic);
    QCOMPARE(c.ordered ? got : sorted(got), c.ordered ? c.expected : sorted(c.expected));
}

inline void check(const ValueCase &c, const LogicService &logic)
{
    QCOMPARE(c.run(logic), c.expected);
}

} // namespace QueryResults
